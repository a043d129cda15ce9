// @vitest-environment node
// What a streamed reply costs the renderer, piece by piece, as the message view draws it: an
// ordinary reply of 200 kB and one of 2 MB, and three replies without blank lines (headings, text
// and lists on single line ends; one tight numbered list; one quote) of 100 kB and 400 kB, each
// grown 1 kB at a time, each step drawn with the draft of the step before (render_markdown_parts),
// and the finished text drawn once more from that draft. The cost of a step should not grow with
// the text before it: 2 MB should cost about ten times what 200 kB costs (the target: at most
// twelve times), 400 kB about four times what 100 kB costs (the target: at most five times). And
// a reply whose footnotes, defined one a line at its end, open and close a raw link tag by turns,
// grown a line at a time there: a line should cost about what it adds, not the text before it.
//
//   npx vitest run --config vitest.bench.config.ts bench/markdown_stream.bench.ts
//
// Node 20, on a shared 8-core machine; the ordinary reply the median of three alternating runs
// (each a median of up to 5) under a load average near 5, the others a median of up to 11 runs or
// of those done in a minute, "before" under a load near 10, "after" near 4. "Before" closed blocks
// only at blank lines, so that all a reply without them had open was read again at every step;
// "after" also closes blocks before one that ends them whatever follows (a heading, a list, a
// quote, a fence) and draws a long list or quote a batch of items or blocks at a time:
//
//                          before (clock / processor)          after (clock / processor)
//   ordinary, 200 kB             37.7 ms /     44.0 ms               39.7 ms /   53.1 ms
//   ordinary, 2 MB              433.9 ms /    464.8 ms              420.0 ms /  452.8 ms
//   headings, text, lists
//     100 kB                    964.7 ms /   1009.2 ms               24.6 ms /   25.0 ms
//     400 kB                  22616.2 ms /  35937.2 ms               89.5 ms /   94.8 ms
//     400 kB / 100 kB              23.4  /      35.6                  3.6  /     3.8
//   one tight numbered list
//     100 kB                    759.4 ms /    814.1 ms               56.1 ms /   57.2 ms
//     400 kB                  17651.1 ms /  26249.4 ms              215.1 ms /  219.5 ms
//     400 kB / 100 kB              23.2  /      32.2                  3.8  /     3.8
//   one quote
//     100 kB                    690.0 ms /    722.2 ms               40.9 ms /   43.6 ms
//     400 kB                  10752.5 ms /  14169.3 ms              162.3 ms /  169.6 ms
//     400 kB / 100 kB              15.6  /      19.6                  4.0  /     3.9
//
// The ordinary reply's processor time at 200 kB moves by a fifth from run to run here; the best of
// 25 runs is the same before and after (31.1 / 32.1 ms and 31.0 / 32.4 ms).
//
// On the same machine when quiet (load near 1.5), after: ordinary 200 kB 67.0 / 80.9 ms and 2 MB
// 449.9 / 493.8 ms (6.7 / 6.1 times); headings, text and lists 17.1 / 17.9 ms and 70.5 / 75.7 ms
// (4.1 / 4.2 times); the tight list 43.6 / 44.4 ms and 170.9 / 172.6 ms (3.9 / 3.9 times); the
// quote 31.0 / 32.2 ms and 115.8 / 118.9 ms (3.7 / 3.7 times).
//
// The footnotes' link tag: the footnotes' text is read before the inline text of the other blocks,
// which starts from where the last definition leaves a raw link tag. Medians of five rounds of this
// file (a copy of it for the draft before), the draft that read the footnotes' text from where the
// closed blocks left a tag (drawing the sections' addresses linked after every other line, where
// the whole text leaves them plain) and the draft now run one after the other, under a load average
// from 7.5 to 18.7 (clock / processor):
//
//                              footnotes read apart             now
//   ordinary, 200 kB           52.9 ms /    69.9 ms       59.9 ms /    70.3 ms
//   ordinary, 2 MB            614.6 ms /   607.5 ms      587.5 ms /   553.4 ms
//   tight list, 400 kB        204.1 ms /   181.2 ms      207.1 ms /   190.3 ms
//   800 footnotes            1783.6 ms /  1574.1 ms     1638.8 ms /  1578.7 ms
//
// Reading the whole text again at each line where the footnotes come to leave a tag otherwise took
// the 800 footnotes 90.4 s / 93.5 s and 93.7 s / 93.7 s (two single runs); and a lexer wrapped for
// each read to hand the tag over made a long reply about twice as slow (2 MB: 1358.3 ms of processor
// time against 625.8 ms, 200 kB 1.3 times, the tight list 1.4 times, run in one process beside the
// draft that read the footnotes apart).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { new_markdown_draft, part_html, render_markdown, render_markdown_more, render_markdown_parts } from '../src/platform/markdown';
import { median, RUNS, shown, type Timing } from './timing';
import { ordinary_reply } from './replies';

