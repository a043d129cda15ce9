import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { FetchFake } from '../chat/fetch_fake';
import { install_ipc, not_found, remove_ipc, type IpcCall } from '../test_support/fake_ipc';
import { add_root, remove_roots } from '../test_support/roots';

// Every case starts from a freshly loaded page: its own instance of the module.
let observer: typeof import('./observer');

// The native side: answers or rejection texts per command, the calls, and the event handlers
// the page subscribed, so a test can send the observer's events.
let answers: Record<string, unknown>;
let failures: Record<string, string>;
let calls: IpcCall[];
let handlers: Map<string, (payload: unknown) => void>;
let fetches: FetchFake;
let logs: string[];
let warnings: string[];
let root: HTMLElement;

function install_bridge() {
  ({ calls, listeners: handlers } = install_ipc(
    {},
    {
      otherwise: (cmd) => {
        if (cmd in failures) throw failures[cmd];
        if (cmd in answers) return answers[cmd];
        return not_found(cmd);
      },
    },
  ));
}

const emit = async (event: string, payload: unknown) => {
  handlers.get(event)!(payload);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
};
const described = () => fetches.sent('/api/chat').length;
const settle = async (ms = 0) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-02T10:00:00'));
  answers = { observer_store: null, observer_recent: [] };
  failures = {};
  install_bridge();
  fetches = new FetchFake().on('/api/chat', { body: JSON.stringify({ message: { content: 'Editing the Q3 budget in a spreadsheet' } }) });
  vi.stubGlobal('fetch', fetches.fetch);
  logs = [];
  warnings = [];
  vi.spyOn(console, 'log').mockImplementation((...parts: unknown[]) => void logs.push(parts.map(String).join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...parts: unknown[]) => void warnings.push(parts.map(String).join(' ')));
  vi.resetModules();
  observer = await import('./observer');
  root = add_root();
});

