// Local model server client: every request the page sends to the model server on this machine.
// The page talks to the server itself over plain HTTP on the loopback interface; the desktop
// program relays nothing.
import { check_ollama_warning, desktop_script_applescript, flag_ollama_crash, get_system_info } from '../platform/commands';
import { complete_via_proxy } from './cloud';
import { body_text, deadline, failure_message, read_lines, sleep } from './net';
import { model_for_role } from './model_tiers';
import { local_only } from './route_switch';

declare global {
  interface Window {
    __KIVO_OLLAMA_URL__?: string;
  }
}

const DEFAULT_BASE = 'http://localhost:11434';
export const DEFAULT_CHAT_MODEL = 'gemma4:e4b';

// The server address: the hosting window's override when it set one, else the default port.
export function server_base(): string {
  const override = typeof window === 'undefined' ? undefined : window.__KIVO_OLLAMA_URL__;
  return typeof override === 'string' && override ? override.replace(/\/+$/, '') : DEFAULT_BASE;
}

function address(port?: number | null): string {
  return port ? `http://localhost:${port}` : server_base();
}

const JSON_HEADERS = { 'Content-Type': 'application/json' };

// ---------------------------------------------------------------- page-wide settings

let context_size = 4096;
let reachable_ports: number[] = [11434];

// The num_ctx of chat requests; the frame sizes it from the machine's memory once at start.
export function set_context_size(tokens: number): void {
  context_size = tokens;
}

export function get_context_size(): number {
  return context_size;
}

// The ports at which the server answers (get_system_info's ollamaPorts); routing picks among them.
export function set_server_ports(ports: number[]): void {
  reachable_ports = [...ports];
}

export function server_ports(): number[] {
  return reachable_ports;
}

// ---------------------------------------------------------------- probe and model list

export interface ServerProbe {
  serverOnline: boolean;
  modelReady: boolean;
  error?: string;
}

export interface InstalledModel {
  name: string;
  size?: number;
  digest?: string;
  details?: { parameter_size?: string; [field: string]: unknown };
  [field: string]: unknown;
}

async function get_tags(base: string, ms: number): Promise<{ ok: boolean; models: unknown } | null> {
  const limit = deadline(ms);
  try {
    const response = await fetch(`${base}/api/tags`, { signal: limit.signal });
    if (!response.ok) return { ok: false, models: undefined };
    const body = (await response.json()) as { models?: unknown } | null;
    return { ok: true, models: body?.models };
  } catch {
    return null;
  } finally {
    limit.clear();
  }
}

export async function probe_local_server(): Promise<ServerProbe> {
  const tags = await get_tags(server_base(), 2000);
  if (!tags || !tags.ok) return { serverOnline: false, modelReady: false };
  if (!Array.isArray(tags.models) || tags.models.length === 0) {
    return { serverOnline: true, modelReady: false, error: 'No models installed' };
  }
  return { serverOnline: true, modelReady: true };
}

// Whether a server instance answers on one of the tier ports.
export async function answers_on_port(port: number): Promise<boolean> {
  return (await get_tags(address(port), 2000))?.ok === true;
}

// The port a background model request should use: the wanted (tier) port when a server answers
// there, else the first of the usual ports that answers — most machines run one server, on
// 11434, and the other tier ports answer nothing. The wanted port when none answers.
export async function reachable_local_port(wanted: number, answers: (port: number) => Promise<boolean> = answers_on_port): Promise<number> {
  if (await answers(wanted)) return wanted;
  for (const port of [11435, 11434, 11436]) {
    if (port !== wanted && (await answers(port))) return port;
  }
  return wanted;
}

export async function is_local_server_online(): Promise<boolean> {
  return (await probe_local_server()).serverOnline;
}

export async function list_local_models(): Promise<InstalledModel[]> {
  const tags = await get_tags(server_base(), 5000);
  if (!tags?.ok || !Array.isArray(tags.models)) return [];
  return tags.models.filter(
    (m): m is InstalledModel => !!m && typeof m === 'object' && typeof (m as { name?: unknown }).name === 'string',
  );
}

// ---------------------------------------------------------------- model test

export interface ModelTestResult {
  ok: boolean;
  workingModel?: string;
  error?: string;
}

