// @vitest-environment node
// Large replies in the real main page, with its sidebar, chat list and lazily loaded renderer, as
// the browser tests serve it (out/, or kivo_pageserve where KIVO_PAGESERVE names it): a stored
// 2 MB reply drawn on selecting its conversation (an ordinary one, and one whose code stands in
// list items) and on a reload with it selected, and 200 kB
// replies streamed from a stand-in of the local model server, 1 kB a frame, plain and with
// footnotes, reference definitions or a literal "[^", and a 2 MB reply streamed 8 kB a frame into
// an 800×600 window. The stand-in takes the model server's ports, so run it in a network namespace
// of its own:
//
//   npm run build
//   unshare -n -- sh -c 'ip link set lo up && npm run bench -- bench/page_reply.bench.ts'
//   KIVO_BENCH_ROUNDS=5 ...                      (rounds of each case; 3 by default)
//
// Medians of runs that alternated between the two builds, on an 8-core machine at a load average
// of 1.5 to 5: four runs of 5 rounds each (20 rounds of each 2 MB case), two of 3 rounds (6 of each
// stream); the longest task is the longest of any round. "Before" is the page of e25a77f; "after"
// this one, whose end-first cut looks for each end mark once and begins near the text's end, whose
// place keeper measures only the parts near the view, and whose stream closes blocks without
// waiting for blank lines. The 2 MB rows wait mostly for the Markdown worker's first answer, the
// reply's last blocks:
//
//                                              until drawn       main thread CPU    longest task
//                                            before   after      before   after    before  after
//   2 MB reply, selected                       306     264 ms      174     164 ms     102    176 ms
//   2 MB reply with code in list items         259     242 ms      160     164 ms      84     84 ms
//   2 MB reply, page loaded with it            548     530 ms      309     328 ms     119    115 ms
//   200 kB streamed, plain                    3486    3496 ms     1846    1669 ms      67     70 ms
//   200 kB streamed, with footnotes           3848    3882 ms     2070    2076 ms     144    197 ms
//   200 kB streamed, with definitions         3880    3868 ms     2128    2004 ms     150    177 ms
//   200 kB streamed, with a literal "[^"      3635    3647 ms     1837    1789 ms      74     72 ms
//
// Before, the code in list items was cut where its two halves do not draw as the whole. Under a
// load of 5 to 15 a row moved by up to a factor of two between runs; only runs that alternate
// compare. The longest task of a case is one round's, and moves most.
//
// The list following a streamed reply's end, against 6f1cfa7, whose list stayed where the reply
// began (1.19 million px above the 2 MB reply's end when its turn ended). Medians of two runs of 3
// rounds of each build, taking turns, at a load of 1.5 to 3.5; the streamed 2 MB also five single
// rounds each by turns (in brackets). A followed reply is laid out and painted as it comes, where
// the list that stayed behind laid out none of it: the main thread works more, the stream is drawn
// as soon, and no task is longer:
//
//                                              until drawn       main thread CPU    longest task
//                                            before   after      before   after    before  after
//   2 MB streamed 8 kB a frame, 800×600        4580    4638 ms     3866    4270 ms     248    282 ms
//                                             (4468    4584)      (3251    4237)      (218    173)
//   200 kB streamed, plain                    3487    3460 ms     1486    2500 ms      64     68 ms
//   200 kB streamed, with footnotes           3808    3829 ms     1742    2658 ms     135    156 ms
//   200 kB streamed, with definitions         3860    3780 ms     1773    2836 ms     147    101 ms
//   200 kB streamed, with a literal "[^"      3608    3566 ms     1549    2672 ms      66     60 ms
//   2 MB reply, selected                        236     239 ms      144     126 ms      97     73 ms
//
// Of the 200 kB plain stream's extra work, by a trace: layout 0.4 s, painting 0.3 s, the page's
// scripts 0.08 s. Followed with each frame's closed blocks drawn as one part, a 2 MB stream the
// page fell behind came in ever larger parts, each laid out whole once in view: at a load of 11 to
// 15, 6.3 s until drawn against 4.6 s, and tasks of 1.2 to 1.5 s; parts of about 16 kB of source
// keep it to the figures above.

import { createServer, type Server } from 'node:http';
import type { BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browser_suite, type OpenedPage } from '../e2e/harness';
import { list_fenced_reply, main_thread_work, ordinary_reply } from './replies';

