import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  on_runner_event,
  queue_autonomous_goal,
  run_autonomous_runner,
  run_autonomous_task,
  type AutonomousTask,
  type RunnerEvent,
  type StepGenerator,
} from './autonomous';
import { install_ipc, remove_ipc, type IpcCall } from '../test_support/fake_ipc';

// The native autonomous store as far as the runner uses it, with failures to order.
class StoreFake {
  calls: IpcCall[] = [];
  checkpoints = new Map<string, Array<{ step: number; messages: string }>>();
  failing = new Set<string>();
  queue: unknown[] = [];

  install(): void {
    this.calls = install_ipc({}, { otherwise: (cmd, a) => this.answer(cmd, a) }).calls;
  }

  answer(cmd: string, a: Record<string, unknown>): unknown {
    if (this.failing.has(cmd)) throw `${cmd} error`;
    switch (cmd) {
      case 'autonomous_get_queue':
        return this.queue;
      case 'autonomous_resume_task':
        return this.checkpoints.get(a.taskId as string)?.at(-1)?.messages ?? null;
      case 'autonomous_checkpoint': {
        const list = this.checkpoints.get(a.taskId as string) ?? [];
        list.push({ step: a.step as number, messages: a.messages as string });
        this.checkpoints.set(a.taskId as string, list);
        return null;
      }
      case 'autonomous_queue_task':
        return 'a1b2c3d4e5f60718';
      case 'autonomous_mark_done':
      case 'autonomous_mark_failed':
        this.queue = this.queue.filter((t) => (t as { id?: unknown }).id !== a.taskId);
        return null;
      default:
        return null;
    }
  }