export const MODEL_SERVER_SITE = 'https://ollama.com';
const METAL_FAILURE = `Model failed to load — Ollama has a known Metal compatibility issue on some GPUs. Switch to Cloud mode or check ${MODEL_SERVER_SITE} for updates.`;
const LOAD_TIMED_OUT = 'Model loading timed out — Ollama may still be starting. Will retry automatically.';

// The model server's crash warning (check_ollama_warning); outside the desktop, or when the
// call fails, there is none.
export async function read_server_warning(): Promise<string> {
  try {
    const warning = await check_ollama_warning();
    return typeof warning === 'string' ? warning : '';
  } catch {
    return '';
  }
}

function one_token_chat(model: string) {
  return JSON.stringify({ model, messages: [{ role: 'user', content: 'hi' }], stream: false, options: { num_ctx: 2048, num_predict: 1 } });
}

// Loads a model and generates one token; never fails.
export async function test_local_model(model?: string): Promise<ModelTestResult> {
  if (await read_server_warning()) {
    console.log('[Kivo] Model test skipped — M5 Metal bug detected, using cloud fallback');
    return { ok: false, error: 'metal_compat' };
  }
  const name = model || (await list_local_models())[0]?.name;
  if (!name) return { ok: false, error: 'No models installed' };

  let error = 'Unknown error';
  for (let attempt = 1; attempt <= 3; attempt++) {
    if (attempt > 1) await sleep(5000 * (attempt - 1));
    const limit = deadline(120000);
    try {
      const response = await fetch(`${server_base()}/api/chat`, {
        method: 'POST',
        headers: JSON_HEADERS,
        body: one_token_chat(name),
        signal: limit.signal,
      });
      if (response.ok) return { ok: true, workingModel: name };
      const text = await body_text(response);
      error = text.includes('model failed to load') ? METAL_FAILURE : `Ollama error: ${response.status}`;
    } catch (failure) {
      const message = failure_message(failure);
      error = /aborted|AbortError|timeout/.test(message) ? LOAD_TIMED_OUT : message || 'Unknown error';
    } finally {
      limit.clear();
    }
  }
  return { ok: false, error };
}

// ---------------------------------------------------------------- streaming chat

export interface ChatRequestMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string;
  images?: string[];
  [field: string]: unknown;
}

export interface ToolCall {
  id?: string;
  function: { name: string; arguments: Record<string, unknown> };
}

export type StreamEvent = { type: 'text'; content: string } | { type: 'tool_call'; toolCall: ToolCall } | { type: 'done' };

export interface LocalChatOptions {
  model?: string;
  temperature?: number;
  system?: string;
  signal?: AbortSignal | null;
  tools?: unknown[];
  port?: number | null;
  isBackground?: boolean;
}

const CHAT_TRY_MS = 300000; // the wait for the answer, then the longest gap between two chunks
const BACKGROUND_CTX = 2048;

// Keeps a request inside the context window: over 85 % of it (at four characters a token), the
// history loses its middle — every system message stays, then the first 2 and the last 4 of the
// others. Six or fewer other messages are never cut.
export function apply_token_budget(messages: ChatRequestMessage[], num_ctx: number): ChatRequestMessage[] {
  const characters = messages.reduce((sum, m) => sum + (typeof m.content === 'string' ? m.content.length : 0), 0);
  const estimate = Math.ceil(characters / 4);
  const cap = Math.floor(0.85 * num_ctx);
  if (estimate <= cap) return messages;
  const system = messages.filter((m) => m.role === 'system');
  const others = messages.filter((m) => m.role !== 'system');
  if (others.length <= 6) return messages;
  console.log(`[Kivo] Token budget: est. ${estimate} tokens > ${cap} cap. Trimming history.`);
  return [...system, ...others.slice(0, 2), ...others.slice(-4)];
}

function tool_arguments(value: unknown): Record<string, unknown> {
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      return {};
    }
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function tool_call_of(entry: unknown): ToolCall {
  const call = (entry ?? {}) as { id?: unknown; function?: { name?: unknown; arguments?: unknown } };
  const name = typeof call.function?.name === 'string' ? call.function.name : '';
  const parsed: ToolCall = { function: { name, arguments: tool_arguments(call.function?.arguments) } };
  if (typeof call.id === 'string') parsed.id = call.id;
  return parsed;
}

