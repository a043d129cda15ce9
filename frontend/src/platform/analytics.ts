// The site analytics: the public pages report their views, scroll depth and button clicks to the
// maker's API service, and show a live count of users. Sending never fails a page and is never
// retried or queued: an event that cannot go out is lost.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { service_url } from './service';
import { shown_count } from './shown_numbers';
import './analytics.css';

export type AnalyticsEventName = 'page_view' | 'scroll_depth' | 'cta_click' | 'download_click';

export interface AnalyticsEvent {
  event: AnalyticsEventName;
  page: string;
  referrer: string;
  sessionId: string;
  metadata?: Record<string, unknown>;
}

// The visit's identifier lives in session storage: one per tab, kept across its pages.
export const SESSION_ID_KEY = 'kivo_sid';

export function session_id(): string {
  try {
    const stored = sessionStorage.getItem(SESSION_ID_KEY);
    if (stored) return stored;
    const made = Math.random().toString(36).slice(2) + Date.now().toString(36);
    sessionStorage.setItem(SESSION_ID_KEY, made);
    return made;
  } catch {
    return '';
  }
}

export function track_event(event: AnalyticsEventName, metadata?: Record<string, unknown>): void {
  const record: AnalyticsEvent = {
    event,
    page: location.pathname,
    referrer: document.referrer,
    sessionId: session_id(),
  };
  if (metadata) record.metadata = metadata;
  const body = JSON.stringify(record);
  const url = service_url('/api/analytics/event');
  try {
    if (typeof navigator.sendBeacon === 'function') {
      navigator.sendBeacon(url, body);
      return;
    }
    fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, keepalive: true }).catch(() => {});
  } catch {
    // analytics never disturbs the page
  }
}

export function track_cta(button: string, section: string): void {
  track_event('cta_click', { button, section });
}

export function track_download(platform: string): void {
  track_event('download_click', { platform });
}

// How far down the page the reader is, in whole percent. A page that cannot scroll reports 0
// rather than dividing by nothing.
export function scroll_percent(scroll_y: number, document_height: number, window_height: number): number {
  const range = document_height - window_height;
  if (range <= 0) return 0;
  return Math.round((scroll_y / range) * 100);
}

// The depth to report for `percent` after `last` was reported, or null: only steps of more than
// 24 points go out, so a page reports at most four or five times.
export function scroll_report(last: number, percent: number): number | null {
  return percent - last > 24 ? percent : null;
}

// A hook: called once in a page's component, it reports the view when the page opens and the
// scroll depth while the reader scrolls.
export function track_page(): void {
  useEffect(() => {
    track_event('page_view');
    let last = 0;
    const on_scroll = () => {
      const root = document.documentElement;
      const report = scroll_report(last, scroll_percent(window.scrollY, root.scrollHeight, window.innerHeight));
      if (report === null) return;
      last = report;
      track_event('scroll_depth', { percent: report });
    };
    window.addEventListener('scroll', on_scroll, { passive: true });
    return () => window.removeEventListener('scroll', on_scroll);
  }, []);
}

export const LIVE_COUNT_REFRESH_MS = 60_000;
export const LIVE_COUNT_STEP_MS = 40;
export const LIVE_COUNTER_LABEL = 'living with Kivo';

// One 40 ms step of the shown number towards the target: a thirtieth of the distance, at least
// one, never past the target.
export function live_counter_step(shown: number, target: number): number {
  const distance = target - shown;
  if (distance === 0) return shown;
  const step = Math.max(1, Math.ceil(Math.abs(distance) / 30));
  return distance > 0 ? Math.min(target, shown + step) : Math.max(target, shown - step);
}

// The count a geo summary answers: all-time users, else the current total, else 0; each a whole
// number the counter can show.
export function live_count_target(summary: unknown): number {
  if (summary === null || typeof summary !== 'object') return 0;
  const { totalAllTime, total } = summary as { totalAllTime?: unknown; total?: unknown };
  return shown_count(totalAllTime) || shown_count(total);
}

async function fetch_live_count(): Promise<number | null> {
  try {
    const response = await fetch(service_url('/api/analytics/geo-summary'));
    if (!response.ok) return null;
    return live_count_target(await response.json());
  } catch {
    return null;
  }
}

// The number the live counters show. A page holds one count however many counters it draws, so
// they never show different figures: the first counter starts asking (at once and every
// minute) and walking towards each answer in small steps; the last one to go stops it. A failed
// request keeps the last target.
const live_count = {
  shown: 0,
  target: 0,
  listeners: new Set<(shown: number) => void>(),
  stop: null as null | (() => void),
};

function start_live_count(): () => void {
  let running = true;
  let step_timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    step_timer = undefined;
    if (!running || live_count.shown === live_count.target) return;
    live_count.shown = live_counter_step(live_count.shown, live_count.target);
    for (const listener of live_count.listeners) listener(live_count.shown);
    step_timer = setTimeout(step, LIVE_COUNT_STEP_MS);
  };
  const refresh = () =>
    void fetch_live_count().then((count) => {
      if (!running || count === null) return;
      live_count.target = count;
      if (step_timer === undefined) step_timer = setTimeout(step, LIVE_COUNT_STEP_MS);
    });
  refresh();
  const refresh_timer = setInterval(refresh, LIVE_COUNT_REFRESH_MS);
  return () => {
    running = false;
    clearInterval(refresh_timer);
    clearTimeout(step_timer);
    live_count.shown = 0;
    live_count.target = 0;
  };
}

export function use_live_count(): number {
  const [shown, set_shown] = useState(live_count.shown);
  useEffect(() => {
    live_count.listeners.add(set_shown);
    if (live_count.listeners.size === 1) live_count.stop = start_live_count();
    set_shown(live_count.shown);
    return () => {
      live_count.listeners.delete(set_shown);
      if (live_count.listeners.size === 0) {
        live_count.stop?.();
        live_count.stop = null;
      }
    };
  }, []);
  return shown;
}

export interface LiveCounterProps {
  label?: string;
}

// The live user counter: hidden while the count is 0 (also when the service cannot be reached).
export function LiveCounter({ label = LIVE_COUNTER_LABEL }: LiveCounterProps) {
  const count = use_live_count();
  if (count === 0) return null;
  return h(
    'p',
    { class: 'live-counter' },
    h('span', { class: 'live-counter-dot', 'aria-hidden': 'true' }),
    h('span', { class: 'live-counter-number' }, count.toLocaleString()),
    ` ${label}`,
  );
}
