// Autonomous task runner: loop-mode goals worked through in the background.
import { Repeat } from 'lucide-preact';

export interface RunnerHooks {
  step: () => Promise<void>;
  on_event: (event: unknown) => void;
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

export function LoopQueueBox() {
  return <div class="loop-queue">Loop mode is not available in this build yet.</div>;
}