// The events of one newline-delimited JSON reply. Lines that are blank or not JSON are skipped.
export async function* read_chat_events(body: ReadableStream<Uint8Array>, on_chunk?: () => void): AsyncGenerator<StreamEvent> {
  for await (const line of read_lines(body, on_chunk)) {
    if (!line.trim()) continue;
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      continue;
    }
    if (!value || typeof value !== 'object') continue;
    // The server reports a failure after the reply began (a crashed runner, say) as an error line:
    // the stream fails with its text, so the turn handles it like a failed request.
    if ('error' in value) {
      const error = (value as { error?: unknown }).error;
      throw new Error(typeof error === 'string' && error ? error : 'Unknown error');
    }
    const { message, done } = value as { message?: { content?: unknown; tool_calls?: unknown }; done?: unknown };
    const calls = message?.tool_calls;
    if (Array.isArray(calls)) for (const call of calls) yield { type: 'tool_call', toolCall: tool_call_of(call) };
    if (typeof message?.content === 'string' && message.content) yield { type: 'text', content: message.content };
    if (done === true) {
      yield { type: 'done' };
      return;
    }
  }
}

export async function* stream_local_chat(messages: ChatRequestMessage[], options: LocalChatOptions = {}): AsyncGenerator<StreamEvent> {
  const background = options.isBackground === true;
  const num_ctx = background ? Math.min(context_size, BACKGROUND_CTX) : context_size;
  const all: ChatRequestMessage[] = options.system ? [{ role: 'system', content: options.system }, ...messages] : messages;
  const request: Record<string, unknown> = {
    model: options.model ?? DEFAULT_CHAT_MODEL,
    messages: apply_token_budget(all, num_ctx),
    stream: true,
    keep_alive: -1,
    options: {
      temperature: options.temperature ?? 0.7,
      num_ctx,
      ...(background ? { num_batch: 256, num_predict: 1024 } : {}),
    },
  };
  if (options.tools && options.tools.length > 0) request.tools = options.tools;
  const body = JSON.stringify(request);
  const url = `${address(options.port)}/api/chat`;

  for (let attempt = 1; attempt <= 3; attempt++) {
    if (attempt > 1) {
      const seconds = 8 * (attempt - 1);
      console.warn(`[Kivo Ollama] /api/chat 500 — retrying (${attempt - 1}/2, waiting ${seconds}s)...`);
      await sleep(seconds * 1000, options.signal);
    }
    const limit = deadline(CHAT_TRY_MS, options.signal);
    try {
      const response = await fetch(url, { method: 'POST', headers: JSON_HEADERS, body, signal: limit.signal });
      if (!response.ok) {
        const text = await body_text(response);
        if (response.status === 500 && attempt < 3) continue;
        throw new Error(`Ollama error (${response.status}): ${text}`);
      }
      if (!response.body) throw new Error('No response stream');
      // The try's limit covers the wait for the answer; a long answer may stream for as long as
      // it takes, as long as no chunk is more than the limit after the one before.
      limit.restart();
      yield* read_chat_events(response.body, limit.restart);
      return;
    } finally {
      limit.clear();
    }
  }
}

// The text of a stream; a tool call shows as a marker line that the message view turns into the
// running-tools line.
export async function* stream_local_chat_text(messages: ChatRequestMessage[], options: LocalChatOptions = {}): AsyncGenerator<string> {
  for await (const event of stream_local_chat(messages, options)) {
    if (event.type === 'text') yield event.content;
    else if (event.type === 'tool_call') yield `\n__TOOL_CALL__${event.toolCall.function.name}__\n`;
    else return;
  }
}

// ---------------------------------------------------------------- one-shot generation

export interface GenerateOptions {
  model?: string;
  temperature?: number;
  system?: string;
  signal?: AbortSignal | null;
  port?: number | null;
  // false: a local failure stands and nothing goes to the cloud (background work on private data)
  allowCloudFallback?: boolean;
  [other: string]: unknown; // callers' other flags have no effect
}

class ServerError extends Error {
  constructor(
    readonly status: number,
    readonly body: string,
  ) {
    super(`Ollama error (${status}): ${body}`);
  }
}

// A crash of the model server shows as a server error, never as a refused connection.
function is_server_crash(error: unknown): boolean {
  return error instanceof ServerError && (error.status === 500 || error.body.includes('model failed to load'));
}

