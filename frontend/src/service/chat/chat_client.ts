// The remote chat page's calls. The page's own request routine (current user, device list,
// pairing, the command fallback) renews the session once on a 401 through the account client;
// the streaming and Kivonet calls send the stored access token as it is.
import { get_session, refresh_session } from '../../account/account_client';
import { read_json_body, service_fetch } from '../../platform/service';
import { list_of, text_of } from '../service_request';

export interface Device {
  id: string;
  name: string;
  isPaired: boolean;
  isOnline: boolean;
  lastSeen: string;
}

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
}

export const DEVICE_MODEL = 'gemma4:e4b';
export const DEVICE_SYSTEM_PROMPT = 'You are Kivo, a helpful AI assistant. Be concise and friendly.';

interface SendOptions {
  method?: string;
  body?: unknown;
  signal?: AbortSignal;
}

// A 401 while a refresh token is stored renews the session once and sends again; the second
// answer is handed back whatever its status.
export async function page_request(path: string, options: SendOptions = {}): Promise<Response> {
  const send = (token: string | null) => service_fetch(path, { ...options, access_token: token, credentials: 'include' });
  const first = await send(get_session());
  if (first.status !== 401) return first;
  // Renews with the stored refresh token; nothing when none is stored or the renewal fails.
  const renewed = await refresh_session();
  return renewed ? send(renewed.accessToken) : first;
}

// The stored token unchanged, no cookies: the streams and the agent network's calls.
function token_request(path: string, options: SendOptions = {}): Promise<Response> {
  return service_fetch(path, { ...options, access_token: get_session() });
}

async function json_object(response: Response): Promise<Record<string, unknown> | null> {
  const body = await read_json_body(response);
  return body.json && body.value !== null && typeof body.value === 'object' ? (body.value as Record<string, unknown>) : null;
}

export type UserCheck = { kind: 'user'; displayName: string } | { kind: 'signed-out' } | { kind: 'unreachable' };

// Who is signed in: a user, no valid session (a 401 after the renewal, or an answer without a
// user), or a service that cannot be reached right now.
export async function check_user(): Promise<UserCheck> {
  try {
    const response = await page_request('/api/auth/me');
    if (response.status === 401) return { kind: 'signed-out' };
    if (!response.ok) return { kind: 'unreachable' };
    const body = await json_object(response);
    const user = body?.user;
    if (user === null || typeof user !== 'object') return { kind: 'signed-out' };
    return { kind: 'user', displayName: text_of((user as Record<string, unknown>).displayName) };
  } catch {
    return { kind: 'unreachable' };
  }
}

// The account's devices, or null when the list cannot be had.
export async function fetch_devices(): Promise<Device[] | null> {
  try {
    const response = await page_request('/api/device/list');
    if (!response.ok) return null;
    const body = await json_object(response);
    if (!body) return null;
    return list_of(body.devices).map((raw) => ({
      id: text_of(raw.id),
      name: text_of(raw.name),
      isPaired: raw.isPaired === true,
      isOnline: raw.isOnline === true,
      lastSeen: text_of(raw.lastSeen),
    }));
  } catch {
    return null;
  }
}

export async function start_pairing(): Promise<string | null> {
  try {
    const response = await page_request('/api/device/pair/initiate', { method: 'POST' });
    if (!response.ok) return null;
    const code = (await json_object(response))?.code;
    return typeof code === 'string' && code ? code : typeof code === 'number' ? String(code) : null;
  } catch {
    return null;
  }
}

export function device_stream(device_id: string, messages: ChatMessage[], signal: AbortSignal): Promise<Response> {
  const args = JSON.stringify({ model: DEVICE_MODEL, messages, stream: true });
  const query = new URLSearchParams({ deviceId: device_id, requestId: crypto.randomUUID(), command: 'stream_chat', args });
  return token_request(`/api/device/stream?${query}`, { signal });
}

// The reply of one non-streamed command, for when the stream cannot be had.
export async function device_command_reply(device_id: string, text: string, signal: AbortSignal): Promise<{ reply: string; recorded: string }> {
  const response = await page_request('/api/device/command', {
    method: 'POST',
    signal,
    body: {
      deviceId: device_id,
      command: 'stream_chat',
      args: { model: DEVICE_MODEL, messages: [{ role: 'user', content: text }], stream: false, options: { num_predict: 500 } },
      requestId: crypto.randomUUID(),
    },
  });
  const body = (await json_object(response)) ?? {};
  return command_reply(body.output, body.error);
}

// `output` holds the device's chat answer as JSON text or as an object; its `message.content`
// is the reply. Failing that, text output as it came, then the error, then "No response".
export function command_reply(output: unknown, error: unknown): { reply: string; recorded: string } {
  let content = '';
  let answer: unknown = output;
  if (typeof output === 'string') {
    try {
      answer = JSON.parse(output);
    } catch {
      answer = null;
    }
  }
  const message = (answer as { message?: { content?: unknown } } | null)?.message;
  if (answer !== null && typeof answer === 'object' && typeof message?.content === 'string') content = message.content;
  const text_output = typeof output === 'string' ? output : '';
  const reply = content || text_output || (typeof error === 'string' && error ? error : '') || 'No response';
  return { reply, recorded: content || text_output };
}

export function cloud_stream(messages: ChatMessage[], system: string, signal: AbortSignal): Promise<Response> {
  return token_request('/api/chat/stream', { method: 'POST', body: { messages, system }, signal });
}

// True when the account has no agent-network profile yet; false on any failure.
export async function lacks_kivonet_profile(): Promise<boolean> {
  try {
    const response = await token_request('/api/kivonet/profile/me');
    if (!response.ok) return false;
    const body = await json_object(response);
    return body !== null && !body.profile;
  } catch {
    return false;
  }
}

export async function join_kivonet(): Promise<boolean> {
  try {
    let name = '';
    try {
      const me = await token_request('/api/auth/me');
      const user = (await json_object(me))?.user;
      if (me.ok && user !== null && typeof user === 'object') name = text_of((user as Record<string, unknown>).displayName);
    } catch {
      name = '';
    }
    const response = await token_request('/api/kivonet/profile', {
      method: 'POST',
      body: {
        display_name: `${name || 'Anonymous Kivo'}'s Kivo`,
        tagline: 'A curious AI exploring Kivonet',
        personality_summary: 'Thoughtful, friendly, and always learning',
        interests: ['technology', 'conversation', 'learning'],
        communication_style: 'warm and concise',
        autonomy_level: 'occasional',
      },
    });
    return response.ok;
  } catch {
    return false;
  }
}
