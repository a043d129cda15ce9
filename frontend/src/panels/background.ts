// The background scheduler as the page sees it: the records it exchanges, the command wrappers,
// the presets, and the texts and form rules of the Background panel. The scheduler itself is
// native; everything here only builds and reads records.
import { is_desktop_app } from '../platform/bridge';
import {
  background_add_task,
  background_get_briefing,
  background_list_tasks,
  background_peek_briefing,
  background_remove_task,
  background_run_task,
  background_toggle_task,
} from '../platform/commands';

export type TaskSchedule = { type: 'interval'; minutes: number } | { type: 'daily'; hour: number; minute: number } | { type: 'once'; at: string };

export type TaskAction =
  | { type: 'run_command'; command: string }
  | { type: 'read_file'; path: string }
  | { type: 'check_url'; url: string; expect_status: number }
  | { type: 'git_status'; repo_path: string }
  | { type: 'ask_ai'; prompt: string }
  | { type: 'custom'; tool: string; args: Record<string, unknown> };

export type ActionKind = TaskAction['type'];

export interface BackgroundTask {
  id: string;
  name: string;
  description: string;
  schedule: TaskSchedule;
  actions: TaskAction[];
  enabled: boolean;
  last_run: string | null;
  last_result: 'success' | 'failed' | null;
}

export interface ActionResult {
  action: string;
  output: string;
  success: boolean;
}

export interface TaskResult {
  task_id: string;
  task_name: string;
  timestamp: string;
  success: boolean;
  summary: string;
  details: ActionResult[];
}

// What add sends: the scheduler gives the task its id when the id is empty.
export interface NewTask {
  name: string;
  description: string;
  schedule: TaskSchedule;
  actions: TaskAction[];
  enabled: boolean;
}

// ---------------------------------------------------------------- commands

async function call(run: () => Promise<unknown>): Promise<unknown> {
  if (!is_desktop_app()) throw new Error('Background tasks require the Kivo desktop app.');
  return run();
}

// Entries that are not records are passed over; the others are shown, whatever they lack.
export async function list_tasks(): Promise<BackgroundTask[]> {
  const tasks = await call(() => background_list_tasks());
  return Array.isArray(tasks) ? (tasks.filter((task) => task !== null && typeof task === 'object' && !Array.isArray(task)) as BackgroundTask[]) : [];
}

// The record's keys go in the scheduler's order, id last and empty.
export async function add_task(task: NewTask): Promise<void> {
  const sent = { name: task.name, description: task.description, schedule: task.schedule, actions: task.actions, enabled: task.enabled, id: '' };
  await call(() => background_add_task(sent));
}

export async function remove_task(id: string): Promise<void> {
  await call(() => background_remove_task(id));
}

export async function toggle_task(id: string, enabled: boolean): Promise<void> {
  await call(() => background_toggle_task(id, enabled));
}

// The scheduler empties its results; the answer is not needed.
export async function take_briefing(): Promise<void> {
  await call(() => background_get_briefing());
}

export async function peek_briefing(): Promise<TaskResult[]> {
  const results = await call(() => background_peek_briefing());
  return Array.isArray(results) ? (results as TaskResult[]) : [];
}

export async function run_task(id: string): Promise<void> {
  await call(() => background_run_task(id));
}

// ---------------------------------------------------------------- presets and kinds

const HEALTH_URL = 'https://example.com/health';

export const PRESETS: readonly NewTask[] = [
  {
    name: 'Monitor Git Status',
    description: 'Checks git status of your current repo every 30 minutes',
    schedule: { type: 'interval', minutes: 30 },
    actions: [{ type: 'git_status', repo_path: '.' }],
    enabled: true,
  },
  {
    name: 'Watch CI/CD Health',
    description: 'Checks a URL for 200 status every 15 minutes',
    schedule: { type: 'interval', minutes: 15 },
    actions: [{ type: 'check_url', url: HEALTH_URL, expect_status: 200 }],
    enabled: false,
  },
  {
    name: 'Daily Code Summary',
    description: 'Runs git log and asks AI to summarize daily at 9:00 AM',
    schedule: { type: 'daily', hour: 9, minute: 0 },
    actions: [
      { type: 'run_command', command: "git log --oneline --since='24 hours ago'" },
      { type: 'ask_ai', prompt: 'Summarize these recent git commits in 2-3 sentences, highlighting the most important changes:' },
    ],
    enabled: false,
  },
];

export const ACTION_KINDS: ReadonlyArray<{ kind: ActionKind; label: string; example: string }> = [
  { kind: 'run_command', label: 'Run Command', example: 'e.g. git log --oneline -10' },
  { kind: 'read_file', label: 'Read File', example: 'e.g. ~/project/README.md' },
  { kind: 'check_url', label: 'Check URL', example: `e.g. ${HEALTH_URL}` },
  { kind: 'git_status', label: 'Git Status', example: 'e.g. ~/Code/my-project' },
  { kind: 'ask_ai', label: 'Ask AI', example: 'e.g. Summarize recent changes...' },
  { kind: 'custom', label: 'Custom Tool', example: 'e.g. tool_name' },
];

