import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';

const local = vi.hoisted(() => ({
  online: true,
  test_result: { ok: true, workingModel: 'gemma4:e4b' } as { ok: boolean; workingModel?: string; error?: string } | Error,
  tests: 0,
  // What the model server streams to a real turn, when the test gives it (it fails the turn when
  // it throws); Stop ends the wait.
  reply: new Promise<string>(() => {}),
}));

vi.mock('../chat/local_model', async (original) => ({
  ...(await original<typeof import('../chat/local_model')>()),
  stream_local_chat: vi.fn(async function* (_messages: unknown, options: { signal?: AbortSignal } = {}) {
    const text = await new Promise<string>((ok, fail) => {
      local.reply.then(ok, fail);
      options.signal?.addEventListener('abort', () => fail(new DOMException('The operation was aborted.', 'AbortError')));
    });
    yield { type: 'text' as const, content: text };
    yield { type: 'done' as const };
  }),
  is_local_server_online: vi.fn(async () => local.online),
  test_local_model: vi.fn(async () => {
    local.tests++;
    if (local.test_result instanceof Error) throw local.test_result;
    return local.test_result;
  }),
  list_local_models: vi.fn(async () => ['gemma4:e4b']),
  server_ports: vi.fn(() => [11434]),
  set_context_size: vi.fn(),
  set_server_ports: vi.fn(),
  check_local_server_setup: vi.fn(async () => ({ state: 'ready', message: '' })),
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

// A chat turn that the test ends by hand, to see what the frame does while one runs; or, where a
// test asks for it, the real turn.
const turn = vi.hoisted(() => ({ started: [] as string[], finish: [] as Array<() => void>, hosts: [] as unknown[], real: false }));
vi.mock('../chat/chat_turn', async (original) => {
  const real = await original<typeof import('../chat/chat_turn')>();
  return {
    ...real,
    apply_runner_event: vi.fn(real.apply_runner_event),
    send_chat_message: vi.fn((host: TurnHost, text: string) => {
      turn.started.push(text);
      turn.hosts.push(host);
      if (turn.real) return real.send_chat_message(host, text);
      return new Promise<void>((done) => turn.finish.push(done));
    }),
  };
});

const heartbeat = vi.hoisted(() => ({ starts: 0 }));
vi.mock('../behaviours/heartbeat', async (original) => {
  const real = await original<typeof import('../behaviours/heartbeat')>();
  return {
    ...real,
    start_heartbeat: vi.fn(() => {
      heartbeat.starts++;
      real.start_heartbeat();
    }),
  };
});

import { App } from './app';
import { sign_in, sign_out } from '../account/account_client';
import { queue_autonomous_goal } from '../agents/autonomous';
import { apply_runner_event, is_turn_running, stop_generation } from '../chat/chat_turn';
import { set_context_size } from '../chat/local_model';
import type { TurnHost } from '../chat/chat_turn';
import { KEY_WAIT_MS, wait_for_key } from './use_cloud_settings';
import { install_ipc, remove_ipc, type IpcCall } from '../test_support/fake_ipc';
import { add_root, remove_roots } from '../test_support/roots';

const USER = { id: 'u', email: 'ada@example.com', displayName: 'Ada' };

function seed_session() {
  localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'a', refreshToken: 'r' }));
  localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 3600000 }));
  localStorage.setItem('kivo_onboarding_complete', 'true');
  localStorage.setItem('kivo_permissions_checked', 'true');
}

// Ends the session and begins one again through the account's own calls, as the user menu and
// the sign-in screen do.
async function sign_out_now() {
  await act(async () => {
    await sign_out();
  });
}
async function sign_in_again() {
  vi.mocked(fetch).mockImplementationOnce(async () => Response.json({ accessToken: 'a2', refreshToken: 'r2', user: USER }));
  await act(async () => {
    expect((await sign_in(USER.email, 'secret')).error).toBeNull();
  });
}

