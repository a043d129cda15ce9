// Autonomous task runner: goals queued in loop mode are worked through in the page, one local
// generation a step, with a checkpoint in the native store every fifth step so that a task cut off
// by closing the program goes on from there at the next start.
import { Repeat } from 'lucide-preact';
import { failure_message, sleep } from '../chat/net';
import {
  autonomous_checkpoint,
  autonomous_get_queue,
  autonomous_mark_done,
  autonomous_mark_failed,
  autonomous_queue_task,
  autonomous_resume_task,
} from '../platform/commands';
import { read_text, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

// The frame's list of loop tasks, newest first, and whether the runner is busy.
export interface LoopEntry {
  id: string;
  goal: string;
  status: 'queued' | 'running' | 'done' | 'failed' | 'paused';
  priority: number;
  step_count: number;
  max_steps: number;
  created_at: number;
  result?: string;
}

export interface LoopQueue {
  entries: LoopEntry[];
  busy: boolean;
}

export type RunnerEvent =
  | { type: 'queued'; taskId: string; goal: string }
  | { type: 'step'; taskId: string; step: number; summary: string }
  | { type: 'complete'; taskId: string; result: string }
  | { type: 'failed'; taskId: string; reason: string }
  // Left open in the store after a store call failed; taken up again at the next start.
  | { type: 'paused'; taskId: string };

export interface StepOutcome {
  text: string;
  done: boolean;
}

export interface StepRequest {
  taskId: string;
  step: number;
  previousMessages: string | null; // the recent steps as a JSON list of messages
}

export type StepGenerator = (goal: string, request: StepRequest) => Promise<StepOutcome>;

// What the runner reads of a task of the store's queue.
export interface AutonomousTask {
  id: string;
  goal: string;
  step_count: number;
  max_steps: number;
  budget_ms: number | null;
}

interface StepMessage {
  role: string;
  content: string;
}

const IDLE_WAIT_MS = 10000;
const BETWEEN_TASKS_MS = 500;
const CHECKPOINT_EVERY = 5;
const HISTORY_STEPS = 10;

// ---------------------------------------------------------------- page-wide state

const listeners: Array<(event: RunnerEvent) => void> = [];
let running = false;
let cancel: AbortController | null = null;
let set_up = false;
let self_directed = false;
// Tasks whose store calls failed: left open in the store and left alone until the page loads anew.
const skipped = new Set<string>();

export function on_runner_event(listener: (event: RunnerEvent) => void): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

// Synchronous, in registration order; a listener's failure reaches the publisher.
function publish(event: RunnerEvent): void {
  for (const listener of [...listeners]) listener(event);
}

export function is_self_directed(): boolean {
  return self_directed;
}

// The settings' switch: stores the choice and sets the runner's flag at once.
export function set_self_directed(on: boolean): void {
  write_text(STORAGE_KEYS.self_directed, on ? 'true' : 'false');
  self_directed = on;
}

export interface GoalOptions {
  maxSteps?: number;
  budgetMs?: number | null;
  context?: string | null;
  priority?: number;
}

export async function queue_autonomous_goal(goal: string, options: GoalOptions = {}): Promise<string> {
  const id = await autonomous_queue_task(goal, options.maxSteps ?? 50, options.budgetMs ?? null, null, options.context ?? null, options.priority ?? 5);
  const taskId = String(id);
  publish_quietly({ type: 'queued', taskId, goal });
  return taskId;
}

// ---------------------------------------------------------------- reading the store

const whole = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : fallback);

export function read_task(value: unknown): AutonomousTask | null {
  if (value === null || typeof value !== 'object') return null;
  const t = value as Record<string, unknown>;
  if (typeof t.id !== 'string' || !t.id) return null;
  const budget = whole(t.budget_ms, 0);
  return {
    id: t.id,
    goal: typeof t.goal === 'string' ? t.goal : '',
    step_count: whole(t.step_count, 0),
    max_steps: whole(t.max_steps, 50),
    budget_ms: budget > 0 ? budget : null,
  };
}

