import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';

const local = vi.hoisted(() => ({
  online: true,
  test_result: { ok: true, model: 'gemma4:e4b' } as { ok: boolean; model?: string; error?: string },
}));

vi.mock('../chat/local_model', () => ({
  is_local_server_online: vi.fn(async () => local.online),
  test_local_model: vi.fn(async () => local.test_result),
  list_local_models: vi.fn(async () => ['gemma4:e4b']),
  set_context_size: vi.fn(),
  set_server_ports: vi.fn(),
}));

const runner = vi.hoisted(() => ({ started: 0 }));
vi.mock('../agents/autonomous', async (original) => {
  const real = await original<typeof import('../agents/autonomous')>();
  return {
    ...real,
    start_autonomous_runner: vi.fn(() => void runner.started++),
    is_runner_started: vi.fn(() => runner.started > 0),
  };
});

import { App } from './app';
import { emit_auth_event } from '../account/account_client';
import { set_context_size } from '../chat/local_model';

const USER = { id: 'u', email: 'ada@example.com', displayName: 'Ada' };

function seed_session() {
  localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'a', refreshToken: 'r' }));
  localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 3600000 }));
  localStorage.setItem('kivo_onboarding_complete', 'true');
  localStorage.setItem('kivo_permissions_checked', 'true');
}

let root: HTMLElement;
let logs: string[];

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mount(system_info: unknown = { ramGB: 32 }) {
  window.__KIVO_IPC__ = {
    invoke: async (cmd: string) => {
      if (cmd === 'get_system_info') return system_info;
      if (cmd === 'background_peek_briefing') return [];
      if (cmd === 'memory_read') return {};
      return null;
    },
    listen: async () => () => {},
  };
  root = document.createElement('div');
  document.body.append(root);
  act(() => render(<App />, root));
  await settle();
}

const label = () => root.querySelector('.model-label')?.textContent;
const dot = () => root.querySelector('.status-dot')?.className;
const notice = () => root.querySelector('.notice-fail span')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 404 })));
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
  logs = [];
  vi.spyOn(console, 'log').mockImplementation((...parts: unknown[]) => void logs.push(parts.map(String).join(' ')));
  local.online = true;
  local.test_result = { ok: true, model: 'gemma4:e4b' };
  seed_session();
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  delete window.__KIVO_IPC__;
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('model test and notices', () => {
  it.each([
    { result: { ok: false, error: 'metal_compat' }, shown: 'metal_compat' },
    { result: { ok: false, error: 'model not found' }, shown: 'No local models working. Switch routing to Cloud to keep chatting.' },
  ])('a failed test ($result.error) turns the dot amber and shows the notice until Try anyway', async ({ result, shown }) => {
    local.test_result = result;
    await mount();
    expect(label()).toBe('Gemma 4');
    await settle(2000);
    expect(label()).toBe('Model unavailable');
    expect(dot()).toContain('dot-amber');
    expect(notice()).toBe(shown);
    act(() => (root.querySelector('.notice-fail button') as HTMLButtonElement).click());
    expect(label()).toBe('Gemma 4');
    expect(notice()).toBeNull();
  });

  it('forgets the model state when the server stops answering', async () => {
    local.test_result = { ok: false, error: 'boom' };
    await mount();
    await settle(2000);
    expect(notice()).not.toBeNull();
    local.online = false;
    await settle(30000);
    expect(label()).toBe('Ollama offline');
    expect(dot()).toContain('dot-red');
    expect(notice()).toBeNull();
    expect(logs).toContain('[Kivo] Model test: boom');
  });
});

describe('desktop start-up', () => {
  it('sizes the context window by the memory it reads', async () => {
    await mount({ ramGB: 8, ollamaPorts: [] });
    expect(set_context_size).toHaveBeenCalledWith(2048);
    expect(logs).toContain('[Kivo] Context window: 2048 tokens (8GB RAM)');
  });

  it('restarts the session work on a new sign-in but starts the runner once', async () => {
    await mount();
    const started = () => logs.filter((l) => l === '[Kivo Heartbeat] Started (15-minute interval)').length;
    expect(started()).toBe(1);
    act(() => emit_auth_event('SIGNED_OUT'));
    await settle();
    expect(root.textContent).toContain('Welcome back');
    expect(logs).toContain('[Kivo Autonomous] Session stopped');
    act(() => emit_auth_event('SIGNED_IN'));
    await settle();
    expect(root.querySelector('.user-name')?.textContent).toBe('Ada');
    expect(started()).toBe(2);
    expect(runner.started).toBe(1);
  });
});
