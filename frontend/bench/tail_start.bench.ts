// @vitest-environment node
// How long the worker takes to find where a long finished reply's last blocks can be read apart
// (tail_start), before it draws them: on an ordinary 2 MB reply, and on 2 MB texts of lines made to
// cost a scan that reads them back or tries a pattern at each of them, each but the last ending
// with "]:", which may close a definition's label begun on any line before. The target: under
// 50 ms.
//
//   npx vitest run --config vitest.bench.config.ts bench/tail_start.bench.ts
//
// Processor time, median of up to 11 runs, Node 20, on a shared 8-core machine under a load
// average near 20; "before" is the scan that tried a definition's pattern at every line and read
// the lines of fences and tags through a list of their starts, "after" the one that reads each
// line once by its first characters:
//
//                                          before       after
//   an ordinary reply                      19.6 ms     15.0 ms
//   lines of "["                         3028.7 ms     29.2 ms
//   lines of "[a"                        2135.7 ms     17.0 ms
//   lines of "- ["                       1580.8 ms     37.4 ms
//   lines of "> [a"                      1231.0 ms     12.9 ms
//   a line of "[" and a definition         36.2 ms      4.4 ms
//   lines of "<"                          894.8 ms     39.6 ms
//   lines of "<div a=b"                   138.5 ms     12.1 ms
//   lines of "<pre>"                      223.1 ms     17.1 ms     (before: best of 15 on the clock)
//   lines of "```"                        855.0 ms     29.3 ms
//   lines of "- ```"                       11.9 ms     30.8 ms
//   one line of "<a a" without an end       0.2 ms     18.7 ms
//   the ordinary reply and a definition     2.7 ms      7.4 ms
import { afterAll, describe, it } from 'vitest';
import { tail_start } from '../src/platform/markdown';
import { median, shown } from './timing';
import { ordinary_reply } from './replies';

const SIZE = 2 * 1024 * 1024;
const TAIL = [8 * 1024, 64 * 1024] as const;
const lines_of = (line: string) => `${line.repeat(Math.ceil(SIZE / line.length)).slice(0, SIZE)}]: /x\n`;

describe('tail_start on 2 MB', () => {
  const lines: string[] = [];
  afterAll(() => {
    console.info(`\ntail_start on 2 MB texts, median of up to 11 runs (target: under 50 ms)`);
    console.info(`${''.padEnd(40)}${'clock'.padStart(13)}${'processor'.padStart(14)}   cut`);
    for (const line of lines) console.info(line);
  });

  it.each([
    ['an ordinary reply', ordinary_reply(SIZE)],
    ['lines of "["', lines_of('[\n')],
    ['lines of "[a"', lines_of('[a\n')],
    ['lines of "- ["', lines_of('- [\n')],
    ['lines of "> [a"', lines_of('> [a\n')],
    ['a line of "[" and a definition', `${'['.repeat(SIZE)}]: /x\n`],
    ['lines of "<"', lines_of('<\n')],
    ['lines of "<div a=b"', lines_of('<div a=b\n')],
    ['lines of "<pre>"', lines_of('<pre>\n')],
    ['lines of "```"', lines_of('```\n')],
    ['lines of "- ```"', lines_of('- ```\n')],
    ['one line of "<a a" without an end', `<a${' a'.repeat(SIZE / 2)}`],
    ['the ordinary reply and a definition', `${ordinary_reply(SIZE)}\n\n[x]: /x\n`],
  ])('%s', async (name, text) => {
    let at = -1;
    const timing = await median(() => (at = tail_start(text, ...TAIL)));
    lines.push(`${name.padEnd(40)}${shown(timing)}   ${at === -1 ? 'none' : `${text.length - at} before the end`}`);
  });
});
