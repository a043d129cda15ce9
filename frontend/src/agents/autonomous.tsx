// Autonomous task runner: loop-mode goals worked through in the background.
import { Repeat } from 'lucide-preact';

// The frame's list of loop tasks, newest first, and whether the runner is busy.
export interface LoopEntry {
  id: string;
  goal: string;
  status: 'queued' | 'running' | 'done' | 'failed';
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
  | { type: 'failed'; taskId: string; reason: string };

export interface StepOutcome {
  text: string;
  done: boolean;
}

export interface StepRequest {
  taskId: string;
  step: number;
  previousMessages: string | null; // the last checkpoint's messages as JSON text
}

export type StepGenerator = (goal: string, request: StepRequest) => Promise<StepOutcome>;

export interface RunnerHooks {
  step: StepGenerator;
  on_event: (event: RunnerEvent) => void;
}

// Queues a loop-mode goal for the runner; the runner is not built yet, so nothing is queued.
export async function queue_autonomous_goal(_goal: string): Promise<string> {
  throw new Error('Loop mode is not available in this build yet.');
}

let runner: RunnerHooks | null = null;

export function start_autonomous_runner(hooks: RunnerHooks): void {
  runner = hooks;
}

export function is_runner_started(): boolean {
  return runner !== null;
}

export function stop_autonomous_session(): void {
  console.log('[Kivo Autonomous] Session stopped');
}

export function LoopControl(props: { active: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      class={`seg ${props.active ? 'seg-active' : ''}`}
      aria-pressed={props.active}
      title="Loop — queue a goal and let Kivo work through it"
      onClick={props.onSelect}
    >
      <Repeat size={13} aria-hidden="true" /> Loop
    </button>
  );
}

export function LoopLine() {
  return <span>Loop mode is not available in this build yet.</span>;
}

export function LoopQueueBox({ queue }: { queue: LoopQueue }) {
  if (queue.entries.length === 0) return <div class="loop-queue">Loop mode is not available in this build yet.</div>;
  return (
    <ul class="loop-queue">
      {queue.entries.map((entry) => (
        <li key={entry.id}>
          {entry.goal} — {entry.status}
        </li>
      ))}
    </ul>
  );
}