afterEach(() => {
  remove_roots();
  remove_ipc();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const GLANCE = { image: 'aGVsbG8=', app: 'Numbers', url: null, idle_seconds: 3.6, resolution: '640x400', timestamp: 1 };

describe('observer start', () => {
  it('subscribes once per page life, takes the stored observations and starts the observer when left on', async () => {
    localStorage.setItem('kivo_observer_enabled', 'true');
    answers.observer_recent = [{ timestamp: 5, app: 'Mail', summary: 'Reading mail', resolution: '640x400' }, 'garbage'];
    answers.observer_start = null;
    await observer.start_observer();
    await observer.start_observer();
    expect([...handlers.keys()]).toEqual(['observer://glance', 'observer://app-switch', 'observer://idle', 'observer://suggestion']);
    expect(calls.map((c) => c.cmd)).toEqual(['observer_recent', 'observer_start']);
    expect(calls[0]!.args).toEqual({ limit: 10 });
    expect(observer.recent_observations().map((o) => o.summary)).toEqual(['Reading mail']);
    expect(logs).toContain('[Kivo Observer] Initialized, listening for events');
  });

  it('goes on when every observer command is refused, as on this desktop', async () => {
    localStorage.setItem('kivo_observer_enabled', 'true');
    delete answers.observer_recent;
    await observer.start_observer();
    expect(observer.recent_observations()).toEqual([]);
    expect(logs).toContain('[Kivo Observer] Initialized, listening for events');
  });
});

describe('glances', () => {
  it('describes one glance in 20 s, and the next at once after an app switch', async () => {
    await observer.start_observer();
    const seen: string[] = [];
    observer.on_observation((o) => seen.push(o.summary));
    await emit('observer://glance', GLANCE);
    vi.setSystemTime(Date.now() + 10000);
    await emit('observer://glance', { ...GLANCE, app: 'Mail' });
    expect(described()).toBe(1);
    const request = JSON.parse(fetches.sent('/api/chat')[0]!.body);
    expect(request.messages[1]).toEqual({ role: 'user', content: 'App: Numbers, idle: 4s', images: ['aGVsbG8='] });
    expect(request.messages[0].content).toBe(observer.GLANCE_PROMPT);

    await emit('observer://app-switch', { from: 'Numbers', to: 'Mail' });
    expect(logs).toContain('[Kivo Observer] App switch: Numbers → Mail');
    fetches.on('/api/chat', { body: JSON.stringify({ message: { content: 'Writing a reply to Ana in Mail' } }) });
    await emit('observer://glance', { ...GLANCE, app: 'Mail' });
    expect(described()).toBe(2);
    expect(seen).toEqual(['Editing the Q3 budget in a spreadsheet', 'Writing a reply to Ana in Mail']);
    expect(observer.recent_observations()[0]).toMatchObject({ app: 'Mail', summary: 'Writing a reply to Ana in Mail', resolution: '640x400' });
    expect(JSON.parse(localStorage.getItem('kivo_observations')!)).toHaveLength(2);
    expect(calls.filter((c) => c.cmd === 'observer_store')[0]!.args).toEqual({
      app: 'Numbers',
      url: null,
      summary: 'Editing the Q3 budget in a spreadsheet',
      resolution: '640x400',
      tags: null,
    });
  });

  it.each([
    ['"same"', { body: JSON.stringify({ message: { content: '"Same."' } }) }],
    ['an empty answer', { body: JSON.stringify({ message: { content: '  ' } }) }],
    ['a server error', { status: 500, body: 'boom' }],
    ['no server', { error: new TypeError('Failed to fetch') }],
  ])('records nothing for %s', async (_name, reply) => {
    await observer.start_observer();
    fetches.on('/api/chat', reply);
    await emit('observer://glance', GLANCE);
    expect(described()).toBe(1);
    expect(observer.recent_observations()).toEqual([]);
  });

  it('adds no observation for a repeated description, and none while the store is refused', async () => {
    await observer.start_observer();
    await emit('observer://glance', GLANCE);
    vi.setSystemTime(Date.now() + 21000);
    await emit('observer://glance', GLANCE);
    expect(described()).toBe(2);
    expect(observer.recent_observations()).toHaveLength(1);

    fetches.on('/api/chat', { body: JSON.stringify({ message: { content: 'Something new' } }) });
    failures.observer_store = 'Command observer_store not found';
    vi.setSystemTime(Date.now() + 21000);
    await emit('observer://glance', GLANCE);
    expect(observer.recent_observations()).toHaveLength(1);
    expect(warnings).toContain('[Kivo Observer] Analysis failed: Command observer_store not found');
  });

  it('takes events with missing fields without failing', async () => {
    await observer.start_observer();
    await emit('observer://glance', { app: 'Numbers' });
    await emit('observer://glance', null);
    await emit('observer://app-switch', null);
    await emit('observer://idle', { seconds: 'x' });
    await emit('observer://suggestion', {});
    expect(described()).toBe(0);
    expect(logs).toContain('[Kivo Observer] User idle 0s in ');
  });
});

describe('suggestion toasts', () => {
  it('shows suggestions until three of them have been closed', async () => {
    await observer.start_observer();
    observer.on_observer_suggestion((s) => observer.show_toast(s, 'suggestion'));
    act(() => render(<observer.ToastArea />, root));
    const texts = () => [...root.querySelectorAll('.toast:not(.toast-leaving) .toast-text')].map((t) => t.textContent);

    await emit('observer://suggestion', { trigger: 'idle', suggestion: 'Take a break?' });
    expect(texts()).toEqual(['Kivo: Take a break?']);
    expect(logs).toContain('[Kivo Observer] Suggestion (idle): Take a break?');
    await settle(8000); // closes by itself
    await settle(300);
    expect(root.querySelectorAll('.toast')).toHaveLength(0);

    await emit('observer://suggestion', { trigger: 't', suggestion: 'Two' });
    await emit('observer://suggestion', { trigger: 't', suggestion: 'Three' });
    act(() => {
      for (const button of root.querySelectorAll<HTMLButtonElement>('.toast-close')) button.click();
    });
    await settle(8300); // the closed ones do not count again when their time runs out
    observer.show_toast('likes short answers', 'preference');
    await emit('observer://suggestion', { trigger: 't', suggestion: 'Four' });
    expect(texts()).toEqual(['Learned: likes short answers']);
  });

  it('keeps the five newest toasts', async () => {
    act(() => render(<observer.ToastArea />, root));
    act(() => {
      for (let i = 1; i <= 7; i++) observer.show_toast(`fact ${i}`);
    });
    expect([...root.querySelectorAll('.toast-text')].map((t) => t.textContent)).toEqual(['Learned: fact 3', 'Learned: fact 4', 'Learned: fact 5', 'Learned: fact 6', 'Learned: fact 7']);
  });
});

describe('header control', () => {
  const button = () => root.querySelector<HTMLButtonElement>('.observer > button')!;

  it('shows what the status answers, pauses and sets the frequency', async () => {
    answers.observer_status = { enabled: true, battery_saver: false, glance_interval_secs: 30 };
    answers.observer_stop = null;
    answers.observer_configure = null;
    act(() => render(<observer.ObserverControl />, root));
    await settle();
    expect(button().title).toBe('Kivo is observing');
    act(() => button().click());
    expect(root.querySelector('.observer-state')!.textContent).toBe('Observing');
    expect(root.textContent).toContain('Glancing every 30s | 0 observations this session');
    expect(root.textContent).toContain('Waiting for first observation...');

    const slider = root.querySelector<HTMLInputElement>('input[type=range]')!;
    act(() => {
      slider.value = '60';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle();
    expect(calls.find((c) => c.cmd === 'observer_configure')!.args).toEqual({ interval: 60, enabled: null });

    answers.observer_status = { enabled: false };
    act(() => [...root.querySelectorAll('button')].find((b) => b.textContent === 'Pause')!.click());
    await settle();
    expect(localStorage.getItem('kivo_observer_enabled')).toBe('false');
    expect(button().title).toBe('Observer paused');
  });

  it('changes nothing when the observer commands are refused', async () => {
    act(() => render(<observer.ObserverControl />, root));
    await settle(5000);
    expect(calls.filter((c) => c.cmd === 'observer_status')).toHaveLength(2);
    act(() => button().click());
    expect(root.querySelector('.observer-state')!.textContent).toBe('Paused');
    act(() => [...root.querySelectorAll('button')].find((b) => b.textContent === 'Start')!.click());
    await settle();
    expect(calls.map((c) => c.cmd)).toContain('observer_start');
    expect(localStorage.getItem('kivo_observer_enabled')).toBeNull();
    expect(button().title).toBe('Observer paused');
  });
});