async function flag_crash(error_hint: string): Promise<void> {
  try {
    await flag_ollama_crash(error_hint);
  } catch {
    // outside the desktop, or the flag could not be written: nothing more to do
  }
}

// One answer from the local model; after three failed tries, the maker's chat proxy answers
// instead — unless the routing switch says local only or the caller forbids the cloud, then the
// local failure stands.
export async function generate_local(prompt: string, options: GenerateOptions = {}): Promise<string> {
  const request: Record<string, unknown> = { model: options.model ?? DEFAULT_CHAT_MODEL, prompt };
  if (options.system !== undefined) request.system = options.system;
  request.stream = false;
  request.options = { temperature: options.temperature ?? 0.7 };
  const body = JSON.stringify(request);
  const url = `${address(options.port)}/api/generate`;

  let last_error: unknown;
  for (let attempt = 1; attempt <= 3; attempt++) {
    if (attempt > 1) {
      const seconds = 8 * (attempt - 1);
      console.warn(`[Kivo Ollama] generate() 500 — retrying (${attempt - 1}/2, waiting ${seconds}s)...`);
      await sleep(seconds * 1000, options.signal);
    }
    try {
      const response = await fetch(url, { method: 'POST', headers: JSON_HEADERS, body, signal: options.signal ?? null });
      if (!response.ok) {
        last_error = new ServerError(response.status, await body_text(response));
        continue;
      }
      const answer = (await response.json()) as { response?: unknown } | null;
      return typeof answer?.response === 'string' ? answer.response : '';
    } catch (error) {
      last_error = error;
    }
  }

  if (local_only() || options.allowCloudFallback === false) throw last_error instanceof Error ? last_error : new Error(failure_message(last_error) || 'Unknown error');
  console.warn('[Kivo Ollama] generate() local exhausted, trying cloud fallback...');
  if (is_server_crash(last_error)) await flag_crash(`generate:${failure_message(last_error) || 'unknown'}`);
  return complete_via_proxy(prompt, options.system, options.signal);
}

// Background work on private data (dream cycles, the reflection) asks the local model under a
// time limit: a server that accepts a request and never answers must not hold that work, and all
// that waits behind it, forever. The request gets the signal; the answer is given up on at the
// limit even by a request that ignores it.
export const GENERATE_LIMIT_MS = 300000;

export function generate_within_limit(
  generate: (prompt: string, options: GenerateOptions) => Promise<string>,
  prompt: string,
  options: GenerateOptions,
): Promise<string> {
  const controller = new AbortController();
  return new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => {
      controller.abort(new Error('The local model did not answer in time'));
      reject(controller.signal.reason);
    }, GENERATE_LIMIT_MS);
    const settle = <T>(done: (value: T) => void) => (value: T) => {
      clearTimeout(timer);
      done(value);
    };
    try {
      generate(prompt, { ...options, signal: controller.signal }).then(settle(resolve), settle(reject));
    } catch (error) {
      settle(reject)(error);
    }
  });
}

// ---------------------------------------------------------------- download and removal

export type PullProgress = (status: string, completed?: number, total?: number) => void;

// Downloads a model: true once the progress stream ran to its end. A request that gets no reply
// rejects; callers count that as false. A raised signal (a chat turn's Stop) ends the download at
// once with the abort error.
export async function pull_model(name: string, progress: PullProgress, signal?: AbortSignal | null): Promise<boolean> {
  const response = await fetch(`${server_base()}/api/pull`, {
    method: 'POST',
    headers: JSON_HEADERS,
    body: JSON.stringify({ name, stream: true }),
    signal: signal ?? null,
  });
  if (!response.ok || !response.body) return false;
  try {
    for await (const line of read_lines(response.body)) {
      let value: unknown;
      try {
        value = JSON.parse(line);
      } catch {
        continue;
      }
      if (!value || typeof value !== 'object') continue;
      // The server reports a failed download (an unknown name, a full disk) as a line of the stream.
      if ('error' in value) return false;
      const { status, completed, total } = value as { status?: unknown; completed?: number; total?: number };
      progress(typeof status === 'string' ? status : '', completed, total);
    }
    return true;
  } catch (error) {
    if (signal?.aborted) throw error;
    return false;
  }
}

