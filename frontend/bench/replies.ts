// Replies the benchmarks draw, and what they measure them with.

// An ordinary reply: headings, paragraphs with inline marks and links, lists, code, a table.
const SECTION = [
  '## Step {n}: setting things up',
  '',
  'This part explains **what happens** and _why_, with `inline code`, a [link](https://example.org/docs/{n}) and a',
  'sentence that goes on for a while so that paragraphs have the length they usually have in a reply from a model.',
  '',
  '- first point with **bold** text',
  '- second point with a `value` and ~~old~~ new',
  '  - a nested point',
  '1. numbered one',
  '2. numbered two',
  '',
  '```ts',
  'function step{n}(input: string): number {',
  '  return input.length * {n};',
  '}',
  '```',
  '',
  '| Name | Value | Note |',
  '|:--|--:|---|',
  '| alpha | {n} | plain |',
  '| beta | 2 | *marked* |',
  '',
  '> A quoted remark with a https://example.com/autolink inside.',
  '',
].join('\n');

// `bytes` of a section's numbered copies, one after another.
function repeated(section: string, bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    const part = section.replaceAll('{n}', String(n));
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join('\n').slice(0, bytes);
}

export function ordinary_reply(bytes: number): string {
  return repeated(SECTION, bytes);
}

// A reply whose code stands in list items, as models write steps: each fence indented under its
// item, its last lines plain text.
const STEPS = [
  '## Part {n}: installing and running it',
  '',
  '1. Install the tools for part {n}:',
  '   ```sh',
  '   npm install --save-dev tool-{n}',
  '   ```',
  '2. Write the code, with a **comment** and a [link](https://example.org/steps/{n}):',
  '   ```ts',
  '   export function part{n}(input: string): number {',
  '     return input.length + {n};',
  '   }',
  '   ```',
  '   Then run it once to see that it works.',
  '',
  '- A point about `part{n}` that ends the steps.',
  '',
  'Some words after the list, long enough to make a paragraph of the kind a model writes between its steps.',
  '',
].join('\n');

export function list_fenced_reply(bytes: number): string {
  return repeated(STEPS, bytes);
}

// The time the page's main thread spent running tasks, from a trace of its top-level tasks: the
// work of a draw, without the waits between its pieces; `cpu`: the processor time of that work,
// which a busy machine stretches less.
export function main_thread_work(trace: Buffer, clock: 'wall' | 'cpu' = 'wall'): number {
  type Event = { name: string; ph: string; pid: number; tid: number; ts: number; dur?: number; tdur?: number };
  const { traceEvents } = JSON.parse(trace.toString()) as { traceEvents: Event[] };
  // The main thread is the one that marked the end; without a mark of the start, the work counts
  // from the page's start.
  const end = traceEvents.find((e) => e.name === 'kivo-draw-end');
  if (!end) return Number.NaN;
  const start = traceEvents.find((e) => e.name === 'kivo-draw-start' && e.pid === end.pid)?.ts ?? -Infinity;
  let sum = 0;
  for (const e of traceEvents) {
    if (e.ph !== 'X' || e.name !== 'ThreadControllerImpl::RunTask' || e.pid !== end.pid || e.tid !== end.tid) continue;
    const dur = e.dur ?? 0;
    const inside = Math.max(0, Math.min(e.ts + dur, end.ts) - Math.max(e.ts, start));
    // CPU time: that of the task, in the share of it inside the span.
    sum += clock === 'wall' ? inside : dur > 0 ? ((e.tdur ?? 0) * inside) / dur : 0;
  }
  return sum / 1000;
}