let root: HTMLElement;
let logs: string[];

// Parts of the page load on first use: their imports finish before the clock moves.
async function settle(ms = 0) {
  await act(async () => {
    await vi.dynamicImportSettled();
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Native answers a test sets for itself, by command; every call is recorded.
type Answers = Record<string, (args: Record<string, unknown>) => unknown>;
let native_calls: IpcCall[];

async function mount(system_info: unknown = { ramGB: 32 }, answers: Answers = {}) {
  native_calls = install_ipc(
    {
      get_system_info: { value: system_info },
      background_peek_briefing: { value: [] },
      memory_read: { value: {} },
      conversations_list: { value: [] },
      ...answers,
    },
    { otherwise: () => null },
  ).calls;
  root = add_root();
  act(() => render(<App />, root));
  await settle();
}

// Waits, under the shared limit, for what the page does once a part it loads on first use is in.
async function until(check: () => void) {
  await act(async () => {
    await vi.waitFor(check, { timeout: 30_000 });
  });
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
  local.test_result = { ok: true, workingModel: 'gemma4:e4b' };
  local.tests = 0;
  turn.started = [];
  turn.finish = [];
  turn.hosts = [];
  turn.real = false;
  local.reply = new Promise(() => {});
  heartbeat.starts = 0;
  seed_session();
});

afterEach(() => {
  remove_roots();
  remove_ipc();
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

  it('tests again after a test that threw', async () => {
    local.test_result = new Error('fetch failed');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mount();
    await settle(2000);
    expect(local.tests).toBe(1);
    local.test_result = { ok: true, workingModel: 'gemma4:e4b' };
    await settle(300000 + 30000 + 2000);
    expect(local.tests).toBe(2);
    expect(logs).toContain('[Kivo] Model test: OK (gemma4:e4b)');
  });
});

const composer = () => root.querySelector('textarea') as HTMLTextAreaElement;
const type = (text: string) =>
  act(() => {
    composer().value = text;
    composer().dispatchEvent(new Event('input', { bubbles: true }));
  });
const enter = () => act(() => void composer().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
const click = (selector: string) => act(() => (root.querySelector(selector) as HTMLElement).click());
const click_text = (text: string) =>
  act(() => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!.click());

// An answer the test gives when it likes.
function held<T>() {
  let give!: (value: T) => void;
  const answer = new Promise<T>((ok) => (give = ok));
  return { answer, give };
}

describe('composer', () => {
  it('clears as the turn starts, keeps what is typed meanwhile, and ignores Enter until the turn ends', async () => {
    await mount();
    type('first question');
    enter();
    expect(composer().value).toBe('');
    expect(root.querySelector('button[aria-label="Stop generating"]')).not.toBeNull();
    await until(() => expect(turn.started).toEqual(['first question']));
    type('typed while it runs');
    enter();
    expect(turn.started).toEqual(['first question']);
    await act(async () => turn.finish[0]!());
    expect(composer().value).toBe('typed while it runs');
    enter();
    expect(turn.started).toEqual(['first question', 'typed while it runs']);
  });

  it('takes the words after a wake word into the composer and focuses it, without sending', async () => {
    const recognizers: Array<{ onresult: ((event: unknown) => void) | null }> = [];
    class Recognizer {
      onresult: ((event: unknown) => void) | null = null;
      constructor() {
        recognizers.push(this);
      }
      start() {}
      stop() {}
    }
    vi.stubGlobal('webkitSpeechRecognition', Recognizer);
    localStorage.setItem('kivo_voicewake_config', JSON.stringify({ enabled: true }));
    await mount();
    await until(() => expect(recognizers).toHaveLength(1));
    const hear = (transcript: string) =>
      act(() => recognizers[0]!.onresult!({ resultIndex: 0, results: [[{ transcript }]] }));
    hear('hey kivo open my notes');
    expect(composer().value).toBe('open my notes');
    expect(document.activeElement).toBe(composer());
    act(() => composer().blur());
    hear('kivo');
    expect(composer().value).toBe('open my notes');
    expect(document.activeElement).toBe(composer());
    expect(turn.started).toEqual([]);
  });
});

// The real turn, with the model server's answer held back until the test gives it: the composer is
// cleared once, as the text is sent, whatever the send waits for before the turn starts and
// however the turn ends.
describe('text typed while a send waits', () => {
  const waits = {
    'the key': { store: (key: Promise<string>) => key, until_start: (give: () => void) => act(async () => give()) },
    'the key, past the limit': { store: () => new Promise<string>(() => {}), until_start: () => settle(KEY_WAIT_MS) },
  } as const;
  type Wait = keyof typeof waits;

  beforeEach(() => void vi.spyOn(console, 'warn').mockImplementation(() => {}));
  // A turn still waiting for its answer ends here, so that none runs into the next test.
  afterEach(async () => {
    stop_generation();
    await until(() => expect(is_turn_running()).toBe(false));
  });

  it.each<{ wait: Wait; mode: 'ask' | 'loop'; ending: 'reply' | 'failure' | 'stop' | 'queued goal' }>([
    { wait: 'the key', mode: 'ask', ending: 'reply' },
    { wait: 'the key, past the limit', mode: 'ask', ending: 'reply' },
    { wait: 'the key', mode: 'ask', ending: 'failure' },
    { wait: 'the key', mode: 'ask', ending: 'stop' },
    { wait: 'the key', mode: 'loop', ending: 'queued goal' },
    { wait: 'the key, past the limit', mode: 'loop', ending: 'queued goal' },
  ])('$mode mode, waiting for $wait, ending in a $ending: the text typed meanwhile stays', async ({ wait, mode, ending }) => {
    turn.real = true;
    let answer!: { ok: (text: string) => void; fail: (error: Error) => void };
    local.reply = new Promise<string>((ok, fail) => (answer = { ok, fail }));
    const key = held<string>();
    await mount(undefined, { secret_get: () => waits[wait].store(key.answer), autonomous_queue_task: () => 'task-1' });
    if (mode === 'loop') click('button[title^="Loop mode"]');
    type('first question');
    enter();
    expect(composer().value).toBe('');
    type('a second thought');
    await waits[wait].until_start(() => key.give('sk-stored-key'));
    await until(() => expect(turn.started).toEqual(['first question']));
    if (mode === 'loop') {
      await until(() => expect(native_calls.filter((c) => c.cmd === 'autonomous_queue_task').map((c) => c.args.goal)).toEqual(['first question']));
    } else {
      await until(() => expect(root.querySelector('.message-user')?.textContent).toContain('first question'));
      expect(is_turn_running()).toBe(true);
      expect(composer().value).toBe('a second thought');
      if (ending === 'reply') answer.ok('Here is the answer.');
      else if (ending === 'failure') answer.fail(new Error('Ollama error: model failed to load'));
      else click('button[aria-label="Stop generating"]');
      await until(() => expect(is_turn_running()).toBe(false));
      await settle();
    }
    expect(composer().value).toBe('a second thought');
  });
});

describe('desktop start-up', () => {
  it('sizes the context window by the memory it reads', async () => {
    await mount({ ramGB: 8, ollamaPorts: [] });
    // Asked once the first screen has been painted.
    await until(() => expect(set_context_size).toHaveBeenCalledWith(2048));
    expect(logs).toContain('[Kivo] Context window: 2048 tokens (8GB RAM)');
  });

  it('restarts the session work on a new sign-in but starts the runner once', async () => {
    await mount();
    const started = () => heartbeat.starts;
    await until(() => expect(started()).toBe(1));
    await sign_out_now();
    await settle();
    expect(root.textContent).toContain('Welcome back');
    expect(logs).toContain('[Kivo Autonomous] Session stopped');
    await sign_in_again();
    await settle();
    expect(root.querySelector('.user-name')?.textContent).toBe('Ada');
    await until(() => expect(started()).toBe(2));
    expect(runner.started).toBe(1);
  });
});

describe('the hosted key', () => {
  const settings = (n: number) => (turn.hosts[n] as TurnHost).settings();

  it('a turn sent before the stored key is read waits for it and then uses it', async () => {
    const key = held<string>();
    await mount(undefined, { secret_get: () => key.answer });
    type('first question');
    enter();
    expect(composer().value).toBe('');
    expect(turn.started).toEqual([]);
    await act(async () => key.give('sk-stored-key'));
    await settle();
    expect(turn.started).toEqual(['first question']);
    expect(settings(0).cloud.apiKey).toBe('sk-stored-key');
    expect(settings(0).key_pending).toBe(false);
  });

  it('a store that never answers holds the send no longer than the limit, and the turn knows the key is still unknown', async () => {
    await mount(undefined, { secret_get: () => new Promise(() => {}) });
    type('first question');
    enter();
    await settle(KEY_WAIT_MS - 1);
    expect(turn.started).toEqual([]);
    await settle(1);
    expect(turn.started).toEqual(['first question']);
    expect(settings(0).key_pending).toBe(true);
  });

  it.each([
    { typed: null, composer: 'first question' },
    { typed: 'a second thought', composer: 'first question\n\na second thought' },
    { typed: ' \n', composer: 'first question' },
  ])('Stop while the turn waits for the key ends it, and the composer holds $composer', async ({ typed, composer: shown }) => {
    const key = held<string>();
    await mount(undefined, { secret_get: () => key.answer });
    type('first question');
    enter();
    if (typed) type(typed);
    click('button[aria-label="Stop generating"]');
    await settle();
    expect(root.querySelector('button[aria-label="Stop generating"]')).toBeNull();
    expect(composer().value).toBe(shown);
    await act(async () => key.give('sk-stored-key'));
    await settle();
    expect(turn.started).toEqual([]);
  });
});

it('follows the runner while the page stands, and stops listening when it goes', async () => {
  await mount(undefined, { autonomous_queue_task: () => 'task-1' });
  vi.mocked(apply_runner_event).mockClear();
  await act(async () => void (await queue_autonomous_goal('tidy the downloads')));
  await until(() => expect(apply_runner_event).toHaveBeenCalledTimes(1));
  remove_roots();
  await queue_autonomous_goal('tidy the desktop');
  await settle();
  expect(apply_runner_event).toHaveBeenCalledTimes(1);
});

it('the Loop control switches between loop and ask', async () => {
  await mount();
  const loop = () => root.querySelector('button[title^="Loop mode"]') as HTMLElement;
  const pressed = () => root.querySelector('.seg[aria-pressed="true"]')?.textContent?.trim();
  await act(async () => loop().click());
  expect(pressed()).toBe('Loop');
  await act(async () => loop().click());
  expect(pressed()).toBe('Ask');
});

describe('waiting for the key', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: 'a key that comes in time', answer_at: 4999, stop_at: null, outcome: 'ready' },
    { name: 'a store that never answers', answer_at: null, stop_at: null, outcome: 'late' },
    { name: 'a key that comes too late', answer_at: 5001, stop_at: null, outcome: 'late' },
    { name: 'Stop during the wait', answer_at: null, stop_at: 100, outcome: 'stopped' },
  ])('$name: $outcome', async ({ answer_at, stop_at, outcome }) => {
    vi.useFakeTimers();
    const stop = new AbortController();
    const load = new Promise<void>((resolve) => {
      if (answer_at !== null) setTimeout(resolve, answer_at);
    });
    if (stop_at !== null) setTimeout(() => stop.abort(), stop_at);
    let seen: string | null = null;
    void wait_for_key(load, KEY_WAIT_MS, stop.signal).then((o) => (seen = o));
    await vi.advanceTimersByTimeAsync(KEY_WAIT_MS - 1);
    const early = seen;
    await vi.advanceTimersByTimeAsync(10);
    expect(seen).toBe(outcome);
    // Only a key in time or Stop ends the wait before the limit.
    expect(early).toBe(outcome === 'late' ? null : outcome);
  });
});