  of(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}

let store: StoreFake;
let events: RunnerEvent[];
let remove_listener: () => void;
let logs: string[];

beforeEach(() => {
  store = new StoreFake();
  store.install();
  events = [];
  remove_listener = on_runner_event((e) => void events.push(e));
  logs = [];
  vi.spyOn(console, 'warn').mockImplementation((...parts: unknown[]) => void logs.push(parts.map(String).join(' ')));
});

afterEach(() => {
  remove_listener();
  remove_ipc();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const task = (fields: Partial<AutonomousTask> = {}): AutonomousTask => ({ id: 't1', goal: 'tidy the downloads', step_count: 0, max_steps: 50, budget_ms: null, ...fields });
const contents = (json: unknown) => (JSON.parse(json as string) as Array<{ role: string; content: string }>).map((m) => `${m.role}:${m.content}`);

// Answers step n (counted from 1) with `text(n)`; records what each step was handed.
function generator(text: (n: number) => string, done_at = Infinity, on_step?: (n: number) => void) {
  const handed: Array<string | null> = [];
  let n = 0;
  const step: StepGenerator = async (_goal, request) => {
    n++;
    handed.push(request.previousMessages);
    on_step?.(n);
    return { text: text(n), done: n >= done_at };
  };
  return { handed, step };
}

describe('checkpoints', () => {
  it('stores the recent steps every fifth step, and a resumed run goes on from them', async () => {
    const first = new AbortController();
    const first_run = generator((n) => `s${n}`, Infinity, (n) => n === 12 && first.abort());
    let handed = first_run.handed;
    await run_autonomous_task(task(), first.signal, first_run.step);

    expect(store.of('autonomous_checkpoint').map((c) => [c.step, c.toolSummary])).toEqual([
      [5, 'Step 5: s5'],
      [10, 'Step 10: s10'],
    ]);
    const [at5, at10] = store.of('autonomous_checkpoint').map((c) => contents(c.messages));
    expect(at5).toEqual(['assistant:s1', 'assistant:s2', 'assistant:s3', 'assistant:s4', 'assistant:s5']);
    expect(at10).toEqual(Array.from({ length: 10 }, (_, i) => `assistant:s${i + 1}`));
    // Each step saw the ones before it, not one frozen text.
    expect(handed[0]).toBeNull();
    expect(contents(handed[2])).toEqual(['assistant:s1', 'assistant:s2']);
    expect(contents(handed[11])).toEqual(Array.from({ length: 10 }, (_, i) => `assistant:s${i + 2}`));

    // The program closed during step 12: the store says step 10, and the checkpoint holds s1..s10.
    const second_run = generator((n) => `r${n + 10}`, 2);
    handed = second_run.handed;
    await run_autonomous_task(task({ step_count: 10 }), new AbortController().signal, second_run.step);
    expect(contents(handed[0])).toEqual(Array.from({ length: 10 }, (_, i) => `assistant:s${i + 1}`));
    expect(contents(handed[1])).toEqual([...Array.from({ length: 9 }, (_, i) => `assistant:s${i + 2}`), 'assistant:r11']);
    expect(store.of('autonomous_mark_done')).toEqual([{ taskId: 't1', result: 'r12' }]);
    expect(events.filter((e) => e.type === 'step').map((e) => (e as { step: number }).step).slice(-2)).toEqual([11, 12]);
    expect(events.at(-1)).toEqual({ type: 'complete', taskId: 't1', result: 'r12' });
  });
});

describe('how a task ends', () => {
  it.each([
    { name: 'max_steps 0: done at once, no generation', t: task({ max_steps: 0 }), done_at: Infinity, done: 'Reached max steps (0). Last progress saved in checkpoints.', announced: 'Max steps reached', steps: 0 },
    { name: 'a first step that says it is complete', t: task(), done_at: 1, done: 's1', announced: 's1', steps: 1 },
    { name: 'the step limit after three steps', t: task({ max_steps: 3 }), done_at: Infinity, done: 'Reached max steps (3). Last progress saved in checkpoints.', announced: 'Max steps reached', steps: 3 },
  ])('$name', async ({ t, done_at, done, announced, steps }) => {
    const { handed, step } = generator((n) => `s${n}`, done_at);
    await run_autonomous_task(t, new AbortController().signal, step);
    expect(handed).toHaveLength(steps);
    expect(store.of('autonomous_mark_done')).toEqual([{ taskId: 't1', result: done }]);
    expect(store.of('autonomous_checkpoint')).toEqual([]);
    expect(events.at(-1)).toEqual({ type: 'complete', taskId: 't1', result: announced });
  });

  it('ends when the time budget of this run is spent', async () => {
    vi.useFakeTimers({ now: 0 });
    const { step } = generator(() => {
      vi.setSystemTime(Date.now() + 700);
      return 'slow step';
    });
    await run_autonomous_task(task({ budget_ms: 1000 }), new AbortController().signal, step);
    expect(store.of('autonomous_mark_done')).toEqual([{ taskId: 't1', result: 'Budget exhausted after 2 steps.' }]);
    expect(events.at(-1)).toEqual({ type: 'complete', taskId: 't1', result: 'Budget exhausted' });
  });

  it('marks the task failed when a step fails', async () => {
    const failing: StepGenerator = async () => {
      throw new Error('Ollama error (500): boom');
    };
    await run_autonomous_task(task(), new AbortController().signal, failing);
    expect(store.of('autonomous_mark_failed')).toEqual([{ taskId: 't1', reason: 'Ollama error (500): boom' }]);
    expect(events.at(-1)).toEqual({ type: 'failed', taskId: 't1', reason: 'Ollama error (500): boom' });
  });
});

describe('store failures', () => {
  it.each([
    { failing: 'autonomous_resume_task', t: task(), steps: 0 },
    { failing: 'autonomous_mark_done', t: task({ max_steps: 0 }), steps: 0 },
    { failing: 'autonomous_checkpoint', t: task(), steps: 5 },
    { failing: 'autonomous_mark_done', t: task(), steps: 1, done_at: 1 },
  ])('a failing $failing leaves the task open and skips it, without repeating a step', async ({ failing, t, steps, done_at }) => {
    store.failing.add(failing);
    const { handed, step } = generator((n) => `s${n}`, done_at ?? Infinity);
    await run_autonomous_task(t, new AbortController().signal, step);
    expect(handed).toHaveLength(steps);
    expect(store.of('autonomous_mark_failed')).toEqual([]);
    expect(logs).toEqual([`[Kivo Autonomous] Skipping task t1 until the next start: ${failing} error`]);
    expect(events.at(-1)).toEqual({ type: 'paused', taskId: 't1' });
  });

  it('a failed step whose failure the store refuses is paused, never announced as failed', async () => {
    store.failing.add('autonomous_mark_failed');
    const failing: StepGenerator = async () => {
      throw new Error('Ollama error (500): boom');
    };
    await run_autonomous_task(task(), new AbortController().signal, failing);
    expect(store.of('autonomous_mark_failed')).toEqual([{ taskId: 't1', reason: 'Ollama error (500): boom' }]);
    expect(logs).toEqual(['[Kivo Autonomous] Skipping task t1 until the next start: autonomous_mark_failed error']);
    expect(events.map((e) => e.type)).toEqual(['paused']);
  });

  it('the runner goes on with the next task and leaves the skipped one alone', async () => {
    vi.useFakeTimers();
    store.queue = [
      { id: 'broken', goal: 'a', step_count: 0, max_steps: 50, budget_ms: null },
      { id: 'fine', goal: 'b', step_count: 0, max_steps: 50, budget_ms: null },
      { goal: 'no id' },
    ];
    store.checkpoints.set('broken', []);
    const real = window.__KIVO_IPC__!.invoke;
    window.__KIVO_IPC__!.invoke = async (cmd, args) => {
      if (cmd === 'autonomous_resume_task' && (args as { taskId: string }).taskId === 'broken') {
        store.calls.push({ cmd, args: args as Record<string, unknown> });
        throw 'Resume error: database is locked';
      }
      return real(cmd, args);
    };
    const { step } = generator(() => 'done', 1);
    const stop = new AbortController();
    const runner = run_autonomous_runner(stop.signal, step);
    await vi.advanceTimersByTimeAsync(2000);
    stop.abort();
    await runner;
    expect(store.of('autonomous_resume_task').map((a) => a.taskId)).toEqual(['broken', 'fine']);
    expect(store.of('autonomous_mark_done')).toEqual([{ taskId: 'fine', result: 'done' }]);
    expect(store.of('autonomous_get_queue')).toHaveLength(3);
    expect(store.of('autonomous_mark_failed')).toEqual([]);
  });
});

it('queues a goal with the defaults and announces it', async () => {
  expect(await queue_autonomous_goal('tidy')).toBe('a1b2c3d4e5f60718');
  expect(store.of('autonomous_queue_task')).toEqual([{ goal: 'tidy', maxSteps: 50, budgetMs: null, sessionId: null, context: null, priority: 5 }]);
  expect(events).toEqual([{ type: 'queued', taskId: 'a1b2c3d4e5f60718', goal: 'tidy' }]);
});
