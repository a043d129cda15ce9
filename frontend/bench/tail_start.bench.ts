// @vitest-environment node
// How long the worker takes to find where a long finished reply's last blocks can be read apart
// (tail_start), before it draws them: on an ordinary reply, and on texts of lines made to cost a
// scan that reads them back, tries a pattern at each of them or looks for an end mark from each
// of them, at 0.5 MB and at 2 MB, and on texts a model writes. The targets: under 50 ms at 2 MB,
// and 2 MB at most 5 times 0.5 MB; on a text of lines under which the scan can tell nothing but
// by reading every line, a small multiple of reading every line.
//
//   npx vitest run --config vitest.bench.config.ts bench/tail_start.bench.ts
//
// Processor time in ms, median of up to 11 runs (medians of three alternating runs of the two),
// Node 20, on a shared 8-core machine under a load average near 12; "before" is the scan that
// read every line from the text's start and looked for an HTML block's end mark again from each
// line that may open one (the texts it took seconds on: one run), "after" the one that looks for
// each end mark once, begins near the end where it can tell what may be open there, and reads no
// line of a text where none can be a cut (all but the replies and the "each kB" texts). Where the
// processor time is well over the clock's, threads besides the scan's were at work (the garbage
// collector's, the compiler's): the clock's follows in brackets.
//
//                                                        before                 after
//                                                   0.5 MB      2 MB     0.5 MB       2 MB
//   an ordinary reply                                  7.5      11.2        0.8        1.7
//   lines of "["                                      11.7      43.9  2.3 (1.5)        0.9
//   lines of "[a"                                      4.2      15.7        0.5        0.6
//   lines of "- ["                                     8.4      33.1        0.4        0.5
//   lines of "> [a"                                    3.0      11.4        0.3        0.4
//   a line of "[" and a definition                     1.1       4.6        1.1        4.9
//   lines of "<"                                       7.6      31.6        0.8        0.9
//   lines of "<div a=b"                                2.7      11.6        0.2        0.3
//   lines of "<pre>"                                   3.4      14.3        0.3        0.3
//   lines of "```"                                     6.6      27.0        0.4        0.4
//   lines of "- ```"                                   7.7      31.1        0.3        0.3
//   one line of "<a a" without an end                  6.2      23.7        0.0        0.1
//   the ordinary reply and a definition                3.4       7.7        0.5  3.3 (2.1)
//   "- a", "<x-y>", "<!--" and a blank line         14.9 s   246.7 s        0.4        0.5
//   "- a", "<x-y>", "<pre>" and a blank line         6.3 s    73.3 s        0.4        0.4
//   "- a", "<x-y>", "<?" and a blank line            5.2 s    79.3 s        0.5        0.5
//   lines of "-|-" and "*"                            52.8     214.6        0.5        0.6
//   each kB of the "<!--" lines and a paragraph     14.1 s   227.6 s        1.8        8.0
//   each kB of the "<pre>" lines and a paragraph     5.3 s    52.1 s        1.2        4.3
//   each kB of the "<?" lines and a paragraph        4.9 s    80.8 s        1.3        5.2
//   each kB of "- ```" lines and a paragraph           6.1      22.8        1.0        3.8
//   each kB of "<a a a a a" lines and a paragraph     17.5      76.7        1.4        5.0
//   each kB of "-|-" and "*" lines and a paragraph    81.3     326.9        0.8        1.7
//
// On the same machine when quiet (load near 2), after, at 2 MB: at most 6.5 ms of processor time
// (each kB of the "<!--" lines and a paragraph), the hostile texts without a paragraph 0.5 ms or
// less, and 2 MB at most 4.0 times 0.5 MB but for the texts that take a millisecond or less,
// whose ratio is noise ("the ordinary reply and a definition": 0.4 and 3.1 ms, 0.65 ms at
// 0.5 MB and 3.6 ms at 4 MB in a run of its own). With the scan below, one text takes more:
// each kB of "<a a a a a" lines and a paragraph, 10–12 ms at 2 MB when quiet, where reading every
// line takes 12–17 ms (each of its lines is a link tag, which the scan reads exactly).
//
// Texts a model writes, where each jump looked ahead to the text's end for the lines its guesses
// are taken from, and read on under guesses that never come to one up to the text's end; and lines
// under which no guess tells, whose reading ahead cost four times reading every line. Processor
// time in ms, median of up to 11 runs (of 3 before at 2 and 4 MB), load average near 15; "before"
// is 036e918, "after" the scan that looks for each kind of line ahead once and goes back where its
// guesses have not come to one by the place it jumped toward; "every line" reads every line.
//
//                                                   0.5 MB    1 MB    2 MB    4 MB
//   prose and a TypeScript block each 4 kB   before   50.0   144.8   541.5  2191.0
//                                            after    19.3     5.0     7.0    14.2
//   the same and a "~~~" block and a comment before  123.0   487.8  1894.3  7449.1
//                                            after    12.9     6.2    10.4    22.1
//   each kB of "````" and "~~~~~" lines      before   52.9   101.1   211.3   408.7
//   and a paragraph                          after    21.9    42.1    75.6   179.6
//                                            every    11.2    22.2    45.9    88.6
//
// (The first size's "after" is inflated by the compiler's threads: 8.0 and 9.3 ms on the clock.)
//
// On the same machine when quiet (load average under 1), after, median of three runs:
//
//                                                      0.5 MB    1 MB    2 MB    4 MB
//   prose and a TypeScript block each 4 kB                  8.4     3.9     2.4     5.3
//   the same and a "~~~" block and a comment                5.2     2.9     3.5     7.3
//   each kB of "````" and "~~~~~" lines and a paragraph     7.4    13.6    25.5    53.8
//   the same, reading every line                            4.3     6.8    13.6    27.1
//
// (The first size's processor time is inflated by the compiler's threads: 2.2 and 2.3 ms on the
// clock.)
import { afterAll, describe, it } from 'vitest';
import { tail_start } from '../src/platform/markdown';
import { median, shown, type Timing } from './timing';
import { ordinary_reply } from './replies';

