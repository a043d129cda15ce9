// Hosted model clients: the hosted model API with the user's own key, the maker's chat proxy with
// the account's access token, the one-shot completion that local generation falls back to, the
// key test, and the user's cloud settings. The key lives in the desktop's protected store (or,
// outside the desktop, in page memory for this page's life) and never in local storage.
import { refresh_session } from '../account/account_client';
import { is_desktop_app } from '../platform/bridge';
import { secret_get, secret_set } from '../platform/commands';
import { service_fetch, stored_access_token } from '../platform/service';
import { read_merged, read_text, remove_key, write_json, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { body_text, failure_message, read_lines, sleep } from './net';

export const HOSTED_API_ORIGIN = 'https://api.anthropic.com';
export const DEFAULT_CLOUD_MODEL = 'claude-sonnet-4-6';
export const CLOUD_MODELS = ['claude-sonnet-4-6', 'claude-opus-4-6', 'claude-haiku-4-5-20251001'] as const;
const FALLBACK_MODEL = 'claude-haiku-4-5-20251001';

// ---------------------------------------------------------------- settings

export interface CloudConfig {
  apiKey: string;
  model: string;
  maxTokens: number;
}

export const DEFAULT_CLOUD_CONFIG: CloudConfig = { apiKey: '', model: DEFAULT_CLOUD_MODEL, maxTokens: 4096 };
export const MIN_MAX_TOKENS = 256;
export const MAX_MAX_TOKENS = 32768;

// The protected store's entry for the key (native secret_get / secret_set).
export const API_KEY_SECRET = 'hosted_api_key';

// Outside the desktop there is no protected store: the key lives as long as the page.
let page_key = '';

// An answer-length limit the services accept; a blank or unreadable one takes the default.
export function clamp_max_tokens(value: unknown): number {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isFinite(number)) return DEFAULT_CLOUD_CONFIG.maxTokens;
  return Math.min(MAX_MAX_TOKENS, Math.max(MIN_MAX_TOKENS, Math.round(number)));
}

// What local storage holds (model and limit) over the defaults; the key as known to this page.
export function load_cloud_settings(): CloudConfig {
  const stored = read_merged(STORAGE_KEYS.cloud_config, { model: DEFAULT_CLOUD_CONFIG.model, maxTokens: DEFAULT_CLOUD_CONFIG.maxTokens });
  return {
    apiKey: page_key,
    model: typeof stored.model === 'string' && stored.model ? stored.model : DEFAULT_CLOUD_CONFIG.model,
    maxTokens: typeof stored.maxTokens === 'number' ? stored.maxTokens : DEFAULT_CLOUD_CONFIG.maxTokens,
  };
}

// The whole configuration, the key read from the protected store in the desktop. A store that
// cannot be reached gives no key.
export async function load_cloud_config(): Promise<CloudConfig> {
  const settings = load_cloud_settings();
  if (!is_desktop_app()) return settings;
  try {
    const key = await secret_get(API_KEY_SECRET);
    return { ...settings, apiKey: typeof key === 'string' ? key : '' };
  } catch (error) {
    console.warn('[Kivo Cloud] Could not read the API key from the secret store:', failure_message(error));
    return settings;
  }
}

export const CLOUD_SAVE_FAILED = 'Could not save: the page storage is full or turned off.';

// Saves a configuration: the model and the clamped limit to local storage, then the key to the
// protected store (an empty key removes it). Answers the configuration as saved. A save that
// either store refuses rejects with its error and changes nothing, so the settings screen can say
// so and no half of the settings is applied; the key is never written anywhere else.
export async function save_cloud_config(config: CloudConfig): Promise<CloudConfig> {
  const saved: CloudConfig = { apiKey: config.apiKey.trim(), model: config.model || DEFAULT_CLOUD_MODEL, maxTokens: clamp_max_tokens(config.maxTokens) };
  const before = read_text(STORAGE_KEYS.cloud_config);
  if (!write_json(STORAGE_KEYS.cloud_config, { model: saved.model, maxTokens: saved.maxTokens })) throw new Error(CLOUD_SAVE_FAILED);
  if (is_desktop_app()) {
    try {
      await secret_set(API_KEY_SECRET, saved.apiKey || null);
    } catch (error) {
      if (before === null) remove_key(STORAGE_KEYS.cloud_config);
      else write_text(STORAGE_KEYS.cloud_config, before);
      throw error;
    }
  } else {
    page_key = saved.apiKey;
  }
  return saved;
}

// ---------------------------------------------------------------- requests

export interface CloudMessage {
  role: 'user' | 'assistant';
  content: string | Array<Record<string, unknown>>;
}

function hosted_headers(key: string): Record<string, string> {
  return {
    'Content-Type': 'application/json',
    'x-api-key': key,
    'anthropic-version': '2023-06-01',
    // Without it the service refuses every request from a web page.
    'anthropic-dangerous-direct-browser-access': 'true',
  };
}

function request_body(messages: CloudMessage[], config: Pick<CloudConfig, 'model' | 'maxTokens'>, system: unknown, stream: boolean): string {
  const body: Record<string, unknown> = {
    model: config.model || DEFAULT_CLOUD_MODEL,
    max_tokens: config.maxTokens || DEFAULT_CLOUD_CONFIG.maxTokens,
  };
  if (stream) body.stream = true;
  if (system) body.system = system;
  body.messages = messages;
  return JSON.stringify(body);
}

