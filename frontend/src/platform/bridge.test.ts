import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bridge_mode,
  call_device_command,
  clear_remote_device,
  desktop_invoke,
  detect_platform,
  error_text,
  get_training_readiness,
  get_training_status,
  is_desktop_app,
  listen_event,
  log_training_interaction,
  platform_of_user_agent,
  set_remote_device,
  start_training,
} from './bridge';
import {
  calendar_create_event,
  imessage_set_active,
  install_update,
  memory_get_stats,
  relay_configure,
  screenshot,
  tool_search_code,
  top_processes,
  training_check,
} from './commands';
import { API_BASE } from '../env';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

// These tests are about the bridge itself, so they keep their own stand-in rather than the shared
// one in test_support/fake_ipc: it records the arguments exactly as the bridge hands them on (the
// shared one reads missing arguments as `{}`, which would hide whether a command sends an argument
// object at all) and takes the test's own `listen`, to see what reaches the native side.
function install_ipc(invoke: Invoke, listen: Listen = async () => () => {}) {
  const calls: Array<{ cmd: string; args: unknown }> = [];
  window.__KIVO_IPC__ = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return invoke(cmd, args);
    },
    listen,
  };
  return { calls };
}

function stub_fetch(status: number, body: string) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(body, { status }));
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

beforeEach(() => {
  delete window.__KIVO_IPC__;
  clear_remote_device();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('bridge mode', () => {
  it.each([
    { desktop: false, device: false, mode: 'unavailable' },
    { desktop: false, device: true, mode: 'remote' },
    { desktop: true, device: false, mode: 'desktopapp' },
    { desktop: true, device: true, mode: 'desktopapp' },
  ])('desktop=$desktop device=$device → $mode', ({ desktop, device, mode }) => {
    if (desktop) install_ipc(async () => null);
    if (device) set_remote_device('dev-1', 'tok');
    expect(bridge_mode()).toBe(mode);
    expect(is_desktop_app()).toBe(desktop);
  });

  it('does not count an object without invoke as the desktop bridge', () => {
    (window as unknown as { __KIVO_IPC__: object }).__KIVO_IPC__ = {};
    expect(is_desktop_app()).toBe(false);
  });
});

describe('call_device_command on the desktop', () => {
  it('goes to the desktop even with a remote device set', async () => {
    const fetch = stub_fetch(200, '{}');
    const { calls } = install_ipc(async () => ({ percent: 80 }));
    set_remote_device('dev-1', 'tok');
    await expect(call_device_command('system_battery', {})).resolves.toEqual({ percent: 80 });
    expect(calls).toEqual([{ cmd: 'system_battery', args: {} }]);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('passes the command error text through as the plain rejection', async () => {
    install_ipc(async () => Promise.reject('Command memory_reed not found'));
    const failure = await call_device_command('memory_reed').catch((e: unknown) => e);
    expect(failure).toBe('Command memory_reed not found');
    expect(error_text(failure)).toBe('Command memory_reed not found');
  });
});

describe('call_device_command through a remote device', () => {
  beforeEach(() => set_remote_device('dev-7', 'access-7'));

  it('posts the command request with the bearer token', async () => {
    const fetch = stub_fetch(200, JSON.stringify({ success: true, output: 'done' }));
    await expect(call_device_command('open_url', { url: 'https://x.invalid' })).resolves.toBe('done');
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe(`${API_BASE}/api/device/command`);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer access-7' });
    expect(init.signal).toBeInstanceOf(AbortSignal);
    const body = JSON.parse(init.body as string);
    expect(body).toMatchObject({ deviceId: 'dev-7', command: 'open_url', args: { url: 'https://x.invalid' } });
    expect(body.requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('leaves args out when the caller gave none and uses a fresh request id per call', async () => {
    const fetch = stub_fetch(200, JSON.stringify({ success: true, output: null }));
    await call_device_command('disk_space');
    await call_device_command('disk_space');
    const bodies = fetch.mock.calls.map(([, init]) => JSON.parse(init.body as string));
    expect('args' in bodies[0]).toBe(false);
    expect(bodies[0].requestId).not.toBe(bodies[1].requestId);
  });

  it.each([
    { status: 502, body: '<html>Bad gateway</html>', message: 'HTTP 502' },
    { status: 502, body: '{}', message: 'Remote command failed: 502' },
    { status: 500, body: 'null', message: 'Remote command failed: 500' },
    { status: 404, body: '{"error":"Device offline"}', message: 'Device offline' },
    { status: 401, body: '{"error":""}', message: 'Remote command failed: 401' },
    { status: 200, body: '{"success":false}', message: 'Command failed on device' },
    { status: 200, body: '{"success":false,"error":"No such app"}', message: 'No such app' },
    { status: 200, body: '{"output":"looks fine"}', message: 'Command failed on device' },
  ])('$status $body fails with "$message"', async ({ status, body, message }) => {
    stub_fetch(status, body);
    await expect(call_device_command('open_app', { name: 'x' })).rejects.toThrow(new Error(message));
  });

  it('lets a network failure reach the caller as it is', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await expect(call_device_command('disk_space')).rejects.toThrow('Failed to fetch');
  });
});

describe('no connection', () => {
  it('fails with the connect-a-device message and sends nothing', async () => {
    const fetch = stub_fetch(200, '{}');
    await expect(call_device_command('weather', { location: null })).rejects.toThrow(
      new Error('Cannot call weather — no connection available. Connect a device in Settings to use Kivo remotely.'),
    );
    expect(fetch).not.toHaveBeenCalled();
  });

  it('never takes the remote path for desktop_invoke', async () => {
    const fetch = stub_fetch(200, '{"success":true,"output":1}');
    set_remote_device('dev-1', 'tok');
    await expect(desktop_invoke('memory_read')).rejects.toThrow(/not running in the desktop app/);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('training functions', () => {
  it('answer their defaults outside the desktop without any request', async () => {
    const fetch = stub_fetch(200, '{}');
    set_remote_device('dev-1', 'tok');
    await expect(get_training_readiness()).resolves.toEqual({
      mlxAvailable: false,
      ollamaRunning: false,
      exampleCount: 0,
      minExamples: 30,
      ready: false,
    });
    await expect(get_training_status()).resolves.toEqual({ lastTrained: 'never', adapterCount: 0, logTail: '' });
    await expect(log_training_interaction('hi', 'hello', 'local')).resolves.toBeUndefined();
    await expect(start_training()).rejects.toThrow(/desktop app/);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('answer their defaults when the desktop call fails, except start_training', async () => {
    install_ipc(async () => Promise.reject('training store locked'));
    await expect(get_training_readiness()).resolves.toMatchObject({ ready: false, minExamples: 30 });
    await expect(get_training_status()).resolves.toMatchObject({ lastTrained: 'never' });
    await expect(log_training_interaction('a', 'b', 'cloud')).resolves.toBeUndefined();
    await expect(start_training()).rejects.toBe('training store locked');
  });

  it('log the interaction with the command keys', async () => {
    const { calls } = install_ipc(async () => 'ok');
    await log_training_interaction('question', 'answer', 'local');
    expect(calls).toEqual([
      {
        cmd: 'training_log_interaction',
        args: { userMessage: 'question', assistantResponse: 'answer', modelSource: 'local' },
      },
    ]);
  });
});

describe('events', () => {
  it('hands the payload to the handler and returns the unlisten', async () => {
    const unlisten = vi.fn();
    const listen = vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
      handler('0.6.0');
      return unlisten;
    });
    install_ipc(async () => null, listen);
    const seen: unknown[] = [];
    const stop = await listen_event('update-available', (v) => seen.push(v));
    expect(listen.mock.calls[0]![0]).toBe('update-available');
    expect(seen).toEqual(['0.6.0']);
    stop();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it('outside the desktop gives an unlisten that does nothing', async () => {
    const stop = await listen_event('update-available', () => {});
    expect(() => stop()).not.toThrow();
  });
});

describe('platform detection', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'web'],
    ['Something with Mac OS and Windows both', 'macos'],
    ['', 'web'],
  ])('%s → %s', (ua, platform) => {
    expect(platform_of_user_agent(ua)).toBe(platform);
  });

  it('keeps the first answer for the page life', () => {
    const first = detect_platform();
    const spy = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Windows NT 10.0)');
    expect(detect_platform()).toBe(first);
    spy.mockRestore();
  });
});

describe('command wrappers', () => {
  it('send the keys the native commands read, with left-out parameters as null', async () => {
    const { calls } = install_ipc(async () => 'ok');
    await calendar_create_event('Standup', '2026-01-05T09:00', '2026-01-05T09:15');
    await tool_search_code('TODO', '*.ts');
    await top_processes();
    await screenshot();
    expect(calls).toEqual([
      {
        cmd: 'calendar_create_event',
        args: { title: 'Standup', startDate: '2026-01-05T09:00', endDate: '2026-01-05T09:15', calendarName: null },
      },
      { cmd: 'tool_search_code', args: { query: 'TODO', filePattern: '*.ts' } },
      { cmd: 'top_processes', args: { count: null } },
      { cmd: 'screenshot', args: { region: null } },
    ]);
  });

  it('reject with the native error text unchanged', async () => {
    install_ipc(async () => Promise.reject('Spotify is not running'));
    await expect(screenshot()).rejects.toBe('Spotify is not running');
  });

  it('send no argument object for a command that reads none, a false flag as false, and no device id when none is known', async () => {
    const { calls } = install_ipc(async () => null);
    await memory_get_stats();
    await imessage_set_active(false);
    await relay_configure(null, false, null);
    await relay_configure('jwt', true, 'dev-1');
    expect(calls).toEqual([
      { cmd: 'memory_get_stats', args: undefined },
      { cmd: 'imessage_set_active', args: { active: false } },
      { cmd: 'relay_configure', args: { jwt: null, enabled: false } },
      { cmd: 'relay_configure', args: { jwt: 'jwt', enabled: true, deviceId: 'dev-1' } },
    ]);
  });

  it('take the paired device only where the caller may run there', async () => {
    set_remote_device('dev-7', 'token-1');
    const fetch = stub_fetch(200, JSON.stringify({ success: true, output: null }));
    await install_update();
    expect('args' in JSON.parse(fetch.mock.calls[0]![1].body as string)).toBe(false);
    await expect(training_check()).rejects.toThrow('Cannot call training_check — Kivo is not running in the desktop app.');
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