const suite = browser_suite();
const ROUNDS = Number(process.env.KIVO_BENCH_ROUNDS ?? 3);
const lines: string[] = [];
const ms = (value: number) => `${value.toFixed(0).padStart(6)} ms`;

const LAST_WORDS = 'These are the last words of the reply.';
const AT = '2026-01-03T10:00:00Z';
const stored = (reply: string) => ({
  id: 'c-big',
  title: 'A very long answer',
  createdAt: AT,
  messages: [
    { id: 'm1', role: 'user', content: 'Write it all down', timestamp: AT },
    { id: 'm2', role: 'assistant', content: `${reply}\n\n${LAST_WORDS}`, timestamp: AT, model: 'local' },
  ],
});
const BIG = stored(ordinary_reply(2048 * 1024));
const LIST_FENCED = stored(list_fenced_reply(2048 * 1024));
// What one round of drawing a 2 MB reply may take at most, however slow the machine.
const ROUND_TIMEOUT = 120_000;
const OTHER = { id: 'c-other', title: 'Weekly review notes', createdAt: '2026-01-02T09:00:00Z', messages: [] };

// In the page from its start: its long tasks, and a wait for the last reply to be drawn whole.
function watch_page(): void {
  const bench = { long: [] as number[] };
  (window as unknown as { __bench: unknown }).__bench = bench;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) bench.long.push(entry.duration);
  }).observe({ type: 'longtask', buffered: true });
}
const prepare = (context: BrowserContext) => context.addInitScript(watch_page);

// The time (from the page's start) at which the last reply is drawn to its end, `last`, and is not
// busy, once that frame is painted: the screen the list shows then is final, though text before it
// can still be to come (a long reply's last blocks are drawn first); the time at which all of it
// is there and the nodes of all its parts are built (those away from the view are built once the
// page is idle); and the page's longest task until then.
function drawn(page: OpenedPage, last: string): Promise<{ at: number; whole: number; longest: number }> {
  return page.evaluate(
    (words) =>
      new Promise<{ at: number; whole: number; longest: number }>((done) => {
        let at = 0;
        const check = () => {
          const view = [...document.querySelectorAll('.message-assistant .markdown')].pop();
          // The words stand last, or before the list of footnotes.
          const last = view?.lastElementChild;
          const ends = [last, last?.previousElementSibling].some((e) => e?.textContent?.includes(words));
          const ready = view && !view.hasAttribute('aria-busy') && !document.querySelector('.message-list-waiting') && ends;
          if (!ready) return void requestAnimationFrame(check);
          requestAnimationFrame(() =>
            setTimeout(() => {
              at = performance.now();
              performance.mark('kivo-draw-end');
              whole();
            }, 0),
          );
        };
        const whole = () => {
          if (document.querySelector('.message-assistant .markdown-later')) return void requestAnimationFrame(whole);
          requestAnimationFrame(() =>
            setTimeout(() => {
              const { long } = (window as unknown as { __bench: { long: number[] } }).__bench;
              done({ at, whole: performance.now(), longest: Math.max(0, ...long) });
            }, 0),
          );
        };
        check();
      }),
    last,
  );
}

// Each run: until drawn (wall clock), until all built, the main thread's work until drawn, its
// processor time, and the longest task until all built.
interface Run {
  ms: number;
  whole: number;
  work: number;
  cpu: number;
  longest: number;
}
function report(name: string, runs: Run[]): void {
  const column = (pick: (run: Run) => number) => runs.map(pick).sort((a, b) => a - b).map(ms).join(' ');
  lines.push(`  ${name}`);
  lines.push(`    until drawn ${column((r) => r.ms)} | all built ${column((r) => r.whole)} | main-thread work ${column((r) => r.work)} | of it CPU ${column((r) => r.cpu)} | longest task ${ms(Math.max(...runs.map((r) => r.longest)))}`);
}

async function traced(page: OpenedPage, run: () => Promise<{ at: number; whole: number; longest: number }>, started = false): Promise<Run> {
  if (!started) await suite.browser.startTracing(page, TRACE);
  let trace: Buffer;
  let end: { at: number; whole: number; longest: number };
  try {
    end = await run();
  } finally {
    trace = await suite.browser.stopTracing();
  }
  return { ms: end.at, whole: end.whole, work: main_thread_work(trace), cpu: main_thread_work(trace, 'cpu'), longest: end.longest };
}
const TRACE = { categories: ['toplevel', 'blink.user_timing'] };

