// The device relay and the chat proxy: the paired desktops of an account, commands relayed to
// them, and the proxy's streamed chat. Commands are answered from `command_answers`, so a test
// says what the paired desktop would reply; the proxy answers from `chat_replies`.
import { refuse_unsigned, type Standin } from './core';
import { HOSTILE_TEXTS } from './marketplace_community';

// One answer of the chat proxy: its texts as server-sent content deltas (then [DONE]), or a
// failure status with a body and headers (a 429's retry-after, say).
export type ChatReply = { texts: string[] } | { status: number; body?: string; headers?: Record<string, string> };

export function event_stream(texts: string[]): string {
  const events = texts.map((text) => `data: ${JSON.stringify({ type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } })}\n\n`);
  return ['event: message_start\ndata: {"type":"message_start"}\n\n', ...events, 'data: {"type":"message_stop"}\n\n', 'data: [DONE]\n\n'].join('');
}

export interface DeviceRelayState {
  // device records as the service lists them
  devices: Array<{ id: string; name: string; isPaired: boolean; isOnline: boolean; lastSeen: string; [field: string]: unknown }>;
  // command name → what the desktop answers (`output`, or `error`)
  command_answers: Map<string, { output?: unknown; error?: string }>;
  // the proxy's answers to signed-in requests, one a request; the last one stays
  chat_replies: ChatReply[];
  remote: RemoteChatState;
}

// What the remote chat page's own calls answer.
export interface RemoteChatState {
  stream_chunks: string[]; // the texts a device streams, one event each
  stream_done: boolean; // whether the device's stream ends with [DONE]
  after_done: string[]; // texts sent after [DONE], which the page must ignore
  pair_code: string;
  kivonet_profile: unknown; // the account's agent-network profile, null while it has none
  created_profiles: unknown[]; // the bodies of POST /api/kivonet/profile
}

export function register_device_relay(standin: Standin): DeviceRelayState {
  const fresh = (): DeviceRelayState => ({
    devices: [
      { id: 'dev-online', name: 'Studio Mac', isPaired: true, isOnline: true, lastSeen: new Date().toISOString() },
      { id: 'dev-offline', name: HOSTILE_TEXTS.markup, isPaired: true, isOnline: false, lastSeen: '2026-11-30T18:45:00Z' },
      { id: 'dev-unpaired', name: 'Pending iMac', isPaired: false, isOnline: true, lastSeen: new Date().toISOString() },
    ],
    command_answers: new Map(),
    chat_replies: [{ texts: ['Hello', ' from the cloud.'] }],
    remote: {
      stream_chunks: ['Hello', ' from your Mac.'],
      stream_done: true,
      after_done: [' (late)'],
      pair_code: '482913',
      kivonet_profile: null,
      created_profiles: [],
    },
  });
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));

  standin.route('GET', '/api/device/list', (request) => refuse_unsigned(request) ?? { status: 200, body: { devices: state.devices } });

  standin.route('POST', '/api/device/command', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const { deviceId, command } = (request.json ?? {}) as { deviceId?: string; command?: string };
    const device = state.devices.find((d) => d.id === deviceId);
    if (!device) return { status: 404, body: { error: 'Device not found' } };
    if (!device.isOnline) return { status: 503, body: { error: 'Device is offline' } };
    const answer = state.command_answers.get(command ?? '');
    return answer ? { status: 200, body: answer } : { status: 200, body: { error: `Unknown command: ${command}` } };
  });

  standin.route('POST', '/api/chat/stream', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const reply = state.chat_replies.length > 1 ? state.chat_replies.shift()! : state.chat_replies[0];
    if (!reply) return { status: 500, body: { error: 'No reply scripted' } };
    if ('status' in reply) {
      // A page of another origin reads only the headers it is allowed to.
      const expose = reply.headers ? { 'Access-Control-Expose-Headers': Object.keys(reply.headers).join(', ') } : {};
      request.raw.writeHead(reply.status, { ...request.cors, ...expose, 'Content-Type': 'application/json', ...reply.headers });
      request.raw.end(reply.body ?? '');
      return null;
    }
    request.raw.writeHead(200, { ...request.cors, 'Content-Type': 'text/event-stream' });
    request.raw.end(event_stream(reply.texts));
    return null;
  });

  // ---------------------------------------------------------------- remote chat page

  standin.route('POST', '/api/device/pair/initiate', (request) => refuse_unsigned(request) ?? { status: 200, body: { code: state.remote.pair_code } });

  standin.route('GET', '/api/device/stream', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const device = state.devices.find((d) => d.id === request.query.get('deviceId'));
    if (!device) return { status: 404, body: { error: 'Device not found' } };
    if (!device.isOnline) return { status: 503, body: { error: 'Device is offline' } };
    if (request.query.get('command') !== 'stream_chat') return { status: 400, body: { error: 'Unknown command' } };
    request.raw.writeHead(200, { ...request.cors, 'Content-Type': 'text/event-stream' });
    for (const text of state.remote.stream_chunks) request.raw.write(`data: ${JSON.stringify({ text })}\n\n`);
    if (state.remote.stream_done) {
      request.raw.write('data: [DONE]\n\n');
      for (const text of state.remote.after_done) request.raw.write(`data: ${JSON.stringify({ text })}\n\n`);
    }
    request.raw.end();
    return null;
  });

  standin.route('GET', '/api/kivonet/profile/me', (request) => refuse_unsigned(request) ?? { status: 200, body: { profile: state.remote.kivonet_profile } });

  standin.route('POST', '/api/kivonet/profile', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    state.remote.created_profiles.push(request.json);
    state.remote.kivonet_profile = request.json ?? null;
    return { status: 200, body: { profile: state.remote.kivonet_profile } };
  });

  return state;
}
