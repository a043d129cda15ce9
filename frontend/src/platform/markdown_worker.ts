// Long finished replies are parsed here, off the page's main thread: the page hands a text over
// with its draft (none, or what it drew of a reply while it streamed), and draws the parts that
// come back while it stays free to answer the user.
import { new_markdown_draft, render_markdown_more, tail_start, take_page_needed, type MarkdownDraft, type MarkdownPart } from './markdown';
import { pieces_of, type FromMarkdownWorker, type MarkdownJob, type ToMarkdownWorker } from './markdown_answers';

// How many leading pieces `next` shares with `previous` where it is the same block grown.
function shared_pieces(previous: MarkdownPart | undefined, next: MarkdownPart | undefined): number {
  if (typeof previous !== 'object' || typeof next !== 'object' || previous.kind !== next.kind) return 0;
  if (previous.kind === 'table' && next.kind === 'table' && previous.head !== next.head) return 0;
  const [before, after] = [pieces_of(previous), pieces_of(next)];
  // The last piece of a block still open is its open rest, which changes.
  let kept = 0;
  while (kept < before.length - 1 && kept < after.length && before[kept] === after[kept]) kept++;
  return kept;
}

function without_pieces(part: MarkdownPart, kept: number): MarkdownPart {
  if (typeof part === 'string' || kept === 0) return part;
  return part.kind === 'table' ? { ...part, bodies: part.bodies.slice(kept) } : { ...part, chunks: part.chunks.slice(kept) };
}

interface Running {
  job: MarkdownJob & { draft: MarkdownDraft };
  sent: MarkdownPart[]; // the parts as the page has them once it has read every answer
  tail?: string; // the text's last blocks, rendered first
}

// A text read from its start sends its last blocks first where they read the same apart from the
// rest, TAIL characters or so of source: the page shows a long reply at its end, so that screen
// is drawn before the worker has read the rest.
const TAIL = [8 * 1024, 64 * 1024] as const;

// The next parts of `text`, or null where they need the page (its sanitiser) after all. Rendering
// never throws; should it, the page renders the text itself.
function rendered(text: string, draft: MarkdownDraft, budget: number): { parts: MarkdownPart[]; done: boolean } | null {
  let result: { parts: MarkdownPart[]; done: boolean } | null;
  try {
    result = render_markdown_more(text, draft, budget);
  } catch {
    result = null;
  }
  return take_page_needed() ? null : result;
}

// The worker's side: jobs run one at a time, in the order they came, a piece each turn, so that a
// cancel between two pieces is read before the next; the last blocks of each job that sends them
// first come before the rest of any (the list shows the last reply's end). `defer` runs the next
// turn as a task of its own; `tail` is how much source the last blocks may have, at least and at
// most.
export function markdown_jobs(
  post: (message: FromMarkdownWorker) => void,
  defer: (turn: () => void) => void = (turn) => void setTimeout(turn, 0),
  tail: readonly [number, number] = TAIL,
): (message: ToMarkdownWorker) => void {
  const jobs = new Map<number, Running>();
  let scheduled = false;

  const turn = () => {
    scheduled = false;
    let running: Running | undefined;
    for (const candidate of jobs.values()) {
      if (candidate.tail !== undefined) {
        running = candidate;
        break;
      }
      running ??= candidate;
    }
    if (!running) return;
    const { job } = running;
    const fail = () => {
      jobs.delete(job.id);
      post({ id: job.id, failed: true });
    };
    if (running.tail !== undefined) {
      const tail = rendered(running.tail, new_markdown_draft(), Infinity);
      running.tail = undefined;
      if (tail) post({ id: job.id, tail: tail.parts, at: job.text.length });
      else fail();
      return schedule();
    }
    const result = rendered(job.text, job.draft, job.budget);
    if (!result) {
      fail();
    } else {
      // Closed parts are the same objects from one answer to the next: only what follows them is sent.
      let from = 0;
      while (from < result.parts.length && from < running.sent.length && result.parts[from] === running.sent[from]) from++;
      const kept = shared_pieces(running.sent[from], result.parts[from]);
      const parts = result.parts.slice(from);
      if (kept > 0) parts[0] = without_pieces(parts[0]!, kept);
      post({ id: job.id, from, kept, parts, done: result.done });
      running.sent = result.parts;
      if (result.done) jobs.delete(job.id);
    }
    schedule();
  };
  const schedule = () => {
    if (scheduled || jobs.size === 0) return;
    scheduled = true;
    defer(turn);
  };

  return (message) => {
    if ('cancel' in message) {
      jobs.delete(message.cancel);
      return;
    }
    const { start } = message;
    const draft = start.draft ?? new_markdown_draft();
    const at = start.draft ? -1 : tail_start(start.text, ...tail);
    const running: Running = { job: { ...start, draft }, sent: [...draft.parts] };
    if (at > 0) {
      running.tail = start.text.slice(at);
      running.job.text = start.text.slice(0, at);
    }
    jobs.set(start.id, running);
    schedule();
  };
}

// Run as a worker: answer the page.
interface WorkerScope {
  postMessage(message: FromMarkdownWorker): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<ToMarkdownWorker>) => void): void;
}
const scope = globalThis as unknown as Partial<WorkerScope> & { document?: unknown };
if (typeof scope.document === 'undefined' && typeof scope.postMessage === 'function' && typeof scope.addEventListener === 'function') {
  // Turns follow each other through a channel: a chain of zero timeouts waits at least 4 ms a
  // turn after the first few.
  const channel = new MessageChannel();
  const turns: (() => void)[] = [];
  channel.port1.onmessage = () => turns.shift()?.();
  const defer = (turn: () => void) => {
    turns.push(turn);
    channel.port2.postMessage(null);
  };
  const handle = markdown_jobs((message) => scope.postMessage!(message), defer);
  scope.addEventListener('message', (event) => handle(event.data));
}