// The local model server on its three ports: the model list, the frame's model test, and every
// streamed chat answered with `reply`, `piece` characters every FRAME_MS.
const FRAME_MS = 16;
const PIECE = 1024;
let reply = '';
let piece = PIECE;
const servers: Server[] = [];
async function model_server(): Promise<void> {
  for (const port of [11434, 11435, 11436]) {
    const server = createServer(async (request, response) => {
      let body = '';
      for await (const chunk of request) body += (chunk as Buffer).toString();
      const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': 'GET, POST, OPTIONS' };
      if (request.method === 'OPTIONS') return void response.writeHead(204, cors).end();
      const json = (value: unknown) => response.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify(value));
      if (request.url === '/api/version') return json({ version: '0.20.3' });
      if (request.url === '/api/tags') return json({ models: [{ name: 'gemma4:e4b' }, { name: 'gemma4:e2b' }, { name: 'gemma4:26b' }] });
      if (request.url !== '/api/chat') return json({});
      const asked = JSON.parse(body || '{}') as { stream?: boolean };
      if (asked.stream !== true) return json({ message: { role: 'assistant', content: 'hi' }, done: true });
      response.writeHead(200, { ...cors, 'Content-Type': 'application/x-ndjson' });
      const text = reply;
      const size = piece;
      let at = 0;
      const timer = setInterval(() => {
        if (at >= text.length) {
          clearInterval(timer);
          response.end(`${JSON.stringify({ message: { role: 'assistant', content: '' }, done: true })}\n`);
          return;
        }
        response.write(`${JSON.stringify({ message: { role: 'assistant', content: text.slice(at, at + size) }, done: false })}\n`);
        at += size;
      }, FRAME_MS);
      response.on('close', () => clearInterval(timer));
    });
    await new Promise<void>((ok, fail) => server.once('error', fail).listen(port, '127.0.0.1', ok));
    servers.push(server);
  }
}

// 200 kB replies: ordinary sections, with a footnote reference, a reference link or a literal
// "[^" in each, and the footnotes and definitions at the end, where a model puts them.
const STREAM_BYTES = 200 * 1024;
// What a stream may take at most, however slow the machine.
const STREAM_TIMEOUT = 900_000;
function sections(mark: (n: number) => string): { text: string; count: number } {
  const base = ordinary_reply(STREAM_BYTES).split('\n## ');
  return { text: base.map((part, n) => (n === 0 ? part : `## ${part.replace('\n\n', ` ${mark(n)}\n\n`)}`)).join('\n'), count: base.length };
}
function with_notes(): string {
  const { text, count } = sections((n) => `See the note[^${n}].`);
  return `${text}\n\n${Array.from({ length: count - 1 }, (_, n) => `[^${n + 1}]: Note ${n + 1}, with a *mark*.`).join('\n')}\n\n${LAST_WORDS}\n`;
}
function with_definitions(): string {
  const { text, count } = sections((n) => `See [the docs][d${n}].`);
  return `${text}\n\n${Array.from({ length: count - 1 }, (_, n) => `[d${n + 1}]: https://example.org/docs/${n + 1}`).join('\n')}\n\n${LAST_WORDS}\n`;
}
function with_brackets(): string {
  return `${sections((n) => `Match it with /[^a-z${n}]+/.`).text}\n\n${LAST_WORDS}\n`;
}

// One round of a streamed reply: sent from the composer, until it is drawn and its turn is over.
async function streamed(page: OpenedPage): Promise<Run> {
  const composer = page.getByRole('textbox', { name: 'Message Kivo' });
  await composer.fill('Write it all down');
  const run = await traced(page, async () => {
    const start = await page.evaluate(() => {
      (window as unknown as { __bench: { long: number[] } }).__bench.long.length = 0;
      performance.mark('kivo-draw-start');
      return performance.now();
    });
    await composer.press('Enter');
    const end = await drawn(page, LAST_WORDS);
    await page.getByRole('button', { name: 'Send' }).waitFor({ timeout: STREAM_TIMEOUT });
    return { at: end.at - start, whole: end.whole - start, longest: end.longest };
  });
  expect(run.work).toBeGreaterThan(0);
  return run;
}

