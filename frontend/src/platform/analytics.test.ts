import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import {
  LiveCounter,
  live_count_target,
  live_counter_step,
  scroll_percent,
  scroll_report,
  session_id,
  track_event,
  track_page,
  SESSION_ID_KEY,
} from './analytics';
import { add_root, remove_roots } from '../test_support/roots';

afterEach(() => {
  remove_roots();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  sessionStorage.clear();
  document.body.innerHTML = '';
});

describe('scroll depth', () => {
  // Reports while a reader scrolls a page 10000 px high in an 800 px window, one percent at a time.
  function reports_while_scrolling(to_percent: number): number[] {
    const sent: number[] = [];
    let last = 0;
    for (let percent = 0; percent <= to_percent; percent++) {
      const y = (percent / 100) * (10000 - 800);
      const report = scroll_report(last, scroll_percent(y, 10000, 800));
      if (report !== null) {
        last = report;
        sent.push(report);
      }
    }
    return sent;
  }

  it.each([
    { to: 24, sent: [] },
    { to: 25, sent: [25] },
    { to: 49, sent: [25] },
    { to: 50, sent: [25, 50] },
    { to: 100, sent: [25, 50, 75, 100] },
  ])('scrolling to $to % reports $sent', ({ to, sent }) => {
    expect(reports_while_scrolling(to)).toEqual(sent);
  });

  it('reports only a step of more than 24 points after the last report', () => {
    expect(scroll_report(25, 49)).toBeNull();
    expect(scroll_report(25, 50)).toBe(50);
    // A jump straight to the bottom is one report.
    expect(scroll_report(0, 100)).toBe(100);
  });

  it('rounds to whole percent, and answers 0 for a page that cannot scroll', () => {
    expect(scroll_percent(123, 1100, 100)).toBe(12);
    expect(scroll_percent(125, 1100, 100)).toBe(13);
    expect(scroll_percent(0, 800, 800)).toBe(0);
    expect(scroll_percent(0, 600, 800)).toBe(0);
  });
});

describe('session id', () => {
  it('is made once per tab from base-36 digits and the time, then kept', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
    const first = session_id();
    expect(first).toMatch(/^[0-9a-z]+$/);
    expect(first.endsWith((1767225600000).toString(36))).toBe(true);
    expect(first.length).toBeGreaterThan((1767225600000).toString(36).length);
    expect(sessionStorage.getItem(SESSION_ID_KEY)).toBe(first);
    expect(session_id()).toBe(first);
  });

  it('starts a new one in a new tab (empty session storage)', () => {
    const first = session_id();
    sessionStorage.clear();
    expect(session_id()).not.toBe(first);
  });

  it('is the empty text without session storage', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(session_id()).toBe('');
  });
});

describe('sending', () => {
  it('sends the event as a beacon with the page, referrer and visit', () => {
    const beacon = vi.fn(() => true);
    vi.stubGlobal('navigator', { ...navigator, sendBeacon: beacon });
    sessionStorage.setItem(SESSION_ID_KEY, 'visit1');
    track_event('cta_click', { button: 'download', section: 'comparison_nav' });
    expect(beacon).toHaveBeenCalledTimes(1);
    const [url, body] = beacon.mock.calls[0] as unknown as [string, string];
    expect(url).toBe('https://api.kivo.invalid/api/analytics/event');
    expect(JSON.parse(body)).toEqual({
      event: 'cta_click',
      page: location.pathname,
      referrer: document.referrer,
      sessionId: 'visit1',
      metadata: { button: 'download', section: 'comparison_nav' },
    });
  });

  it('posts with keep-alive where there are no beacons, and swallows the failure', async () => {
    vi.stubGlobal('navigator', { ...navigator, sendBeacon: undefined });
    const fetch_mock = vi.fn(() => Promise.reject(new TypeError('offline')));
    vi.stubGlobal('fetch', fetch_mock);
    track_event('page_view');
    expect(fetch_mock).toHaveBeenCalledTimes(1);
    const [url, init] = fetch_mock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://api.kivo.invalid/api/analytics/event');
    expect(init).toMatchObject({ method: 'POST', keepalive: true, headers: { 'Content-Type': 'application/json' } });
    // A page view carries no metadata at all.
    expect(JSON.parse(init.body as string)).not.toHaveProperty('metadata');
    await Promise.resolve();
  });

  it('track_page sends the view once and scroll depths while scrolling, until the page closes', () => {
    const events: Array<{ event: string; metadata?: { percent: number } }> = [];
    vi.stubGlobal('navigator', { ...navigator, sendBeacon: (_url: string, body: string) => (events.push(JSON.parse(body)), true) });
    Object.defineProperty(document.documentElement, 'scrollHeight', { configurable: true, value: 2800 });
    vi.stubGlobal('innerHeight', 800);
    const root = add_root();
    function Page() {
      track_page();
      return null;
    }
    act(() => render(h(Page, null), root));
    const scroll_to = (y: number) => {
      vi.stubGlobal('scrollY', y);
      window.dispatchEvent(new Event('scroll'));
    };
    scroll_to(400); // 20 %
    scroll_to(600); // 30 %
    scroll_to(900); // 45 %
    scroll_to(1100); // 55 %
    act(() => render(null, root));
    scroll_to(2000);
    expect(events.map((e) => [e.event, e.metadata?.percent])).toEqual([
      ['page_view', undefined],
      ['scroll_depth', 30],
      ['scroll_depth', 55],
    ]);
  });
});