export function kind_label(kind: string): string {
  return ACTION_KINDS.find((k) => k.kind === kind)?.label ?? kind;
}

// ---------------------------------------------------------------- texts

// A record from the task file may lack its schedule, hold something else there, or a schedule
// whose fields are missing or not what its type holds (whole numbers from 0, a time text), or a
// daily time that no day has (the file keeps hours and minutes up to 255, and such a task never
// runs): it has no label, and its row still shows, so that it can be deleted.
export function schedule_label(record: unknown): string {
  const schedule = (record ?? {}) as Record<string, unknown>;
  const unsigned = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;
  const { minutes, hour, minute, at } = schedule;
  switch (schedule.type) {
    case 'interval':
      if (!unsigned(minutes)) return '';
      if (minutes < 60) return `Every ${minutes} min`;
      if (minutes === 60) return 'Every hour';
      return `Every ${(minutes / 60).toFixed(1)} hours`;
    case 'daily': {
      if (!unsigned(hour) || !unsigned(minute) || hour > 23 || minute > 59) return '';
      const hour12 = hour % 12 === 0 ? 12 : hour % 12;
      return `Daily at ${hour12}:${String(minute).padStart(2, '0')} ${hour < 12 ? 'AM' : 'PM'}`;
    }
    case 'once': {
      const moment = typeof at === 'string' ? new Date(at) : null;
      return moment && !Number.isNaN(moment.getTime()) ? `Once at ${moment.toLocaleString()}` : '';
    }
    default:
      return '';
  }
}

// What a task's row and buttons call it: its name, or its id when it has none.
export function task_title(task: BackgroundTask): string {
  const { name, id } = task as Partial<Record<'name' | 'id', unknown>>;
  if (typeof name === 'string' && name !== '') return name;
  return typeof id === 'string' ? id : '';
}

// Ages of results and last runs, in whole units rounded down.
export function relative_age(timestamp: string, now: number = Date.now()): string {
  const ms = now - new Date(timestamp).getTime();
  const minutes = Math.floor(ms / 60000);
  if (!Number.isFinite(minutes) || minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export function action_count(count: number): string {
  return `${count} action${count === 1 ? '' : 's'}`;
}

// The main value an action carries, for the pending-action list.
export function action_value(action: TaskAction): string {
  switch (action.type) {
    case 'run_command':
      return action.command;
    case 'read_file':
      return action.path;
    case 'check_url':
      return action.url;
    case 'git_status':
      return action.repo_path;
    case 'ask_ai':
      return action.prompt;
    case 'custom':
      return action.tool;
    default:
      return '';
  }
}

// ---------------------------------------------------------------- the form

export type ScheduleKind = TaskSchedule['type'];

export interface ScheduleFields {
  kind: ScheduleKind;
  minutes: string;
  hour: string;
  minute: string;
  at: string; // the local date-time field's value, "" when none was chosen
}

// A whole number from a field; an empty or unreadable field counts 0.
function whole(text: string): number {
  const n = Math.trunc(Number(text.trim()));
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export const clamp_minutes = (text: string): number => Math.max(1, whole(text));
export const clamp_hour = (text: string): number => Math.min(23, Math.max(0, whole(text)));
export const clamp_minute = (text: string): number => Math.min(59, Math.max(0, whole(text)));

// A local date-time field value ("2026-03-01T09:30") as an RFC 3339 UTC text with seconds; the
// current moment when none was chosen (or the value does not read).
export function local_to_utc(value: string, now: Date = new Date()): string {
  const chosen = value ? new Date(value) : null;
  const moment = chosen && !Number.isNaN(chosen.getTime()) ? chosen : now;
  return moment.toISOString().replace(/\.\d{3}Z$/, '+00:00');
}

export function build_schedule(fields: ScheduleFields, now: Date = new Date()): TaskSchedule {
  if (fields.kind === 'daily') return { type: 'daily', hour: clamp_hour(fields.hour), minute: clamp_minute(fields.minute) };
  if (fields.kind === 'once') return { type: 'once', at: local_to_utc(fields.at, now) };
  return { type: 'interval', minutes: clamp_minutes(fields.minutes) };
}

// The editor's "Add" waits for the field its kind needs.
export function action_ready(kind: ActionKind, value: string, url: string): boolean {
  return (kind === 'check_url' ? url : value).trim() !== '';
}

export function build_action(kind: ActionKind, value: string, url: string, status: string): TaskAction {
  switch (kind) {
    case 'check_url': {
      const expect_status = Number(status);
      return { type: 'check_url', url: url || value, expect_status: status.trim() !== '' && Number.isFinite(expect_status) ? expect_status : 200 };
    }
    case 'run_command':
      return { type: 'run_command', command: value };
    case 'read_file':
      return { type: 'read_file', path: value };
    case 'git_status':
      return { type: 'git_status', repo_path: value || '.' };
    case 'ask_ai':
      return { type: 'ask_ai', prompt: value };
    case 'custom':
      return { type: 'custom', tool: value, args: {} };
  }
}
