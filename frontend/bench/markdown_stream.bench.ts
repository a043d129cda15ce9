// @vitest-environment node
// What a streamed reply costs the renderer, piece by piece, as the message view draws it: an
// ordinary reply of 200 kB and one of 2 MB, grown 1 kB at a time, each step drawn with the draft of
// the step before (render_markdown_parts), and the finished text drawn once more from that draft.
// The cost of a step should not grow with the text before it, so 2 MB should cost about ten times
// what 200 kB costs (the target: at most twelve times).
//
//   npx vitest run --config vitest.bench.config.ts bench/markdown_stream.bench.ts
//
// Median of up to 5 runs after three to compile the renderer, Node 20, on a shared 8-core machine
// under a load average near 20; "before" checked each step's text against the blocks it had
// closed with a character-by-character comparison of a string built by joining them, "after"
// compares it with the text of the step before at memory speed and looks only through what was
// added:
//
//                        before (clock / processor)      after (clock / processor)
//   200 kB                   648.8 ms /    403.8 ms           96.1 ms /  89.4 ms
//   2 MB                   85099.5 ms / 39803.2 ms          712.3 ms / 677.2 ms
//   2 MB / 200 kB              131.2  /     98.6                7.4  /   7.6
//
// On the same machine when quiet, after: 200 kB 65.5 / 72.6 ms, 2 MB 704.2 / 745.9 ms, 2 MB costing
// 10.7 / 10.3 times 200 kB (the smaller text gains more from a quiet machine).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { new_markdown_draft, part_html, render_markdown, render_markdown_more, render_markdown_parts } from '../src/platform/markdown';
import { median, shown, type Timing } from './timing';
import { ordinary_reply } from './replies';

const STEP = 1024;

// Streams `text` a step at a time, then draws it finished, a large budget at a time, as the page
// does once the reply is whole.
function stream(text: string): string {
  const draft = new_markdown_draft();
  for (let end = STEP; end < text.length; end += STEP) render_markdown_parts(text.slice(0, end), draft);
  let step = render_markdown_more(text, draft, 256 * 1024);
  while (!step.done) step = render_markdown_more(text, draft, 256 * 1024);
  return step.parts.map(part_html).join('');
}

describe('a streamed reply', () => {
  const lines: string[] = [];
  const timings = new Map<number, Timing>();
  afterAll(() => {
    console.info(`\nan ordinary reply streamed 1 kB a step, then finished; median of up to 5 runs`);
    console.info(`${''.padEnd(24)}${'clock'.padStart(13)}${'processor'.padStart(14)}`);
    for (const line of lines) console.info(line);
    const [small, large] = [timings.get(200), timings.get(2048)];
    if (small && large) console.info(`2 MB costs ${(large.wall_ms / small.wall_ms).toFixed(1)} times 200 kB on the clock, ${(large.cpu_ms / small.cpu_ms).toFixed(1)} times in processor time (target: at most 12)`);
  });

  // The first runs compile the renderer: they are not the ones measured.
  beforeAll(() => {
    for (let i = 0; i < 3; i++) stream(ordinary_reply(200 * 1024));
  }, 600_000);

  it.each([200, 2048])('of %i kB', async (kb) => {
    const text = ordinary_reply(kb * 1024);
    expect(stream(text)).toBe(render_markdown(text));
    const timing = await median(() => stream(text), 5, 60_000);
    timings.set(kb, timing);
    lines.push(`${`${kb} kB`.padEnd(24)}${shown(timing)}`);
  }, 600_000);
});
