// The page's side of the Markdown worker. One worker serves every long reply on screen; it starts
// with the first and stops when the last is drawn. Where no worker can run (none in this browser,
// its script would not load, it failed), the caller renders on the main thread as before.
import type { MarkdownDraft } from './markdown';
import type { FromMarkdownWorker, ToMarkdownWorker } from './markdown_answers';

type Listener = (message: FromMarkdownWorker) => void;

export type WorkerFactory = () => Pick<Worker, 'postMessage' | 'terminate' | 'addEventListener'>;

const start_worker: WorkerFactory = () => new Worker(new URL('./markdown_worker.ts', import.meta.url), { type: 'module' });

let factory: WorkerFactory | null = typeof Worker === 'function' ? start_worker : null;
let worker: ReturnType<WorkerFactory> | null = null;
const listeners = new Map<number, Listener>();
let next_id = 1;

// For tests: the worker to start, or null for none.
export function use_markdown_worker(make: WorkerFactory | null): void {
  stop();
  factory = make;
  silent_starts = 0;
}

// A worker that has not answered this long after it started is taken as one that never will (its
// script did not load, say, without an error to tell). Its jobs go back to the page, and the next
// long reply starts a worker again: a start can be that slow on a busy machine. Only a second
// silent start in a row turns the worker off for good.
const FIRST_ANSWER_MS = 5000;
const SILENT_STARTS = 2;
let first_answer: ReturnType<typeof setTimeout> | undefined;
let silent_starts = 0;

function stop(): void {
  clearTimeout(first_answer);
  first_answer = undefined;
  worker?.terminate();
  worker = null;
}

function send(message: ToMarkdownWorker): void {
  worker!.postMessage(message);
}

// Every job still running fails, and the page renders it itself. A worker that failed (an error,
// or one silent start too many) is not started again: it would fail the same way.
function give_up(for_good: boolean): void {
  stop();
  if (for_good) factory = null;
  const failed = [...listeners];
  listeners.clear();
  for (const [id, listener] of failed) listener({ id, failed: true });
}
const broken = () => give_up(true);

function started(): boolean {
  if (worker) return true;
  if (!factory) return false;
  try {
    const w = factory();
    w.addEventListener('message', (event) => {
      if (first_answer !== undefined) {
        clearTimeout(first_answer);
        first_answer = undefined;
        silent_starts = 0;
      }
      const message = (event as MessageEvent<FromMarkdownWorker>).data;
      const listener = listeners.get(message.id);
      if (!listener) return;
      if ('failed' in message || ('done' in message && message.done)) listeners.delete(message.id);
      if (listeners.size === 0) stop();
      listener(message);
    });
    w.addEventListener('error', broken);
    w.addEventListener('messageerror', broken);
    worker = w;
    first_answer = setTimeout(() => give_up(++silent_starts >= SILENT_STARTS), FIRST_ANSWER_MS);
    return true;
  } catch {
    factory = null;
    return false;
  }
}

// Renders the rest of `text` in the worker, from `draft` on (which is copied, not changed; none:
// from the text's start), `budget` characters of source for each answer. Returns the job's
// cancel, or null where no worker can take it.
export function offload_markdown(text: string, draft: MarkdownDraft | null, budget: number, listener: Listener): (() => void) | null {
  if (!started()) return null;
  const id = next_id++;
  listeners.set(id, listener);
  try {
    // The text is sent once; the draft's copies of it are left for the worker to take again.
    send({ start: { id, text, draft: draft && { ...draft, whole: null, seen: '', crlf: false }, budget } });
  } catch {
    listeners.delete(id);
    return null;
  }
  return () => {
    if (!listeners.delete(id)) return;
    send({ cancel: id });
    if (listeners.size === 0) stop();
  };
}
