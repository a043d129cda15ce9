// The device relay and the chat proxy: the paired desktops of an account, commands relayed to
// them, and the proxy's streamed chat. Commands are answered from `command_answers`, so a test
// says what the paired desktop would reply.
import { refuse_unsigned, type Standin } from './core';

export interface DeviceRelayState {
  devices: Array<{ id: string; name: string; online: boolean; [field: string]: unknown }>;
  // command name → what the desktop answers (`output`, or `error`)
  command_answers: Map<string, { output?: unknown; error?: string }>;
  // the texts the chat proxy streams, one server-sent event each
  chat_chunks: string[];
}

export function register_device_relay(standin: Standin): DeviceRelayState {
  const fresh = (): DeviceRelayState => ({
    devices: [
      { id: 'dev-online', name: 'Studio desktop', online: true },
      { id: 'dev-offline', name: 'Old laptop', online: false },
    ],
    command_answers: new Map(),
    chat_chunks: ['Hello', ' from the cloud.'],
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
    request.raw.writeHead(200, { ...request.cors, 'Content-Type': 'text/event-stream' });
    for (const text of state.chat_chunks) {
      request.raw.write(`data: ${JSON.stringify({ type: 'content_block_delta', delta: { type: 'text_delta', text } })}\n\n`);
    }
    request.raw.end('data: [DONE]\n\n');
    return null;
  });

  return state;
}