// Removes a model; the answer is not looked at and failures are ignored. The body goes without a
// Content-Type header.
export async function delete_local_model(name: string): Promise<void> {
  try {
    await fetch('http://localhost:11434/api/delete', { method: 'DELETE', body: new Blob([JSON.stringify({ name })]) });
  } catch {
    // nothing to report
  }
}

// ---------------------------------------------------------------- setup check

export type SetupState = 'checking' | 'outdated' | 'crashing' | 'not_installed' | 'installed_no_model' | 'pulling' | 'ready';

export interface SetupOutcome {
  state: SetupState;
  message: string;
}

// How the setup check's last request for the model list ended: the server answered (whatever it
// said), no answer came within the check's time limit, or the request failed at once (nothing
// listening).
export type SetupHeard = 'answered' | 'timed_out' | 'unreachable';

export interface SetupCheck extends SetupOutcome {
  heard: SetupHeard;
}

const SETUP_BASE = 'http://localhost:11434';

interface Version {
  text: string;
  major: number;
  minor: number;
  patch: number;
}

export function parse_version(text: string): Version {
  const [major, minor, patch] = text.split('.').map((part) => parseInt(part, 10) || 0);
  return { text, major: major ?? 0, minor: minor ?? 0, patch: patch ?? 0 };
}

async function applescript_shell(shell: string): Promise<string> {
  try {
    const answer = await desktop_script_applescript(`do shell script "${shell}"`);
    return typeof answer === 'string' ? answer.trim() : '';
  } catch {
    return '';
  }
}

async function tags_answer(ms: number): Promise<Response | Exclude<SetupHeard, 'answered'>> {
  const limit = deadline(ms);
  try {
    return await fetch(`${SETUP_BASE}/api/tags`, { signal: limit.signal });
  } catch {
    return limit.signal.aborted ? 'timed_out' : 'unreachable';
  } finally {
    limit.clear();
  }
}

async function server_version(): Promise<Version | null> {
  const limit = deadline(2000);
  try {
    const response = await fetch(`${SETUP_BASE}/api/version`, { signal: limit.signal });
    if (!response.ok) return null;
    const body = (await response.json()) as { version?: unknown } | null;
    return parse_version(typeof body?.version === 'string' ? body.version : '');
  } catch {
    return null;
  } finally {
    limit.clear();
  }
}

// A load of the default model that a crashing server fails; null when it got through (or the
// probe itself failed), else the body of the failure.
async function crash_probe(): Promise<string | null> {
  const limit = deadline(30000);
  try {
    const response = await fetch(`${SETUP_BASE}/api/chat`, {
      method: 'POST',
      headers: JSON_HEADERS,
      body: one_token_chat(DEFAULT_CHAT_MODEL),
      signal: limit.signal,
    });
    if (response.ok) return null;
    const text = await body_text(response);
    return response.status === 500 || text.includes('model failed to load') ? text : null;
  } catch {
    return null;
  } finally {
    limit.clear();
  }
}

async function start_installed_server(): Promise<SetupOutcome | 'started'> {
  if ((await applescript_shell('test -d /Applications/Ollama.app && echo yes || echo no')) !== 'yes') {
    return { state: 'not_installed', message: '' };
  }
  await applescript_shell('open -a Ollama');
  for (let i = 0; i < 10; i++) {
    await sleep(1000);
    const tags = await tags_answer(2000);
    if (typeof tags !== 'string' && tags.ok) return 'started';
  }
  return { state: 'not_installed', message: 'Ollama is installed but could not start. Try opening it manually from your Applications folder.' };
}

// What the setup screen shows about the model server: missing, too old, crashing, without a
// model, or ready; and how its request for the model list ended. `report` hears "checking" as
// each round starts.
export async function check_local_server_setup(report: (state: SetupState) => void = () => {}): Promise<SetupCheck> {
  for (;;) {
    report('checking');
    const tags = await tags_answer(3000);
    if (typeof tags === 'string') {
      const started = await start_installed_server();
      if (started === 'started') continue;
      return { ...started, heard: tags };
    }
    const heard = 'answered';
    if (!tags.ok) return { state: 'not_installed', message: '', heard };
    let models: unknown;
    try {
      models = ((await tags.json()) as { models?: unknown } | null)?.models;
    } catch {
      models = undefined;
    }

    const version = await server_version();
    if (version && version.major === 0) {
      if (version.minor < 20 || (version.minor === 20 && version.patch < 3)) {
        return { state: 'outdated', message: `Ollama ${version.text} is too old. Kivo requires 0.20.3 or newer.`, heard };
      }
      if (version.minor === 20 && version.patch >= 4) {
        const crashing = await crash_check(version);
        if (crashing) return { ...crashing, heard };
      }
    }
    return { state: Array.isArray(models) && models.length > 0 ? 'ready' : 'installed_no_model', message: '', heard };
  }
}

