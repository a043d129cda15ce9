// Heartbeat checks and proactive alerts. Two timers of the signed-in desktop page: the heartbeat
// runs five periodic checks and keeps their results for the dream cycles; the proactive monitor
// looks for situations that need the user every minute and raises a system notification too.
import { calendar_today, idle_seconds, imessage_read, notify, system_battery, weather } from '../platform/commands';
import { api_path, id, other_side_status, type DatingMatch } from '../platform/api_path';
import { service_fetch, stored_access_token } from '../platform/service';
import { shown_percent } from '../platform/shown_numbers';
import { read_array, read_json, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { generate_local, reachable_local_port } from '../chat/local_model';
import { model_for_role } from '../chat/model_tiers';
import { battery_report } from '../tools/tool_registry';
import { recent_observations } from './observer';

export const HEARTBEAT_INTERVAL_MS = 900000;
export const HEARTBEAT_FIRST_TICK_MS = 30000;
export const PROACTIVE_INTERVAL_MS = 60000;
export const PROACTIVE_FIRST_ROUND_MS = 30000;
export const PROACTIVE_REPEAT_MS = 600000;
const MAX_RESULTS = 100;
// The briefing's wanted port: the small models' own server when one runs there.
const BRIEFING_PORT = 11436;

export type AlertPriority = 'low' | 'medium' | 'high' | 'urgent';

export interface AlertCard {
  id: string;
  title: string;
  body: string;
  emoji: string;
  priority: AlertPriority;
  prompt?: string;
  timestamp?: number; // epoch ms
}

// ---------------------------------------------------------------- reading native answers

function as_text(answer: unknown): string {
  if (answer === null || answer === undefined) return '';
  if (typeof answer === 'string') return answer;
  return typeof answer === 'object' ? JSON.stringify(answer) : String(answer);
}

interface MessageRecord {
  sender?: unknown;
  text?: unknown;
  is_from_me?: unknown;
}

// The messages of an imessage_read answer that the user did not write, in the answer's order
// (newest first).
function messages_of(answer: unknown): MessageRecord[] {
  if (!Array.isArray(answer)) throw new Error('Unexpected answer from imessage_read');
  return answer.map((m) => (m && typeof m === 'object' ? (m as MessageRecord) : {}));
}

const from_others = (messages: MessageRecord[]) => messages.filter((m) => !m.is_from_me);

// The battery as one line holding "discharging" and the charge in percent when that is the
// state. The desktop answers {charge, status} rather than a report text, and is read the way the
// battery tool reads it; an answer with a report text of its own (`raw`) is taken as it is.
export function battery_text(answer: unknown): string {
  if (answer && typeof answer === 'object' && typeof (answer as { raw?: unknown }).raw === 'string') {
    return (answer as { raw: string }).raw;
  }
  if (answer && typeof answer === 'object' && !Array.isArray(answer)) {
    const record = answer as Record<string, unknown>;
    // A fractional charge would read as its fraction's digits ("15.5%" holds "5%").
    if (typeof record.charge === 'number') return battery_report({ ...record, charge: Math.round(record.charge) });
  }
  return battery_report(answer);
}

// The charge of a discharging battery, or null when it is not discharging or shows no charge.
export function discharging_percent(text: string): number | null {
  if (!text.includes('discharging')) return null;
  const match = /(\d+)%/.exec(text);
  return match ? Number(match[1]) : null;
}

// ---------------------------------------------------------------- heartbeat checks

export type HeartbeatSchedule = 'every_15m' | 'every_30m' | 'every_1h' | 'daily_morning' | 'daily_evening';

interface HeartbeatTask {
  id: string;
  name: string;
  schedule: HeartbeatSchedule;
  enabled: boolean; // the default, before the user's switch
  action: () => Promise<string>;
}

async function inbox_check(): Promise<string> {
  const messages = from_others(messages_of(await imessage_read(undefined, 5)));
  if (messages.length === 0) return '';
  const count = messages.length;
  const lines = messages.map((m) => `${as_text(m.sender)}: "${as_text(m.text).slice(0, 30)}"`);
  return `${count} new message${count === 1 ? '' : 's'}: ${lines.join(', ')}`;
}

function calendar_result(text: string): string {
  return text === '' || text === 'No events today' ? '' : text;
}

async function calendar_check(): Promise<string> {
  return calendar_result(as_text(await calendar_today()));
}

async function battery_watch(): Promise<string> {
  const percent = discharging_percent(battery_text(await system_battery()));
  return percent !== null && percent < 20 ? `Battery low: ${percent}%` : '';
}

async function weather_update(): Promise<string> {
  return as_text(await weather(undefined));
}

// Everything the briefing reads is private, so it is composed by a local model or not at all.
async function morning_briefing(): Promise<string> {
  const [calendar, forecast, messages] = await Promise.allSettled([calendar_today(), weather(undefined), imessage_read(undefined, 5)]);
  const parts: string[] = [];
  if (calendar.status === 'fulfilled') {
    const text = calendar_result(as_text(calendar.value));
    if (text) parts.push(`Calendar: ${text}`);
  }
  if (forecast.status === 'fulfilled') parts.push(`Weather: ${as_text(forecast.value)}`);
  if (messages.status === 'fulfilled' && Array.isArray(messages.value)) {
    const count = from_others(messages_of(messages.value)).length;
    if (count > 0) parts.push(`${count} unread messages`);
  }
  if (parts.length === 0) return '';
  const role = model_for_role('background');
  const port = await reachable_local_port(BRIEFING_PORT);
  return generate_local(`Compose a brief morning briefing from:\n${parts.join('\n')}\nKeep it warm and under 100 words.`, {
    model: role.ollamaName || 'gemma4:e2b',
    temperature: 0.7,
    port,
    allowCloudFallback: false,
  });
}

const TASKS: HeartbeatTask[] = [
  { id: 'inbox_check', name: 'Check for new messages', schedule: 'every_15m', enabled: true, action: inbox_check },
  { id: 'calendar_check', name: 'Check upcoming events', schedule: 'every_30m', enabled: true, action: calendar_check },
  { id: 'battery_watch', name: 'Monitor battery', schedule: 'every_15m', enabled: true, action: battery_watch },
  { id: 'weather_update', name: 'Weather update', schedule: 'every_1h', enabled: false, action: weather_update },
  { id: 'morning_briefing', name: 'Morning briefing', schedule: 'daily_morning', enabled: false, action: morning_briefing },
];

// When each check last succeeded in this page life (0: not yet).
const last_run = new Map<string, number>();

function stored_switches(): Record<string, unknown> {
  const stored = read_json(STORAGE_KEYS.heartbeat_config);
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
}

function is_enabled(task: HeartbeatTask, switches: Record<string, unknown>): boolean {
  const chosen = switches[task.id];
  return chosen === true ? true : chosen === false ? false : task.enabled;
}

export interface HeartbeatCheck {
  id: string;
  name: string;
  schedule: HeartbeatSchedule;
  enabled: boolean;
}

export function list_heartbeat_checks(): HeartbeatCheck[] {
  const switches = stored_switches();
  return TASKS.map((t) => ({ id: t.id, name: t.name, schedule: t.schedule, enabled: is_enabled(t, switches) }));
}

export function set_heartbeat_check(check_id: string, enabled: boolean): void {
  write_json(STORAGE_KEYS.heartbeat_config, { ...stored_switches(), [check_id]: enabled });
}

const HOUR_MS = 3600000;

export function is_due(schedule: string, last: number, now: number, hour: number): boolean {
  const since = now - last;
  switch (schedule) {
    case 'every_15m':
      return since > 900000;
    case 'every_30m':
      return since > 1800000;
    case 'every_1h':
      return since > HOUR_MS;
    case 'daily_morning':
      return hour >= 7 && hour < 9 && since > 12 * HOUR_MS;
    case 'daily_evening':
      return hour >= 17 && hour < 19 && since > 12 * HOUR_MS;
    default:
      return false;
  }
}

export interface HeartbeatResult {
  taskId: string;
  result: string;
  timestamp: number;
}

type ResultListener = (check_id: string, result: string) => void;
type ErrorListener = (check_id: string, name: string, error: unknown) => void;

const result_listeners = new Set<ResultListener>();
const error_listeners = new Set<ErrorListener>();
let heartbeat_running = false;
let heartbeat_interval: ReturnType<typeof setInterval> | null = null;

export function is_heartbeat_running(): boolean {
  return heartbeat_running;
}

export function on_heartbeat_result(listener: ResultListener): () => void {
  result_listeners.add(listener);
  return () => result_listeners.delete(listener);
}

export function on_heartbeat_error(listener: ErrorListener): () => void {
  error_listeners.add(listener);
  return () => error_listeners.delete(listener);
}

function store_result(record: HeartbeatResult): void {
  write_json(STORAGE_KEYS.heartbeat_results, [record, ...read_array<HeartbeatResult>(STORAGE_KEYS.heartbeat_results)].slice(0, MAX_RESULTS));
}

// One tick: the enabled checks that are due, one after the other.
export async function run_heartbeat(): Promise<void> {
  if (!heartbeat_running) return;
  for (const task of TASKS) {
    if (!is_enabled(task, stored_switches())) continue;
    const now = Date.now();
    if (!is_due(task.schedule, last_run.get(task.id) ?? 0, now, new Date(now).getHours())) continue;
    try {
      const result = await task.action();
      const done = Date.now();
      last_run.set(task.id, done);
      if (!result) continue;
      console.log(`[Kivo Heartbeat] ${task.name}: ${result.slice(0, 100)}`);
      store_result({ taskId: task.id, result, timestamp: done });
      for (const listener of [...result_listeners]) listener(task.id, result);
    } catch (error) {
      console.warn(`[Kivo Heartbeat] ${task.name} failed:`, error);
      for (const listener of [...error_listeners]) listener(task.id, task.name, error);
    }
  }
}

export function start_heartbeat(): void {
  if (heartbeat_running) return;
  heartbeat_running = true;
  setTimeout(() => void run_heartbeat(), HEARTBEAT_FIRST_TICK_MS);
  heartbeat_interval = setInterval(() => void run_heartbeat(), HEARTBEAT_INTERVAL_MS);
  console.log('[Kivo Heartbeat] Started (15-minute interval)');
}

export function stop_heartbeat(): void {
  heartbeat_running = false;
  if (heartbeat_interval !== null) clearInterval(heartbeat_interval);
  heartbeat_interval = null;
  result_listeners.clear();
  error_listeners.clear();
}

// The heartbeat repeats its findings every tick (and on this platform some checks fail or answer
// "not available" every time): a card the user has already been shown in this page life — same
// check, same kind, same text — is not shown again, so it cannot push newer alerts out.
const shown_heartbeat_cards = new Set<string>();

export function first_showing(check_id: string, kind: 'result' | 'error', body: string): boolean {
  const key = JSON.stringify([check_id, kind, body]);
  if (shown_heartbeat_cards.has(key)) return false;
  shown_heartbeat_cards.add(key);
  return true;
}

// ---------------------------------------------------------------- proactive checks

const CALENDAR_SIGN = '\u{1F4C5}';
const BATTERY_SIGN = '\u{1F50B}';
const BALLOON_SIGN = '\u{1F4AC}';

export function meeting_alert(calendar: string, now: number): AlertCard | null {
  if (calendar === '' || calendar === 'No events today') return null;
  for (const line of calendar.split('\n')) {
    if (!line.trim()) continue;
    const match = /(\d{1,2}):(\d{2})/.exec(line);
    if (!match) continue;
    const hour = Number(match[1]);
    const minute = Number(match[2]);
    // "24:61" names no time of today.
    if (hour > 23 || minute > 59) continue;
    const start = new Date(now);
    start.setHours(hour, minute, 0, 0);
    const minutes = (start.getTime() - now) / 60000;
    if (!(minutes > 0 && minutes <= 10)) continue;
    const dash = line.indexOf(' — ');
    const name = (dash >= 0 ? line.slice(0, dash) : line).trim() || 'meeting';
    const rounded = Math.round(minutes);
    return {
      id: `meeting-${hour}-${minute}`,
      title: 'Meeting starting soon',
      body: `"${name}" starts in ${rounded} minutes`,
      emoji: CALENDAR_SIGN,
      prompt: `My meeting "${name}" starts in ${rounded} minutes. Help me prepare: enable Do Not Disturb and give me a brief summary of what I should have ready.`,
      priority: 'high',
    };
  }
  return null;
}

export function battery_alert(text: string): AlertCard | null {
  const n = discharging_percent(text);
  if (n === null) return null;
  if (n <= 10) {
    return {
      id: 'battery-critical',
      title: 'Battery critical',
      body: `${n}% remaining. Plug in soon or I'll pause to save power.`,
      emoji: '\u{1FAAB}',
      prompt: `My battery is at ${n}%. Show me the top 3 processes using the most CPU so I can close power-hungry apps.`,
      priority: 'urgent',
    };
  }
  if (n <= 20) return { id: 'battery-low', title: 'Battery getting low', body: `${n}% remaining on battery.`, emoji: BATTERY_SIGN, priority: 'medium' };
  return null;
}

async function meeting_check(): Promise<AlertCard | null> {
  return meeting_alert(as_text(await calendar_today()), Date.now());
}

async function battery_check(): Promise<AlertCard | null> {
  return battery_alert(battery_text(await system_battery()));
}

const app_of = (o: { app?: unknown }) => as_text(o.app);

async function stuck_check(): Promise<AlertCard | null> {
  const recent = recent_observations();
  if (recent.length < 4) return null;
  const last4 = recent.slice(0, 4);
  const app = app_of(last4[0]!);
  if (!last4.every((o) => app_of(o) === app)) return null;
  const prefix = as_text(last4[0]!.summary).toLowerCase().slice(0, 20);
  const alike = last4.every((o) => {
    const summary = as_text(o.summary).toLowerCase();
    return summary === 'same' || summary === 'idle' || summary.includes(prefix);
  });
  if (!alike) return null;
  const idle = await idle_seconds();
  if (!(typeof idle === 'number' && idle > 120)) return null;
  return {
    id: 'stuck-idle',
    title: 'Need a hand?',
    body: `You've been looking at ${app} for a while. Can I help?`,
    emoji: '\u{1F914}',
    prompt: `I've been in ${app} for a while and might be stuck. Take a look at my screen and suggest what I should do next.`,
    priority: 'low',
  };
}

const ERROR_WORDS = ['error', 'failed', 'crash', 'exception', 'panic', 'fatal', 'denied', 'not found'];

async function screen_error_check(): Promise<AlertCard | null> {
  const newest = recent_observations()[0];
  if (!newest) return null;
  const summary = as_text(newest.summary).toLowerCase();
  if (!ERROR_WORDS.some((word) => summary.includes(word))) return null;
  const app = app_of(newest);
  return {
    id: 'error-detected',
    title: 'Error detected',
    body: `I noticed something went wrong in ${app}`,
    emoji: '\u{1F534}',
    prompt: `I noticed an error in ${app}. Take a high-res look at my screen and help me understand and fix the issue.`,
    priority: 'high',
  };
}

async function unanswered_check(): Promise<AlertCard | null> {
  const messages = messages_of(await imessage_read(undefined, 5));
  const waiting = from_others(messages).length;
  if (waiting < 3 || !messages.slice(0, 3).every((m) => !m.is_from_me)) return null;
  return {
    id: 'unreplied-messages',
    title: 'Unread messages piling up',
    body: `You have ${waiting} messages waiting for a reply`,
    emoji: BALLOON_SIGN,
    prompt: 'Read my latest iMessages and help me draft quick replies for each one.',
    priority: 'medium',
  };
}

// A service that hangs must not gather one pending request per round.
const DATING_TIME_LIMIT_MS = 20000;

async function dating_get(path: string | null, token: string): Promise<unknown> {
  if (path === null) return null;
  const response = await service_fetch(path, { access_token: token, credentials: 'include', time_limit_ms: DATING_TIME_LIMIT_MS });
  return response.ok ? response.json() : null;
}

async function dating_check(): Promise<AlertCard | null> {
  const token = stored_access_token();
  if (!token) return null;
  const body = (await dating_get('/api/dating/matches', token)) as { matches?: unknown } | null;
  if (!body) return null;
  const matches = (Array.isArray(body.matches) ? body.matches : []).filter((m): m is DatingMatch => !!m && typeof m === 'object');
  const pending = matches.filter((m) => m.my_status === 'pending');
  if (pending.length === 0) {
    const since = Date.now() - PROACTIVE_REPEAT_MS;
    for (const match of matches) {
      if (match.my_status !== 'accepted' || other_side_status(match) !== 'accepted') continue;
      const chat = (await dating_get(api_path('/api/dating/matches', id(match.id), `/chat?since=${since}`), token)) as { messages?: unknown } | null;
      if (!chat) continue;
      const list = Array.isArray(chat.messages) ? chat.messages : [];
      const theirs = list.filter((m) => m && typeof m === 'object' && (m as { is_mine?: unknown }).is_mine === false) as Array<{ body?: unknown }>;
      if (theirs.length === 0) continue;
      const alias = as_text(match.other_alias);
      const last = theirs[theirs.length - 1]!;
      const text = typeof last.body === 'string' && last.body ? last.body.slice(0, 80) : '...';
      return {
        id: `dating-msg-${as_text(match.id)}`,
        title: `${alias} sent you a message`,
        body: `"${text}"`,
        emoji: BALLOON_SIGN,
        prompt: `My dating match ${alias} just messaged me. Help me craft a great reply — use what you know about our compatibility.`,
        priority: 'medium',
      };
    }
    return null;
  }
  const match = pending[0]!;
  const alias = as_text(match.other_alias);
  const percent = shown_percent(match.compatibility_score);
  const tips = (await dating_get(api_path('/api/dating/matches', id(match.id), '/tips'), token)) as { tips?: { insights?: unknown } } | null;
  const insights = tips?.tips?.insights;
  const insight = Array.isArray(insights) && insights.length > 0 ? as_text(insights[0]) : null;
  return {
    id: `dating-match-${as_text(match.id)}`,
    title: '\u{1F498} Your Kivo found someone special',
    body: `${alias} — ${percent}% compatible${insight !== null ? `\n\u{1F4A1} ${insight}` : ''}`,
    emoji: 'sparkles',
    prompt:
      `I have a new dating match with ${alias} (${percent}% compatible)! ` +
      (insight !== null ? `My AI learned: "${insight}"` : '') +
      ' Tell me what you know about them from the AI-to-AI conversation — their personality, what we have in common, and suggest an opening line.',
    priority: 'medium',
  };
}

const PROACTIVE_CHECKS: Array<() => Promise<AlertCard | null>> = [meeting_check, battery_check, stuck_check, screen_error_check, unanswered_check, dating_check];

type AlertListener = (card: AlertCard) => void;
const alert_listeners = new Set<AlertListener>();
const recently_alerted = new Set<string>();
let proactive_started = false;

export function on_proactive_alert(listener: AlertListener): () => void {
  alert_listeners.add(listener);
  return () => alert_listeners.delete(listener);
}

// One round: every check at once; each alert is raised once in ten minutes.
export async function run_proactive_round(): Promise<void> {
  if (!proactive_started) return;
  const outcomes = await Promise.allSettled(PROACTIVE_CHECKS.map((check) => check()));
  for (const outcome of outcomes) {
    if (outcome.status !== 'fulfilled' || !outcome.value) continue;
    const card = { ...outcome.value, timestamp: Date.now() };
    if (recently_alerted.has(card.id)) continue;
    recently_alerted.add(card.id);
    setTimeout(() => recently_alerted.delete(card.id), PROACTIVE_REPEAT_MS);
    notify(card.title, card.body).catch(() => {});
    for (const listener of [...alert_listeners]) listener(card);
    console.log(`[Kivo Proactive] Alert: ${card.title}`);
  }
}

export function start_proactive_monitor(): void {
  if (proactive_started) return;
  proactive_started = true;
  setTimeout(() => void run_proactive_round(), PROACTIVE_FIRST_ROUND_MS);
  setInterval(() => void run_proactive_round(), PROACTIVE_INTERVAL_MS);
  console.log('[Kivo Proactive] Started');
}
