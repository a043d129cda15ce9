// @vitest-environment node
// How long a large assistant reply takes to draw in Chromium: finished ordinary replies of 100 kB
// to 2 MB drawn once (as on selecting its conversation or on reload), replies built to hit the
// slow paths of a Markdown parser, replies of one huge block (a table, a code block, a paragraph),
// and 200 kB replies drawn the way the chat turn draws a stream, once per animation frame with
// what has arrived so far. The message view is bundled with its
// real Markdown renderer and sanitiser, and served with its Markdown worker, which parses long
// finished replies as in the page.
//
//   npm run bench
//   KIVO_BENCH_WORKER=0 npm run bench    (everything on the main thread, as without a worker)
import { resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { test_defines } from '../test_defines';
import { main_thread_work, ordinary_reply } from './replies';

interface Stream {
  frames: number;
  total_ms: number;
  first_ms: number;
  last_ms: number;
  max_ms: number;
}
interface Drawn {
  first_ms: number;
  total_ms: number;
  longest_task_ms: number;
}
interface Bench {
  ready: () => Promise<void>;
  draw_once: (text: string) => Promise<Drawn>;
  draw_stream: (text: string, per_frame: number) => Stream;
  worker_used: () => boolean;
  without_worker: () => void;
}
declare const kivo_bench: Bench;

const CHROMIUM = process.env.KIVO_CHROMIUM || '/usr/bin/chromium';
const ORIGIN = 'http://bench.kivo.invalid';
const lines: string[] = [];
const ms = (value: number) => `${value.toFixed(0).padStart(7)} ms`;

describe('large replies in Chromium', () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    // Served from an address of its own, as the page is, so that the Markdown worker loads.
    const bundle = await build({
      configFile: false,
      logLevel: 'silent',
      root: resolve(import.meta.dirname, '..'),
      base: '/',
      define: test_defines(),
      oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
      build: {
        write: false,
        minify: false,
        rollupOptions: { input: resolve(import.meta.dirname, 'large_reply_page.tsx'), output: { entryFileNames: 'page.js' } },
      },
    });
    const files = new Map<string, string | Uint8Array>();
    for (const file of (Array.isArray(bundle) ? bundle[0]! : bundle as { output: unknown[] }).output as Array<{ fileName: string; code?: string; source?: string | Uint8Array }>) {
      files.set(`/${file.fileName}`, file.code ?? file.source ?? '');
    }
    files.set('/', '<!doctype html><html><body><script type="module" src="/page.js"></script></body></html>');
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
    page = await browser.newPage();
    await page.route(`${ORIGIN}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      const body = files.get(path);
      if (body === undefined) return route.fulfill({ status: 404 });
      const type = path === '/' ? 'text/html' : path.endsWith('.js') ? 'text/javascript' : 'application/octet-stream';
      return route.fulfill({ status: 200, contentType: type, body: typeof body === 'string' ? body : Buffer.from(body) });
    });
    await page.goto(`${ORIGIN}/`);
    await page.addStyleTag({ path: resolve(import.meta.dirname, '../src/styles/app.css') });
    await page.waitForFunction(() => typeof kivo_bench === 'object');
    await page.evaluate(() => kivo_bench.ready());
    // KIVO_BENCH_WORKER=0: long replies are parsed on the main thread, as without a worker.
    if (process.env.KIVO_BENCH_WORKER === '0') await page.evaluate(() => kivo_bench.without_worker());
    // A first draw of some size, so that the first case is not the one that pays for compiling
    // the parser and the view.
    await page.evaluate((t) => kivo_bench.draw_once(t), ordinary_reply(64 * 1024));
  });

  afterAll(async () => {
    const worker = await page?.evaluate(() => kivo_bench.worker_used());
    await browser?.close();
    console.info(`\ntime to draw an assistant message in Chromium (Markdown worker ${worker ? 'used' : 'not used'})`);
    for (const line of lines) console.info(line);
  });

  it.each([
    ['ordinary reply, 100 kB', ordinary_reply(100 * 1024)],
    ['ordinary reply, 1 MB', ordinary_reply(1024 * 1024)],
    ['ordinary reply, 1.5 MB', ordinary_reply(1536 * 1024)],
    ['ordinary reply, 2 MB', ordinary_reply(2048 * 1024)],
    ['50 kB of "["', '['.repeat(50 * 1024)],
    ['2000 ">" then a word', '>'.repeat(2000) + 'deep'],
    ['200 kB of unmatched "*a _b "', '*a _b '.repeat(34 * 1024)],
    ['200 kB of unclosed "[a](b "', '[a](b '.repeat(34 * 1024)],
    ['200 kB of "<" tags, one line', '<div a="b">x'.repeat(17 * 1024)],
    ['200 kB of HTML-ish lines', '<div class="x">text</div>\n'.repeat(8 * 1024)],
    ['200 kB table of 5000 rows', '| a | b | c |\n|---|:-:|--:|\n' + '| cell | *two* | `3` |\n'.repeat(5000)],
    ['200 kB in one code block', '```ts\n' + 'const value = compute(input) * 2; // note\n'.repeat(5000) + '```\n'],
    ['1 MB in one code block', '```ts\n' + 'const value = compute(input) * 2; // note\n'.repeat(25000) + '```\n'],
    ['one paragraph of 2 MB', 'Words of a paragraph with **bold**, `code` and _marks_ that goes on.\n'.repeat(30000)],
    ['100 kB with 5000 footnotes', Array.from({ length: 5000 }, (_, n) => `Text[^${n}]`).join(' ') + '\n\n' + Array.from({ length: 5000 }, (_, n) => `[^${n}]: note ${n}`).join('\n')],
  ])('%s, drawn once', async (name, text) => {
    let result: string;
    try {
      await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
      const drawn = await page.evaluate((t) => kivo_bench.draw_once(t), text);
      const work = main_thread_work(await browser.stopTracing());
      result = `${ms(drawn.first_ms)} first screen, ${ms(drawn.total_ms)} all, ${ms(work)} of work, longest task ${ms(drawn.longest_task_ms)}`;
    } catch (error) {
      result = `failed: ${String((error as Error).message).split('\n')[0]}`;
    }
    lines.push(`  ${name.padEnd(34)} ${result}`);
  });

  it.each([
    ['ordinary reply of 200 kB', ordinary_reply(200 * 1024)],
    ['200 kB in one code block', '```ts\n' + 'const value = compute(input) * 2; // note\n'.repeat(5000) + '```\n'],
    ['200 kB table of 5000 rows', '| a | b | c |\n|---|:-:|--:|\n' + '| cell | *two* | `3` |\n'.repeat(5000)],
  ])('%s streamed, 1 kB a frame', async (name, text) => {
    const run = await page.evaluate(([t, n]) => kivo_bench.draw_stream(t, n), [text, 1024] as const);
    expect(run.frames).toBe(Math.ceil(text.length / 1024));
    lines.push(
      `  ${`${name}, streamed 1 kB a frame`.padEnd(34)} ${ms(run.total_ms)} in all over ${run.frames} frames; ` +
        `a frame: first ten ${run.first_ms.toFixed(1)} ms, last ten ${run.last_ms.toFixed(1)} ms, longest ${run.max_ms.toFixed(0)} ms`,
    );
  });
});
