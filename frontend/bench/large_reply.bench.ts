// @vitest-environment node
// How long a large assistant reply takes to draw in Chromium: a finished 100 kB and 1.5 MB reply
// drawn once (as on selecting its conversation or on reload), two hostile replies, and a 200 kB
// reply drawn the way the chat turn draws a stream, once per animation frame with what has
// arrived so far. The message view is bundled with its real Markdown renderer and sanitiser.
//
//   npm run bench
import { resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { test_defines } from '../test_defines';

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

function ordinary_reply(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    const part = SECTION.replaceAll('{n}', String(n));
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join('\n').slice(0, bytes);
}

interface Stream {
  frames: number;
  total_ms: number;
  first_ms: number;
  last_ms: number;
  max_ms: number;
}
interface Bench {
  ready: () => Promise<void>;
  draw_once: (text: string) => number;
  draw_stream: (text: string, per_frame: number) => Stream;
}
declare const kivo_bench: Bench;

const CHROMIUM = process.env.KIVO_CHROMIUM || '/usr/bin/chromium';
const lines: string[] = [];
const ms = (value: number) => `${value.toFixed(0).padStart(7)} ms`;

describe('large replies in Chromium', () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    const bundle = await build({
      configFile: false,
      logLevel: 'silent',
      root: resolve(import.meta.dirname, '..'),
      define: test_defines(),
      oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
      build: {
        write: false,
        minify: false,
        lib: { entry: resolve(import.meta.dirname, 'large_reply_page.tsx'), formats: ['iife'], name: 'kivo_bench_page' },
      },
    });
    const output = (Array.isArray(bundle) ? bundle[0]! : bundle) as { output: Array<{ type: string; code?: string }> };
    const code = output.output.find((o) => o.type === 'chunk')!.code!;
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
    page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ content: code });
    await page.evaluate(() => kivo_bench.ready());
    await page.evaluate(() => kivo_bench.draw_once('warm up **the** parser and the sanitiser'));
  });

  afterAll(async () => {
    await browser?.close();
    console.info('\ntime to draw an assistant message in Chromium');
    for (const line of lines) console.info(line);
  });

  it.each([
    ['ordinary reply, 100 kB', ordinary_reply(100 * 1024)],
    ['ordinary reply, 1.5 MB', ordinary_reply(1536 * 1024)],
    ['50 kB of "["', '['.repeat(50 * 1024)],
    ['2000 ">" then a word', '>'.repeat(2000) + 'deep'],
  ])('%s, drawn once', async (name, text) => {
    let result: string;
    try {
      result = ms(await page.evaluate((t) => kivo_bench.draw_once(t), text));
    } catch (error) {
      result = `failed: ${String((error as Error).message).split('\n')[0]}`;
    }
    lines.push(`  ${name.padEnd(34)} ${result}`);
  });

  it('ordinary reply of 200 kB streamed, 1 kB a frame', async () => {
    const text = ordinary_reply(200 * 1024);
    const run = await page.evaluate(([t, n]) => kivo_bench.draw_stream(t, n), [text, 1024] as const);
    expect(run.frames).toBe(200);
    lines.push(
      `  ${'streamed 200 kB, 1 kB a frame'.padEnd(34)} ${ms(run.total_ms)} in all over ${run.frames} frames; ` +
        `a frame: first ten ${run.first_ms.toFixed(1)} ms, last ten ${run.last_ms.toFixed(1)} ms, longest ${run.max_ms.toFixed(0)} ms`,
    );
  });
});