// A checkpoint's messages; anything else reads as none.
export function read_checkpoint(text: unknown): StepMessage[] {
  if (typeof text !== 'string') return [];
  try {
    const list = JSON.parse(text) as unknown;
    if (!Array.isArray(list)) return [];
    return list.filter((m): m is StepMessage => !!m && typeof m === 'object' && typeof m.role === 'string' && typeof m.content === 'string');
  } catch {
    return [];
  }
}

function publish_quietly(event: RunnerEvent): void {
  try {
    publish(event);
  } catch (error) {
    console.warn('[Kivo Autonomous] A runner listener failed:', error);
  }
}

function skip(task: AutonomousTask, error: unknown): void {
  skipped.add(task.id);
  console.warn(`[Kivo Autonomous] Skipping task ${task.id} until the next start: ${failure_message(error) || String(error)}`);
  publish_quietly({ type: 'paused', taskId: task.id });
}

// A store call for a task; when it fails the task is skipped and false comes back.
async function store(task: AutonomousTask, call: () => Promise<unknown>): Promise<boolean> {
  try {
    await call();
    return true;
  } catch (error) {
    skip(task, error);
    return false;
  }
}

// ---------------------------------------------------------------- one task

// "failed" is published only once the store holds the task as failed; a store that refuses
// leaves it open, and it is skipped until the next start.
async function fail(task: AutonomousTask, error: unknown): Promise<void> {
  const reason = failure_message(error) || String(error);
  if (!(await store(task, () => autonomous_mark_failed(task.id, reason)))) return;
  publish_quietly({ type: 'failed', taskId: task.id, reason });
}

async function finish(task: AutonomousTask, stored: string, announced: string): Promise<void> {
  if (!(await store(task, () => autonomous_mark_done(task.id, stored)))) return;
  try {
    publish({ type: 'complete', taskId: task.id, result: announced });
  } catch (error) {
    await fail(task, error);
  }
}

// Works on one task until it ends, fails or the signal is raised. Each step is handed the last 10
// of the checkpoint's messages and this run's steps, so the model sees what it already did.
export async function run_autonomous_task(task: AutonomousTask, signal: AbortSignal, generate: StepGenerator): Promise<void> {
  let checkpoint: unknown;
  try {
    checkpoint = await autonomous_resume_task(task.id);
  } catch (error) {
    // Starting over without the history would repeat the steps already made.
    return skip(task, error);
  }
  const found = typeof checkpoint === 'string';
  const history = read_checkpoint(checkpoint);
  let counter = found ? task.step_count : 0;
  const started = Date.now();

  while (!signal.aborted) {
    if (counter >= task.max_steps) {
      return finish(task, `Reached max steps (${task.max_steps}). Last progress saved in checkpoints.`, 'Max steps reached');
    }
    if (task.budget_ms && Date.now() - started > task.budget_ms) {
      return finish(task, `Budget exhausted after ${counter} steps.`, 'Budget exhausted');
    }
    let outcome: StepOutcome;
    try {
      outcome = await generate(task.goal, {
        taskId: task.id,
        step: counter,
        previousMessages: history.length > 0 ? JSON.stringify(history.slice(-HISTORY_STEPS)) : null,
      });
      counter += 1;
      history.push({ role: 'assistant', content: outcome.text });
      publish({ type: 'step', taskId: task.id, step: counter, summary: outcome.text.slice(0, 100) });
    } catch (error) {
      return fail(task, error);
    }
    if (counter % CHECKPOINT_EVERY === 0) {
      const messages = JSON.stringify(history.slice(-HISTORY_STEPS));
      const saved = await store(task, () => autonomous_checkpoint(task.id, counter, messages, `Step ${counter}: ${outcome.text.slice(0, 80)}`));
      if (!saved) return;
    }
    if (outcome.done) return finish(task, outcome.text, outcome.text);
  }
}

// ---------------------------------------------------------------- the runner

async function pause(ms: number, signal: AbortSignal): Promise<void> {
  await sleep(ms, signal).catch(() => {});
}