describe('sign-out', () => {
  it("clears the draft, the mode, the open canvas and the list, so the next account starts clean", async () => {
    await mount(undefined, { conversations_list: () => [{ id: 'c1', title: 'Private plans', createdAt: '2026-03-01T08:00:00Z' }], conversations_get: () => ({ id: 'c1', title: 'Private plans', messages: '[]' }) });
    await settle();
    expect(root.querySelector('.conv-title')?.textContent).toBe('Private plans');
    type('half-written secret');
    click('button[title="Step-by-step reasoning — more thorough"]');
    click('button[aria-label="Show canvas"]');
    expect(root.querySelector('button[aria-label="Hide canvas"]')).not.toBeNull();

    click('button[title="Sign out"]');
    await settle();
    expect(root.textContent).toContain('Welcome back');
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();

    seed_session();
    await sign_in_again();
    await settle();
    await settle();
    expect(composer().value).toBe('');
    expect(root.querySelector('button[aria-label="Show canvas"]')).not.toBeNull();
    expect(root.querySelector('button[aria-pressed="true"]')?.textContent).toBe('Ask');
    expect(root.querySelector('.conv-title')?.textContent).toBe('Private plans'); // loaded again, once
    expect(root.querySelectorAll('.conv-title')).toHaveLength(1);
  });
});

