import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { add_root, remove_roots } from '../test_support/roots';

const session = vi.hoisted(() => ({ next: [] as Array<() => Promise<string | null>>, checks: 0 }));
const service = vi.hoisted(() => ({ asked: [] as string[], unread: 3 }));
// The page's paint, released by the test that holds it; otherwise already past.
const paint = vi.hoisted(() => ({ held: null as Promise<void> | null }));

vi.mock('../account/account_client', () => ({
  get_valid_session: () => {
    session.checks += 1;
    return (session.next.shift() ?? (() => Promise.resolve('token')))();
  },
}));
vi.mock('../platform/after_paint', () => ({
  after_paint: () => paint.held ?? Promise.resolve(),
}));
vi.mock('../dating/dating_client', () => ({
  get_unread_notifications: (token: string) => {
    service.asked.push(token);
    return Promise.resolve({ ok: true, status: 200, body: { unreadCount: service.unread } });
  },
}));

const { use_dating_badge } = await import('./use_dating_badge');
const { DATING_POLL_MS } = await import('./frame_logic');

let root: HTMLElement;
let shown = -1;
function Probe() {
  shown = use_dating_badge(true);
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  root = add_root();
});

afterEach(() => {
  remove_roots();
  vi.useRealTimers();
  session.next = [];
  session.checks = 0;
  service.asked = [];
  paint.held = null;
});

it('asks nothing before the page has painted', async () => {
  let painted = () => {};
  paint.held = new Promise<void>((resolve) => (painted = resolve));
  await act(async () => {
    render(<Probe />, root);
    await vi.advanceTimersByTimeAsync(0);
  });
  // Not even the session is looked at: the poll has not begun.
  expect(session.checks).toBe(0);
  await act(async () => {
    painted();
    await vi.advanceTimersByTimeAsync(0);
    await vi.dynamicImportSettled();
  });
  expect(service.asked).toEqual(['token']);
  expect(shown).toBe(3);
});

it('asks at once and then every minute, and a session check that fails does not end the polling', async () => {
  session.next = [() => Promise.reject(new Error('storage unavailable'))];
  await act(async () => {
    render(<Probe />, root);
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(service.asked).toEqual([]);
  expect(shown).toBe(0);

  await act(async () => {
    await vi.advanceTimersByTimeAsync(DATING_POLL_MS);
  });
  expect(service.asked).toEqual(['token']);
  expect(shown).toBe(3);

  service.unread = 0;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(DATING_POLL_MS);
  });
  expect(service.asked).toHaveLength(2);
  expect(shown).toBe(0);
});