const STEP = 1024;

// Streams `text` a step at a time (a line at a time from `lines_from` on), then draws it finished,
// a large budget at a time, as the page does once the reply is whole.
function stream(text: string, lines_from = text.length): string {
  const draft = new_markdown_draft();
  for (let end = STEP; end < Math.min(lines_from, text.length); end += STEP) render_markdown_parts(text.slice(0, end), draft);
  for (let end = text.indexOf('\n', lines_from) + 1; end > 0 && end < text.length; end = text.indexOf('\n', end) + 1) render_markdown_parts(text.slice(0, end), draft);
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

// Replies without a blank line anywhere, which close no block at a blank line: headings, lines of
// text and lists, each on its own line; one tight numbered list; one quote of many lines.
const WITHOUT_BLANK_LINES: Record<string, (n: number) => string[]> = {
  'headings, text and lists': (n) => [
    `## Step ${n}: what to do next`,
    `This part explains **what happens** and _why_, with \`inline code\` and a [link](https://example.org/docs/${n}),`,
    'in a paragraph of two lines, as a model writes when it leaves blank lines out.',
    '- a point with **bold** text',
    '- a point with a `value` in it',
    '1. a numbered step',
    '2. a second step',
  ],
  'one tight numbered list': (n) => [`${n}. Step ${n}: run \`tool-${n}\` with **care** and read [the notes](https://example.org/steps/${n}).`],
  'one quote': (n) => [`> Quoted line ${n} of a long remark, with *emphasis*, \`code\` and a [link](https://example.org/quote/${n}).`],
};

// `bytes` of the lines `lines` gives for 1, 2, 3 and on, one after another.
function lines_of(lines: (n: number) => string[], bytes: number): string {
  const out: string[] = [];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    for (const line of lines(n)) {
      out.push(line);
      size += line.length + 1;
    }
  }
  return out.join('\n').slice(0, bytes);
}

describe('a streamed reply without blank lines', () => {
  const rows: string[] = [];
  afterAll(() => {
    console.info(`\nreplies without blank lines streamed 1 kB a step, then finished; median of up to ${RUNS} runs`);
    console.info(`${''.padEnd(26)}${'100 kB (clock / processor)'.padStart(30)}${'400 kB (clock / processor)'.padStart(30)}${'400 / 100 kB'.padStart(18)}`);
    for (const row of rows) console.info(row);
    console.info('target: 400 kB at most 5 times 100 kB');
  });

  // As above, the first runs are not the ones measured.
  beforeAll(() => {
    for (const lines of Object.values(WITHOUT_BLANK_LINES)) stream(lines_of(lines, 50 * 1024));
  }, 600_000);

  it.each(Object.keys(WITHOUT_BLANK_LINES))('%s', async (name) => {
    const timings: Timing[] = [];
    for (const kb of [100, 400]) {
      const text = lines_of(WITHOUT_BLANK_LINES[name]!, kb * 1024);
      expect(stream(text)).toBe(render_markdown(text));
      timings.push(await median(() => stream(text), RUNS, 60_000));
    }
    const [small, large] = timings as [Timing, Timing];
    const ratio = `${(large.wall_ms / small.wall_ms).toFixed(1)} / ${(large.cpu_ms / small.cpu_ms).toFixed(1)}`;
    rows.push(`${name.padEnd(26)}${shown(small).padStart(30)}${shown(large).padStart(30)}${ratio.padStart(18)}`);
  }, 1_800_000);
});

// An ordinary reply of 200 kB, whose sections hold bare addresses, then 800 footnotes defined one a
// line, a line a step, their text opening and closing a raw link tag by turns: at each line the
// whole text's footnotes leave a tag otherwise, and the sections' addresses are linked or not.
describe('a streamed reply whose footnotes open and close a raw link tag by turns', () => {
  it('of 800 definitions', async () => {
    const body = `${ordinary_reply(200 * 1024)}\n\n`;
    const notes = Array.from({ length: 800 }, (_, n) => `[^${n + 1}]: Note ${n + 1} ${n % 2 ? 'closes it</a>' : 'opens <a href="https://example.org/notes">'}\n`);
    const text = `${body}${notes.join('')}\nThe last words.\n`;
    expect(stream(text, body.length)).toBe(render_markdown(text));
    const timing = await median(() => stream(text, body.length), 5, 60_000);
    console.info(`\n200 kB and 800 footnotes opening and closing a raw link tag by turns, a line a step; median of up to 5 runs\n${''.padEnd(24)}${shown(timing)}`);
  }, 1_800_000);
});