async function crash_check(version: Version): Promise<SetupOutcome | null> {
  try {
    const info = (await get_system_info()) as { metalStrict?: unknown; chipGen?: unknown } | null;
    if (info?.metalStrict === true) {
      return {
        state: 'crashing',
        message: `Ollama ${version.text} crashes on your ${String(info.chipGen ?? '')} Mac (Metal 4 bug). Local models will auto-fallback to cloud. Fix it with one click below.`,
      };
    }
  } catch {
    // no system information: the probe decides
  }
  const failure = await crash_probe();
  if (failure === null) return null;
  await flag_crash(`500:${failure.slice(0, 100)}`);
  return {
    state: 'crashing',
    message: `Ollama ${version.text} is crashing when loading models on your Mac. This is a known issue. Downgrade to 0.20.3 to fix it.`,
  };
}

export interface DownloadProgress {
  status: string;
  percent: number;
}

// The setup screen's download button: the default model with progress, then the small one in the
// background.
export async function download_default_models(progress: (p: DownloadProgress) => void): Promise<SetupOutcome> {
  let percent = 0;
  progress({ status: 'Starting download...', percent });
  try {
    const response = await fetch(`${SETUP_BASE}/api/pull`, {
      method: 'POST',
      headers: JSON_HEADERS,
      body: JSON.stringify({ name: DEFAULT_CHAT_MODEL, stream: true }),
    });
    if (!response.ok) return { state: 'installed_no_model', message: 'Failed to pull model. Is Ollama running?' };
    if (response.body) {
      for await (const line of read_lines(response.body)) {
        let value: { status?: unknown; completed?: unknown; total?: unknown };
        try {
          value = (JSON.parse(line) ?? {}) as typeof value;
        } catch {
          continue;
        }
        const status = typeof value.status === 'string' ? value.status : '';
        if (typeof value.total === 'number' && typeof value.completed === 'number' && value.total && value.completed) {
          percent = Math.round((value.completed / value.total) * 100);
        }
        progress({ status, percent });
        if (status === 'success') {
          void fetch(`${SETUP_BASE}/api/pull`, {
            method: 'POST',
            headers: JSON_HEADERS,
            body: JSON.stringify({ name: 'gemma4:e2b', stream: false }),
          }).catch(() => {});
          return { state: 'ready', message: '' };
        }
      }
    }
    return { state: 'ready', message: '' };
  } catch {
    return { state: 'installed_no_model', message: 'Download failed. Check your internet connection.' };
  }
}

// ---------------------------------------------------------------- screen description

// One short description of a screenshot for the observer, by the observer role's model (the small
// one when that role is set to a hosted tier): "same" when the model has nothing to say or cannot
// be reached.
export async function describe_screen(system: string, app: string, idle_seconds: number, image: string): Promise<string> {
  const role = model_for_role('observer');
  const model = role.isCloud ? 'gemma4:e2b' : role.ollamaName;
  const limit = deadline(10000);
  try {
    const response = await fetch(`${SETUP_BASE}/api/chat`, {
      method: 'POST',
      headers: JSON_HEADERS,
      body: JSON.stringify({
        model,
        messages: [
          { role: 'system', content: system },
          { role: 'user', content: `App: ${app}, idle: ${idle_seconds}s`, images: [image] },
        ],
        stream: false,
        think: false,
        options: { num_predict: 60, temperature: 0.3, num_ctx: 2048 },
      }),
      signal: limit.signal,
    });
    if (!response.ok) return 'same';
    const answer = (await response.json()) as { message?: { content?: unknown } } | null;
    const text = typeof answer?.message?.content === 'string' ? answer.message.content.trim() : '';
    return text ? text.slice(0, 200) : 'same';
  } catch {
    return 'same';
  } finally {
    limit.clear();
  }
}