describe('conversation list', () => {
  const titles = () => [...root.querySelectorAll('.conv-title')].map((b) => b.textContent);

  it('keeps a conversation created while the list loads', async () => {
    const list = held<unknown>();
    await mount(undefined, { conversations_list: () => list.answer, conversations_get: ({ id }) => ({ id, title: 'Stored one', messages: '[]' }) });
    click_text('New conversation');
    expect(titles()).toEqual(['New conversation']);
    const created = root.querySelector('.conv-active .conv-title');
    await act(async () => list.give([{ id: 's1', title: 'Stored one', createdAt: '2026-03-01T08:00:00Z' }]));
    await settle();
    expect(titles()).toEqual(['New conversation', 'Stored one']);
    expect(root.querySelector('.conv-active .conv-title')).toBe(created);
  });

  it('does not bring back a conversation deleted while its turn runs', async () => {
    await mount();
    click_text('New conversation');
    type('a question');
    enter();
    const host = turn.hosts[0] as TurnHost;
    const conversation = host.conversation()!;
    click('button[aria-label="Delete New conversation"]');
    await settle();
    expect(titles()).toEqual([]);
    const answered = { ...conversation, title: 'a question', messages: [{ id: 'm', role: 'assistant' as const, content: 'done', timestamp: new Date() }] };
    act(() => host.show(answered));
    await act(async () => host.save(answered));
    await act(async () => turn.finish[0]!());
    await settle();
    expect(titles()).toEqual([]);
    const for_it = native_calls.filter((c) => c.args.id === conversation.id).map((c) => c.cmd);
    expect(for_it).toEqual(['conversations_save', 'conversations_delete']);
  });

  it("says when the fallback save finds this browser's storage full, until a save succeeds", async () => {
    await mount(undefined, { conversations_save: () => Promise.reject('Save error: database is locked') });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const full = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    click_text('New conversation');
    await settle();
    expect(root.querySelector('.conv-section [role="alert"]')?.textContent).toBe("Could not save this conversation: this browser's storage is full.");
    full.mockRestore();
    type('a question');
    enter();
    const host = turn.hosts[0] as TurnHost;
    await act(async () => host.save(host.conversation()!));
    expect(root.querySelector('.conv-section [role="alert"]')).toBeNull();
  });
});