describe('live counter', () => {
  function walk(from: number, target: number): number[] {
    const steps: number[] = [];
    let shown = from;
    while (shown !== target && steps.length < 1000) {
      shown = live_counter_step(shown, target);
      steps.push(shown);
    }
    return steps;
  }

  it('grows from 0 to 1000 by 34 at first and stops exactly there', () => {
    const steps = walk(0, 1000);
    expect(steps.slice(0, 3)).toEqual([34, 67, 99]);
    expect(steps.at(-1)).toBe(1000);
    expect(steps.every((value) => value <= 1000)).toBe(true);
  });

  it.each([
    { shown: 995, target: 1000, next: 996 },
    { shown: 1000, target: 1000, next: 1000 },
    { shown: 1000, target: 940, next: 998 },
    { shown: 2, target: 0, next: 1 },
  ])('steps from $shown towards $target to $next', ({ shown, target, next }) => {
    expect(live_counter_step(shown, target)).toBe(next);
  });

  it('takes totalAllTime, else total, else 0', () => {
    expect(live_count_target({ totalAllTime: 1234, total: 56 })).toBe(1234);
    expect(live_count_target({ total: 56 })).toBe(56);
    expect(live_count_target({ totalAllTime: 0, total: 56 })).toBe(56);
    expect(live_count_target({ totalAllTime: '900' })).toBe(0);
    expect(live_count_target(null)).toBe(0);
  });

  describe('on a page', () => {
    beforeEach(() => vi.useFakeTimers());

    async function mount(answers: Array<() => Promise<Response>>, counters = 1) {
      const fetch_mock = vi.fn(() => (answers.shift() ?? (() => Promise.reject(new TypeError('offline'))))());
      vi.stubGlobal('fetch', fetch_mock);
      const root = add_root();
      const counter = h(LiveCounter, { label: 'registrerade Kivo-användare' });
      await act(async () => render(counters === 1 ? counter : h('div', null, ...Array.from({ length: counters }, () => counter)), root));
      return { root, fetch_mock };
    }
    const json = (value: unknown) => () => Promise.resolve(new Response(JSON.stringify(value), { status: 200 }));

    it('stays hidden at 0, then counts up to the target with its label', async () => {
      const { root, fetch_mock } = await mount([json({ totalAllTime: 60 })]);
      expect(fetch_mock).toHaveBeenCalledWith('https://api.kivo.invalid/api/analytics/geo-summary');
      expect(root.innerHTML).toBe('');
      await vi.advanceTimersByTimeAsync(200);
      const part_way = Number(root.querySelector('.live-counter-number')?.textContent);
      expect(part_way).toBeGreaterThan(0);
      expect(part_way).toBeLessThan(60);
      await vi.advanceTimersByTimeAsync(5000);
      expect(root.textContent).toBe('60 registrerade Kivo-användare');
    });

    it('asks again every minute and keeps the last target when a request fails', async () => {
      const { root, fetch_mock } = await mount([json({ total: 30 }), () => Promise.resolve(new Response('', { status: 503 })), json({ total: 45 })]);
      await vi.advanceTimersByTimeAsync(59_000);
      expect(fetch_mock).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(fetch_mock).toHaveBeenCalledTimes(2);
      expect(root.querySelector('.live-counter-number')?.textContent).toBe('30');
      await vi.advanceTimersByTimeAsync(60_000);
      expect(fetch_mock).toHaveBeenCalledTimes(3);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(root.querySelector('.live-counter-number')?.textContent).toBe('45');
    });

    it('shows one figure in every counter of the page, from one request', async () => {
      const { root, fetch_mock } = await mount([json({ total: 300 }), json({ total: 450 })], 2);
      const figures = () => [...root.querySelectorAll('.live-counter-number')].map((n) => n.textContent);
      for (let step = 0; step < 150; step++) {
        await vi.advanceTimersByTimeAsync(40);
        const [first, second] = figures();
        expect(second).toBe(first);
      }
      expect(figures()).toEqual(['300', '300']);
      expect(fetch_mock).toHaveBeenCalledTimes(1);
    });
  });
});