function next_task(queue: unknown): AutonomousTask | null {
  if (!Array.isArray(queue)) return null;
  for (const entry of queue) {
    const task = read_task(entry);
    if (task && !skipped.has(task.id)) return task;
  }
  return null;
}

// Takes the first open task of the store, again and again, until the signal is raised.
export async function run_autonomous_runner(signal: AbortSignal, generate: StepGenerator): Promise<void> {
  while (!signal.aborted) {
    let queue: unknown = [];
    try {
      queue = await autonomous_get_queue();
    } catch {
      queue = [];
    }
    const task = next_task(queue);
    if (!task) {
      await pause(IDLE_WAIT_MS, signal);
      continue;
    }
    await run_autonomous_task(task, signal, generate);
    if (!signal.aborted) await pause(BETWEEN_TASKS_MS, signal);
  }
}

// Once per page life in the desktop: the step generator and the loop. The frame listens to the
// events itself (`on_runner_event`) and stops listening when it goes.
export function start_autonomous_runner(step: StepGenerator): void {
  if (set_up) return;
  set_up = true;
  self_directed = read_text(STORAGE_KEYS.self_directed) === 'true';
  if (running) return;
  running = true;
  const controller = new AbortController();
  cancel = controller;
  console.log('[Kivo Autonomous] Session started');
  run_autonomous_runner(controller.signal, step).catch((error: unknown) => {
    console.error('[Autonomous] Loop crashed:', error);
    running = false;
  });
}

export function is_runner_started(): boolean {
  return set_up;
}

export function stop_autonomous_session(): void {
  running = false;
  cancel?.abort();
  cancel = null;
  console.log('[Kivo Autonomous] Session stopped');
}

// ---------------------------------------------------------------- the composer's loop controls

function counts(queue: LoopQueue): { running: number; queued: number } {
  return {
    running: queue.entries.filter((e) => e.status === 'running').length,
    queued: queue.entries.filter((e) => e.status === 'queued').length,
  };
}

export function LoopControl(props: { active: boolean; queue: LoopQueue; onSelect: () => void }) {
  const { running: now, queued } = counts(props.queue);
  const shown = props.queue.busy && props.queue.entries.length > 0;
  return (
    <button
      type="button"
      class={`seg ${props.active ? 'seg-active' : ''}`}
      aria-pressed={props.active}
      title="Loop mode — queue goals for autonomous overnight execution"
      onClick={props.onSelect}
    >
      <Repeat size={13} aria-hidden="true" /> Loop
      {shown && (
        <span class="loop-count" aria-label={`${now + queued} loop tasks open`}>
          {now + queued}
        </span>
      )}
    </button>
  );
}

export function LoopLine({ queue }: { queue: LoopQueue }) {
  const { running: now, queued } = counts(queue);
  return <span>{`Loop — ${now} running, ${queued} queued`}</span>;
}

function mark(entry: LoopEntry): string {
  if (entry.status === 'running') return `[${entry.step_count}/${entry.max_steps}]`;
  if (entry.status === 'done') return '✓';
  if (entry.status === 'failed') return '✗';
  return '·';
}

export const PAUSED_TEXT = 'Paused until the next start';

export function LoopQueueBox({ queue }: { queue: LoopQueue }) {
  if (queue.entries.length === 0) return null;
  const { running: now, queued } = counts(queue);
  return (
    <section class="loop-queue" aria-label="Loop queue">
      <div class="loop-queue-head">
        <span class="loop-queue-title">∞ LOOP QUEUE</span>
        <span>
          {now > 0 ? 'running · ' : ''}
          {queued} pending
        </span>
      </div>
      <ul>
        {queue.entries.slice(0, 5).map((entry) => (
          <li key={entry.id} class={`loop-entry loop-${entry.status}`}>
            <span class="loop-mark">{mark(entry)}</span> <span class="loop-goal">{entry.goal}</span>
            {entry.status === 'paused' && <span class="loop-note"> — {PAUSED_TEXT}</span>}
          </li>
        ))}
      </ul>
    </section>
  );
}