describe('large replies in the main page', () => {
  beforeAll(async () => {
    await model_server();
  });
  afterAll(async () => {
    await Promise.all(servers.map((server) => new Promise((ok) => server.close(ok))));
    console.info(`\nlarge replies in the main page, ${ROUNDS} rounds each (fastest first)`);
    for (const line of lines) console.info(line);
  });

  it.each([
    ['', BIG],
    [' with code in list items', LIST_FENCED],
  ])('selecting a conversation with a 2 MB reply%s', async (kind, big) => {
    const runs = [];
    for (let round = 0; round < ROUNDS; round++) {
      // The other conversation, saved last, is selected on load.
      const page = await suite.open('/', { viewport: { width: 1280, height: 800 }, storage: { kivo_conversations: JSON.stringify([OTHER, big]) }, prepare });
      await page.getByText('What can I do for you?').waitFor();
      const run = await traced(page, async () => {
        const start = await page.evaluate((title) => {
          (window as unknown as { __bench: { long: number[] } }).__bench.long.length = 0;
          const item = [...document.querySelectorAll<HTMLElement>('body *')].find((e) => e.children.length === 0 && e.textContent === title)!;
          performance.mark('kivo-draw-start');
          const at = performance.now();
          item.click();
          return at;
        }, big.title);
        const end = await drawn(page, LAST_WORDS);
        return { at: end.at - start, whole: end.whole - start, longest: end.longest };
      });
      runs.push(run);
    }
    report(`2 MB reply${kind}, conversation selected`, runs);
  }, ROUND_TIMEOUT * ROUNDS);

  it('reloading with a 2 MB reply selected', async () => {
    const runs = [];
    for (let round = 0; round < ROUNDS; round++) {
      // The conversations are stored by the page that is then reloaded: seeded before the load,
      // they would be written again by a script that runs before every load of the page, and the
      // time to run it on its 2 MB would count as the page's.
      const page = await suite.open('/', { viewport: { width: 1280, height: 800 }, prepare });
      await page.getByText('What can I do for you?').waitFor();
      await page.evaluate((stored) => localStorage.setItem('kivo_conversations', stored), JSON.stringify([BIG, OTHER]));
      // Nothing of the first load is kept for the second: the browser's cache is off.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      await suite.browser.startTracing(page, TRACE);
      await page.reload();
      runs.push(await traced(page, () => drawn(page, LAST_WORDS), true));
    }
    report('2 MB reply, page loaded with it selected', runs);
  }, ROUND_TIMEOUT * ROUNDS);

  it.each([
    ['plain', ordinary_reply(STREAM_BYTES) + `\n\n${LAST_WORDS}\n`],
    ['with footnotes', with_notes()],
    ['with reference definitions', with_definitions()],
    ['with a literal "[^" in each section', with_brackets()],
  ])('streaming 200 kB %s, 1 kB a frame', async (name, text) => {
    reply = text;
    piece = PIECE;
    const runs = [];
    for (let round = 0; round < ROUNDS; round++) {
      const page = await suite.open('/', { viewport: { width: 1280, height: 800 }, model_server: true, prepare });
      runs.push(await streamed(page));
    }
    report(`streamed 200 kB ${name}, 1 kB a frame`, runs);
  }, STREAM_TIMEOUT * ROUNDS);

  // A 2 MB reply streamed 8 kB a frame into an 800×600 window, the list following its end all the
  // way: where it stands at the turn's end says whether it followed.
  it('streaming 2 MB, 8 kB a frame, followed to its end', async () => {
    reply = ordinary_reply(2048 * 1024) + `\n\n${LAST_WORDS}\n`;
    piece = 8 * PIECE;
    const runs = [];
    const behind: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      const page = await suite.open('/', { viewport: { width: 800, height: 600 }, model_server: true, prepare });
      runs.push(await streamed(page));
      behind.push(await page.evaluate(() => ((box) => box.scrollHeight - box.clientHeight - box.scrollTop)(document.querySelector('.messages')!)));
    }
    report(`streamed 2 MB, 8 kB a frame (view above the end at the turn's end: ${behind.join(', ')} px)`, runs);
  }, STREAM_TIMEOUT * ROUNDS);
});