// The text pieces of a server-sent event stream: "data: " lines whose JSON is a content block
// delta with text. "[DONE]" ends the stream even when more follows.
export async function* read_event_text(body: ReadableStream<Uint8Array>): AsyncGenerator<string> {
  for await (const line of read_lines(body)) {
    if (!line.startsWith('data: ')) continue;
    const payload = line.slice(6);
    if (payload === '[DONE]') return;
    let event: unknown;
    try {
      event = JSON.parse(payload);
    } catch {
      continue;
    }
    const { type, delta, error } = (event ?? {}) as { type?: unknown; delta?: { text?: unknown }; error?: { message?: unknown } };
    if (type === 'content_block_delta' && typeof delta?.text === 'string' && delta.text) yield delta.text;
    // A failure after the answer began (overloaded, say) comes as an error event: the stream fails
    // with the service's own words.
    if (type === 'error') throw new Error(typeof error?.message === 'string' && error.message ? error.message : 'Unknown error');
  }
}

// The hosted model API with the user's key: one request, no retry.
export async function* stream_hosted_api(messages: CloudMessage[], config: CloudConfig, system?: string, signal?: AbortSignal | null): AsyncGenerator<string> {
  const blocks = system ? [{ type: 'text', text: system, cache_control: { type: 'ephemeral' } }] : undefined;
  const response = await fetch(`${HOSTED_API_ORIGIN}/v1/messages`, {
    method: 'POST',
    headers: { ...hosted_headers(config.apiKey), 'anthropic-beta': 'prompt-caching-2024-07-31' },
    body: request_body(messages, config, blocks, true),
    signal: signal ?? null,
  });
  if (!response.ok) throw new Error(`Claude API error (${response.status}): ${await body_text(response)}`);
  if (!response.body) throw new Error('No response stream');
  yield* read_event_text(response.body);
}

// A retry-after header in seconds, as a plain decimal number, at most a minute; anything else
// (a date, hex, an exponent) counts as none.
export function retry_after_ms(header: string | null): number | null {
  if (header === null || !/^\d+(\.\d+)?$/.test(header.trim())) return null;
  const seconds = Number(header.trim());
  if (!Number.isFinite(seconds) || seconds <= 0) return null;
  return Math.min(seconds, 60) * 1000;
}

function proxy_request(body: string, token: string, signal?: AbortSignal | null): Promise<Response> {
  return service_fetch('/api/chat/stream', { method: 'POST', json_text: body, access_token: token, signal });
}

// A new access token through the account client, which renews with the stored refresh token
// (none: no renewal), or null; failures count as none.
async function renewed_token(): Promise<string | null> {
  try {
    const pair = await refresh_session();
    return pair?.accessToken || null;
  } catch {
    return null;
  }
}

// The maker's chat proxy: up to three tries; a first 401 renews the session once, 429 and server
// errors wait and try again.
export async function* stream_cloud_proxy(
  messages: CloudMessage[],
  access_token: string,
  config: Pick<CloudConfig, 'model' | 'maxTokens'>,
  system?: string,
  signal?: AbortSignal | null,
): AsyncGenerator<string> {
  const body = request_body(messages, config, system, false);
  let token = access_token;
  for (let attempt = 0; attempt < 3; attempt++) {
    if (signal?.aborted) throw new Error('Aborted');
    let response = await proxy_request(body, token, signal);
    if (response.status === 401 && attempt === 0) {
      const renewed = await renewed_token();
      if (renewed) {
        await response.body?.cancel().catch(() => {});
        token = renewed;
        response = await proxy_request(body, token, signal);
      }
    }
    if (response.ok) {
      if (!response.body) throw new Error('No response stream');
      yield* read_event_text(response.body);
      return;
    }
    if (response.status === 429 && attempt < 2) {
      const wait = retry_after_ms(response.headers.get('retry-after')) ?? 2000 * 2 ** attempt;
      await response.body?.cancel().catch(() => {});
      console.warn(`[Kivo Cloud] Rate limited (429). Retrying in ${wait / 1000}s (attempt ${attempt + 1}/3)`);
      await sleep(wait, signal);
      continue;
    }
    if (response.status >= 500 && attempt < 2) {
      const wait = 1000 * 2 ** attempt;
      await response.body?.cancel().catch(() => {});
      console.warn(`[Kivo Cloud] Server error (${response.status}). Retrying in ${wait / 1000}s (attempt ${attempt + 1}/3)`);
      await sleep(wait, signal);
      continue;
    }
    throw new Error(`Cloud proxy error (${response.status}): ${await body_text(response)}`);
  }
}

// One whole answer through the chat proxy with the stored access token, as it is (no renewal).
export async function complete_via_proxy(prompt: string, system?: string, signal?: AbortSignal | null): Promise<string> {
  try {
    const token = stored_access_token();
    if (!token) throw new Error('No auth token — cannot fallback to cloud');
    const body = request_body([{ role: 'user', content: prompt }], { model: FALLBACK_MODEL, maxTokens: 512 }, system, false);
    const response = await proxy_request(body, token, signal);
    if (!response.ok) throw new Error(`Cloud error: ${response.status}`);
    if (!response.body) throw new Error('No stream');
    let text = '';
    for await (const piece of read_event_text(response.body)) text += piece;
    console.log(`[Kivo Ollama] Cloud fallback succeeded (${text.length} chars)`);
    return text;
  } catch (error) {
    console.warn('[Kivo Ollama] Cloud fallback also failed:', failure_message(error) || error);
    throw new Error('Local Ollama and cloud fallback both failed');
  }
}

// The settings screen's key test: one tiny request.
export async function test_hosted_key(key: string): Promise<'success' | 'error'> {
  try {
    const response = await fetch(`${HOSTED_API_ORIGIN}/v1/messages`, {
      method: 'POST',
      headers: hosted_headers(key),
      body: JSON.stringify({ model: DEFAULT_CLOUD_MODEL, max_tokens: 10, messages: [{ role: 'user', content: 'Say OK' }] }),
    });
    return response.ok ? 'success' : 'error';
  } catch {
    return 'error';
  }
}
