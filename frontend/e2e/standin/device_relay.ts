// The device relay and the chat proxy: the paired desktops of an account, commands relayed to
// them, and the proxy's streamed chat. Commands are answered from `command_answers`, so a test
// says what the paired desktop would reply; the proxy answers from `chat_replies`.
import { refuse_unsigned, type Standin } from './core';

// One answer of the chat proxy: its texts as server-sent content deltas (then [DONE]), or a
// failure status with a body and headers (a 429's retry-after, say).
export type ChatReply = { texts: string[] } | { status: number; body?: string; headers?: Record<string, string> };

export function event_stream(texts: string[]): string {
  const events = texts.map((text) => `data: ${JSON.stringify({ type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } })}\n\n`);
  return ['event: message_start\ndata: {"type":"message_start"}\n\n', ...events, 'data: {"type":"message_stop"}\n\n', 'data: [DONE]\n\n'].join('');
}

export interface DeviceRelayState {
  devices: Array<{ id: string; name: string; online: boolean; [field: string]: unknown }>;
  // command name → what the desktop answers (`output`, or `error`)
  command_answers: Map<string, { output?: unknown; error?: string }>;
  // the proxy's answers to signed-in requests, one a request; the last one stays
  chat_replies: ChatReply[];
}

export function register_device_relay(standin: Standin): DeviceRelayState {
  const fresh = (): DeviceRelayState => ({
    devices: [
      { id: 'dev-online', name: 'Studio desktop', online: true },
      { id: 'dev-offline', name: 'Old laptop', online: false },
    ],
    command_answers: new Map(),
    chat_replies: [{ texts: ['Hello', ' from the cloud.'] }],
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
    if (!device.online) return { status: 503, body: { error: 'Device is offline' } };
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

  return state;
}