const SIZES = [512 * 1024, 2 * 1024 * 1024] as const;
const TAIL = [8 * 1024, 64 * 1024] as const;
const repeated = (line: string, size: number) => line.repeat(Math.ceil(size / line.length)).slice(0, size);
// Lines each but the last of which may begin the label of a definition the last one ends.
const lines_of = (line: string) => (size: number) => `${repeated(line, size)}]: /x\n`;
// Lines with a paragraph after each kilobyte of them, before which a cut may fall.
const among_paragraphs = (line: string) => (size: number) => repeated(`${line.repeat(Math.ceil(1024 / line.length))}\nWords between them.\n\n`, size);
// Prose a model writes with a code block after each 4 kB of it, whose line "[name: string]: number;"
// may define a link: a place the scan must read exactly, toward which it jumps.
const PROSE = 'The model explains what the code does, with *marks*, `code` and a [link](https://kivo.invalid/x), sentence after sentence.\n\n';
const TYPESCRIPT = '```ts\ninterface Counts {\n  [name: string]: number;\n}\n```\n\n';
const prose_and = (block: string) => (size: number) => repeated(`${PROSE.repeat(Math.ceil(4096 / PROSE.length))}${block}`, size);

describe('tail_start on 0.5 MB and 2 MB', () => {
  const lines: string[] = [];
  afterAll(() => {
    console.info(`\ntail_start, median of up to 11 runs (targets: under 50 ms at 2 MB, 2 MB at most 5 times 0.5 MB)`);
    const clocks = `${'clock'.padStart(13)}${'processor'.padStart(14)}`;
    console.info(`${''.padEnd(50)}${'0.5 MB'.padStart(27)}${'2 MB'.padStart(27)}  ratio   cut at 2 MB`);
    console.info(`${''.padEnd(50)}${clocks}${clocks}`);
    for (const line of lines) console.info(line);
  });

  it.each<[string, (size: number) => string, boolean?]>([
    ['an ordinary reply', ordinary_reply],
    ['lines of "["', lines_of('[\n')],
    ['lines of "[a"', lines_of('[a\n')],
    ['lines of "- ["', lines_of('- [\n')],
    ['lines of "> [a"', lines_of('> [a\n')],
    ['a line of "[" and a definition', (size) => `${'['.repeat(size)}]: /x\n`],
    ['lines of "<"', lines_of('<\n')],
    ['lines of "<div a=b"', lines_of('<div a=b\n')],
    ['lines of "<pre>"', lines_of('<pre>\n')],
    ['lines of "```"', lines_of('```\n')],
    ['lines of "- ```"', lines_of('- ```\n')],
    ['one line of "<a a" without an end', (size) => `<a${' a'.repeat(size / 2)}`],
    ['the ordinary reply and a definition', (size) => `${ordinary_reply(size)}\n\n[x]: /x\n`],
    ['"- a", "<x-y>", "<!--" and a blank line', (size) => repeated('- a\n<x-y>\n<!--\n\n', size)],
    ['"- a", "<x-y>", "<pre>" and a blank line', (size) => repeated('- a\n<x-y>\n<pre>\n\n', size)],
    ['"- a", "<x-y>", "<?" and a blank line', (size) => repeated('- a\n<x-y>\n<?\n\n', size)],
    ['lines of "-|-" and "*"', (size) => repeated('-|-\n*\n', size)],
    ['each kB of the "<!--" lines and a paragraph', among_paragraphs('- a\n<x-y>\n<!--\n\n')],
    ['each kB of the "<pre>" lines and a paragraph', among_paragraphs('- a\n<x-y>\n<pre>\n\n')],
    ['each kB of the "<?" lines and a paragraph', among_paragraphs('- a\n<x-y>\n<?\n\n')],
    ['each kB of "- ```" lines and a paragraph', among_paragraphs('- ```\n')],
    ['each kB of "<a a a a a" lines and a paragraph', among_paragraphs('<a a a a a\n')],
    ['each kB of "-|-" and "*" lines and a paragraph', among_paragraphs('-|-\n*\n')],
    ['prose and a TypeScript block each 4 kB', prose_and(TYPESCRIPT)],
    ['the same and a "~~~" block and a comment', prose_and(`${TYPESCRIPT}~~~\ntext\n~~~\n\n<!-- a comment -->\n\n`)],
    ['each kB of "````" and "~~~~~" lines and a paragraph', among_paragraphs('````\n~~~~~\n')],
    // Under whose guesses no cut is certain: its target is a small multiple of reading every line.
    ['the same, reading every line', among_paragraphs('````\n~~~~~\n'), true],
  ])('%s', async (name, make, every_line = false) => {
    const timings: Timing[] = [];
    let at = -1;
    let text = '';
    for (const size of SIZES) {
      // As the worker receives it: one flat string.
      text = structuredClone(make(size));
      // Once before it is timed, so that the code this text takes is not timed while it is compiled.
      tail_start(text, ...TAIL, every_line);
      timings.push(await median(() => (at = tail_start(text, ...TAIL, every_line))));
    }
    const ratio = timings[1]!.cpu_ms / Math.max(timings[0]!.cpu_ms, 0.01);
    lines.push(`${name.padEnd(50)}${shown(timings[0]!)}${shown(timings[1]!)}${ratio.toFixed(1).padStart(7)}   ${at === -1 ? 'none' : `${text.length - at} before the end`}`);
  });
});
