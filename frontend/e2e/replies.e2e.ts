// Stored replies that the message list cannot draw as Markdown, selected when the page starts:
// the page shows them (as text where it must) instead of giving way to its error screen.
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { screenshot } from './browser';
import { RUN_LIMIT_MS } from '../src/frame/page_scroll';
import { browser_suite, distance_to_end, pass_setup_screen, settled_distance_to_end } from './harness';
import { serious_accessibility_faults } from './accessibility';

const suite = browser_suite();

const AT = '2026-01-03T10:00:00Z';
// The last conversation saved, so the page selects it on load.
const HOSTILE = {
  id: 'c-hostile',
  title: 'Replies that broke the page',
  createdAt: AT,
  messages: [
    { id: 'm1', role: 'user', content: 'Quote this deeply', timestamp: AT },
    { id: 'm2', role: 'assistant', content: '>'.repeat(2000) + 'deep', timestamp: AT, model: 'local' },
    // Deep enough to exhaust any browser's stack in the renderer.
    { id: 'm3', role: 'assistant', content: '>'.repeat(50000) + 'deeper still', timestamp: AT, model: 'local' },
    {
      id: 'm4',
      role: 'assistant',
      content: 'Three agents **answered**.',
      timestamp: AT,
      model: 'local',
      orchestration: { agentsUsed: 3, durationMs: 4200, subtaskDescriptions: 'Plan, Search, Write' },
    },
  ],
};
const OTHER = { id: 'c-other', title: 'Weekly review notes', createdAt: '2026-01-02T09:00:00Z', messages: [] };

const open = (viewport: { width: number; height: number }) =>
  suite.open_app('/', { viewport, storage: { kivo_conversations: JSON.stringify([HOSTILE, OTHER]) } });

// The desktop's engine sends no scrollend event and does no scroll anchoring: the list following
// its end is tested both ways.
const ENGINES = [
  { engine: 'with scrollend', scrollend: true },
  { engine: 'without scrollend or anchoring', scrollend: false },
];

async function shows_the_conversation(page: Page): Promise<void> {
  await page.locator('.message-assistant strong', { hasText: 'answered' }).waitFor();
  await page.getByText('3 agents · 4.2s').waitFor();
  await page.locator('.message-assistant .markdown', { hasText: /deep\s*$/ }).waitFor();
  await page.locator('.message-assistant .markdown', { hasText: 'deeper still' }).waitFor();
  await page.getByRole('textbox', { name: 'Message Kivo' }).waitFor();
  expect(await page.getByText('Something went wrong').count()).toBe(0);
}

describe('stored replies the renderer cannot handle', () => {
  it('are shown when their conversation is selected on load, and again after a reload', async () => {
    const page = await open({ width: 800, height: 600 });
    await shows_the_conversation(page);
    expect(await page.locator('.message-subtasks').textContent()).toBe('');
    await screenshot(page, 'replies-hostile-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);

    await page.reload();
    await pass_setup_screen(page);
    await shows_the_conversation(page);
    // The rest of the page still works: another conversation opens.
    await page.getByText('Weekly review notes').click();
    await page.getByText('What can I do for you?').waitFor();
  });

  it('are shown on a phone-sized screen', async () => {
    const page = await open({ width: 390, height: 844 });
    await shows_the_conversation(page);
    await screenshot(page, 'replies-hostile-390');
  });
});

// A reply of every kind of attack on the renderer, and a long reply drawn a piece at a time (long
// enough to be parsed in the Markdown worker).
const HOSTILE_MARKDOWN = [
  '<img src=x onerror="window.__kivo_pwned = 1"> <script>window.__kivo_pwned = 2</script>',
  '[click](javascript:window.__kivo_pwned=3) [tab](<java\tscript:window.__kivo_pwned=4>) ![x](javascript:window.__kivo_pwned=5)',
  '<svg onload="window.__kivo_pwned = 6"><circle r=4 /></svg>',
  '<math><mtext><table><mglyph><style><img src=x onerror="window.__kivo_pwned = 7">',
  'a <pre> <img src=x onerror="window.__kivo_pwned = 8"// b',
  '<details open ontoggle="window.__kivo_pwned = 9">x</details> <div><div><b onmouseover="window.__kivo_pwned = 10">nested</b></div></div>',
  'The end of the hostile reply.',
].join('\n\n');
const LAST_WORDS = 'These are the last words of a long reply.';
const LONG_REPLY =
  Array.from({ length: 3000 }, (_, n) => `## Part ${n}\n\nParagraph ${n} with **bold** text and a [link](https://kivo.invalid/${n}).\n\n- one\n- two\n`).join('\n') +
  `\n${LAST_WORDS}\n`;
const LONG = {
  id: 'c-long',
  title: 'A long answer',
  createdAt: AT,
  messages: [
    { id: 'l1', role: 'user', content: 'Tell me everything', timestamp: AT },
    { id: 'l2', role: 'assistant', content: HOSTILE_MARKDOWN, timestamp: AT, model: 'local' },
    { id: 'l3', role: 'assistant', content: LONG_REPLY, timestamp: AT, model: 'local' },
  ],
};

describe.each(ENGINES)('a long stored reply ($engine)', ({ scrollend }) => {
  it('shows whole when its conversation opens, with the list at its end and its text found and selected by the browser, and hostile markup inert', async () => {
    const page = await suite.open_app('/', { viewport: { width: 800, height: 600 }, scrollend, storage: { kivo_conversations: JSON.stringify([LONG, OTHER]) } });
    const last = page.locator('.message-assistant .markdown:not([aria-busy]) p', { hasText: LAST_WORDS });
    await last.waitFor();
    // The list has kept to its end while the rest was drawn: the last words are in view.
    await expect.poll(() => paragraph_in_view(page, LAST_WORDS)).toBe(true);
    expect(await page.evaluate((words) => (window as unknown as { find(text: string): boolean }).find(words) && String(getSelection()), LAST_WORDS)).toBe(LAST_WORDS);

    await page.getByText('The end of the hostile reply.').waitFor();
    const found = await page.evaluate(() => ({
      pwned: (window as unknown as { __kivo_pwned?: unknown }).__kivo_pwned ?? null,
      markup: document.querySelectorAll('.markdown :is(img[src], script, svg, math, style, details, div b, [onerror], [onload], [onmouseover])').length,
      links: [...document.querySelectorAll('.markdown a[href]')].map((a) => a.getAttribute('href')).filter((href) => !href!.startsWith('https://kivo.invalid/')),
    }));
    expect(found).toEqual({ pwned: null, markup: 0, links: [] });
    // The parts away from the view are built once the page is idle: the browser finds its middle too.
    await expect.poll(() => page.evaluate(() => document.querySelectorAll('.markdown-later').length)).toBe(0);
    const middle = 'Paragraph 1500 with bold text';
    expect(await page.evaluate((words) => (getSelection()!.removeAllRanges(), (window as unknown as { find(text: string): boolean }).find(words)) && String(getSelection()), middle)).toBe(middle);
    await screenshot(page, 'replies-long-800');
  });
});

// One huge block of each kind, drawn a batch of lines at a time: still one block, copied whole,
// found by the browser, the table's columns aligned from its first row to its last.
const CODE = Array.from({ length: 8000 }, (_, n) => `const value_${n} = compute(input) * 2; // note`).join('\n') + `\n// ${'a long line '.repeat(40)}\nreturn "the last line of the code";`;
const ROWS = 5000;
const TABLE = '| Name | Value | Note |\n|:--|--:|---|\n' + Array.from({ length: ROWS }, (_, n) => `| row ${n} | ${n * 7} | *note* ${n} |`).join('\n') + '\n';
const PARAGRAPH = Array.from({ length: 20000 }, (_, n) => `Words of line ${n} with **bold** and \`code\`.`).join('\n');
const BLOCKS = {
  id: 'c-blocks',
  title: 'Huge blocks',
  createdAt: AT,
  messages: [
    { id: 'b1', role: 'user', content: 'Show me everything', timestamp: AT },
    { id: 'b2', role: 'assistant', content: '```ts\n' + CODE + '\n```\n', timestamp: AT, model: 'local' },
    { id: 'b3', role: 'assistant', content: TABLE, timestamp: AT, model: 'local' },
    { id: 'b4', role: 'assistant', content: PARAGRAPH, timestamp: AT, model: 'local' },
  ],
};

describe.each(ENGINES)('a reply of one huge block ($engine)', ({ scrollend }) => {
  it('draws a code block, a table and a paragraph each as one block that is copied whole and found by the browser', async () => {
    const page = await suite.open_app('/', { viewport: { width: 800, height: 600 }, scrollend, storage: { kivo_conversations: JSON.stringify([BLOCKS, OTHER]) } });
    await page.locator('.message-assistant .markdown:not([aria-busy]) td', { hasText: `row ${ROWS - 1}` }).waitFor();
    await page.locator('.message-assistant .markdown:not([aria-busy]) code', { hasText: 'the last line of the code' }).waitFor();
    await page.locator('.message-assistant .markdown:not([aria-busy]) p', { hasText: 'Words of line 19999 ' }).waitFor();
    // The list has kept to its end while the rest was drawn.
    await expect
      .poll(() =>
        page.evaluate(() => {
          const box = document.querySelector('.messages')!.getBoundingClientRect();
          const end = [...document.querySelectorAll('.markdown p')].at(-1)!.getBoundingClientRect();
          return end.bottom > box.top && end.bottom <= box.bottom;
        }),
      )
      .toBe(true);
    const drawn = await page.evaluate(() => {
      const selected = (node: Node) => {
        const range = document.createRange();
        range.selectNodeContents(node);
        getSelection()!.removeAllRanges();
        getSelection()!.addRange(range);
        return String(getSelection());
      };
      const [code_reply, table_reply, paragraph_reply] = [...document.querySelectorAll('.message-assistant .markdown')];
      const code = code_reply!.querySelectorAll('pre code');
      const table = table_reply!.querySelectorAll('table');
      const rows = [...table[0]!.querySelectorAll('tbody tr')];
      const columns = (row: Element) => [...row.children].map((cell) => Math.round(cell.getBoundingClientRect().left));
      const paragraph = paragraph_reply!.querySelectorAll('p');
      return {
        code_blocks: code.length,
        code_class: code[0]!.className,
        code_text: code[0]!.textContent,
        code_copied: selected(code[0]!),
        tables: table.length,
        heads: table[0]!.querySelectorAll('thead tr').length,
        sections: table[0]!.tBodies.length,
        rows: rows.length,
        aligned: JSON.stringify(columns(rows.at(-1)!)) === JSON.stringify(columns(table[0]!.querySelector('thead tr')!)),
        table_copied_lines: selected(table[0]!).trim().split('\n').length,
        paragraphs: paragraph.length,
        paragraph_copied: selected(paragraph[0]!).replace(/\s+/g, ' ').trim(),
        // The code and the paragraph are long enough to be parsed in the Markdown worker.
        worker: performance.getEntriesByType('resource').some((entry) => entry.name.includes('markdown_worker')),
      };
    });
    expect(drawn).toMatchObject({ code_blocks: 1, code_class: 'language-ts', tables: 1, heads: 1, rows: ROWS, aligned: true, table_copied_lines: ROWS + 1, paragraphs: 1, worker: true });
    // Drawn in batches, yet copied as the one text it is.
    expect(drawn.sections).toBeGreaterThan(1);
    expect(drawn.code_text).toBe(CODE);
    expect(drawn.code_copied).toBe(CODE);
    expect(drawn.paragraph_copied).toBe(PARAGRAPH.replace(/\*\*|`/g, '').replace(/\s+/g, ' '));
    for (const text of ['return "the last line of the code";', `row ${ROWS - 1}`, 'Words of line 19999 with']) {
      expect(await page.evaluate((t) => (getSelection()!.removeAllRanges(), (window as unknown as { find(text: string): boolean }).find(t)) && String(getSelection()), text)).toBe(text);
    }
    // The code block's longest line, once in view, can be scrolled to.
    await page.evaluate(() => document.querySelector('.message-assistant pre code')!.lastElementChild!.scrollIntoView());
    await expect.poll(() => page.evaluate(() => ((pre) => pre.scrollWidth > pre.clientWidth + 1000)(document.querySelector('.message-assistant pre')!))).toBe(true);
    await screenshot(page, 'replies-blocks-800');
  });
});

// Runs in the page before its scripts: the Markdown worker's answers after its first wait until the
// page begins its own smooth scroll to the list's end once the list shows; they then come at once,
// as a busy machine gives them, and are drawn while that scroll runs. `__kivo_answers_held()` is
// called once the last answer waits.
function hold_answers_for_the_smooth_scroll(): void {
  const Real = window.Worker;
  const held: Array<() => void> = [];
  let first = true;
  let open = false;
  window.Worker = class extends Real {
    override addEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions): void {
      if (type !== 'message' || typeof listener !== 'function') return super.addEventListener(type, listener, options);
      super.addEventListener(
        type,
        (event) => {
          // The first answer comes: the page takes a worker that says nothing for a while as broken.
          if (open || first) listener(event);
          else held.push(() => listener(event));
          first = false;
          if ((event as MessageEvent<{ done?: boolean }>).data.done) (window as unknown as { __kivo_answers_held: () => void }).__kivo_answers_held();
        },
        options,
      );
    }
  };
  const scroll_to = Element.prototype.scrollTo;
  Element.prototype.scrollTo = function (this: Element, ...args: unknown[]) {
    scroll_to.apply(this, args as Parameters<Element['scrollTo']>);
    if ((args[0] as ScrollToOptions | undefined)?.behavior !== 'smooth' || !this.matches('.messages')) return;
    if (open || document.querySelector('.message-list:not(.message-list-waiting)') === null) return;
    open = true;
    // How far short of the list's end the view was as the scroll began.
    const box = document.querySelector('.messages')!;
    (window as unknown as { __kivo_released_short_of_end: number }).__kivo_released_short_of_end = box.scrollHeight - box.clientHeight - box.scrollTop;
    setTimeout(() => held.splice(0).forEach((deliver) => deliver()));
  };
}

// After the code, a table: screens taller drawn than as the text the list holds before the renderer
// loads, which is as far as the view can stand then; so the smooth scroll, once the list shows, has
// those screens to go.
const AFTER_THE_CODE = '| Step | Value |\n|:--|--:|\n' + Array.from({ length: 1000 }, (_, n) => `| step ${n} | ${n * 7} |`).join('\n') + `\n\n${LAST_WORDS}\n`;
const CODE_FIRST = {
  id: 'c-code',
  title: 'Code first',
  createdAt: AT,
  messages: [
    { id: 'k1', role: 'user', content: 'Show me the code', timestamp: AT },
    { id: 'k2', role: 'assistant', content: '```ts\n' + CODE + '\n```\n', timestamp: AT, model: 'local' },
    { id: 'k3', role: 'assistant', content: AFTER_THE_CODE, timestamp: AT, model: 'local' },
  ],
};

// The code alone, its reply the list's last.
const CODE_ALONE = { ...CODE_FIRST, id: 'c-code-alone', title: 'Code alone', messages: CODE_FIRST.messages.slice(0, 2) };

// The reader's move up a screen without wheel, touch or pointer.
const MOVES_UP = [
  // As finding in the page or assistive technology moves the view: from a script, with no input event.
  { means: 'by other means', up: (page: Page) => page.evaluate(() => ((box) => void (box.scrollTop -= box.clientHeight))(document.querySelector('.messages')!)) },
  // The keyboard alone, from a control in the list.
  {
    means: 'with PageUp',
    up: async (page: Page) => {
      await page.evaluate(() => document.querySelector<HTMLElement>('.message-assistant .message-copy')!.focus({ preventScroll: true }));
      await page.keyboard.press('PageUp');
    },
  },
];

// The Markdown renderer's module comes once `released` settles; the list waits out of sight until
// it has.
async function hold_the_renderer(context: BrowserContext, released: Promise<void>): Promise<void> {
  await context.route(/\/assets\/markdown-[^/]*\.js$/, (route) => released.then(() => route.continue()).catch(() => {}));
}

describe.each(ENGINES)('the list following its end ($engine)', ({ scrollend }) => {
  it('keeps to its end when a long reply above the view comes in while the list scrolls smoothly there', async () => {
    // The renderer loads, and the list shows, once every answer waits.
    let answers_held = () => {};
    const held = new Promise<void>((resolve) => (answers_held = resolve));
    const page = await suite.open_app('/', {
      viewport: { width: 800, height: 600 },
      scrollend,
      init: hold_answers_for_the_smooth_scroll,
      storage: { kivo_conversations: JSON.stringify([CODE_FIRST]) },
      prepare: async (context) => {
        await context.exposeFunction('__kivo_answers_held', answers_held);
        await hold_the_renderer(context, held);
      },
    });
    await page.locator('.message-assistant .markdown:not([aria-busy]) code', { hasText: 'the last line of the code' }).waitFor();
    // The answers came with screens still to go.
    expect(await page.evaluate(() => (window as unknown as { __kivo_released_short_of_end: number }).__kivo_released_short_of_end)).toBeGreaterThan(1200);
    await expect.poll(() => paragraph_in_view(page, LAST_WORDS)).toBe(true);
  });

  it.each(MOVES_UP)('stays where the reader moved the view $means while a reply opened from the list is drawn from its start', async ({ up }) => {
    const page = await suite.open_app('/', {
      viewport: { width: 800, height: 600 },
      scrollend,
      storage: { kivo_conversations: JSON.stringify([OTHER, CODE_ALONE]) },
      prepare: async (context) => {
        // The first answer comes: the page takes a worker that says nothing for a while as broken.
        await context.addInitScript(hold_the_fill, 1);
        await context.addInitScript(count_rested_scrolls, RUN_LIMIT_MS);
      },
    });
    await page.getByText('What can I do for you?').waitFor();
    await page.getByText(CODE_ALONE.title).click();
    // The page's scroll to the list's end, begun as the conversation opened, has ended. The list
    // was shorter than the view: the code is drawn from its start, having no last blocks to draw
    // first, and one answer is too little to draw.
    await page_scrolls_rested(page);
    // Screens of the code come; the rest waits for the test.
    await page.evaluate(() => (window as unknown as { __kivo_let_fill: (count: number) => void }).__kivo_let_fill(9));
    await page.locator('.message-assistant .markdown[aria-busy] .code-lines').first().waitFor();
    await page.waitForFunction(() => ((box) => box.scrollHeight > 5 * box.clientHeight)(document.querySelector('.messages')!));

    // Down a few screens, as finding in the page moves the view (a scroll toward the end, which
    // keeps following it), seen by the page in a frame of its own; then up a screen.
    await page.evaluate(() => {
      const box = document.querySelector('.messages')!;
      box.scrollTop = 3 * box.clientHeight;
      return new Promise((done) => requestAnimationFrame(done));
    });
    await scrolled_by(page, () => up(page));
    await page.evaluate(() => {
      (window as unknown as { __kivo_seen: Element }).__kivo_seen = document.querySelector('.message-assistant pre')!;
    });
    expect(await seen_moves_as_the_text_comes(page)).toBeLessThan(2);
  });
});

interface RestedScrolls {
  __kivo_scrolls: number;
  __kivo_rested: number;
}

// Runs in the page before its scripts: `__kivo_scrolls` counts the page's smooth scrolls of the list,
// `__kivo_rested` those whose run has surely ended: by a timer as long as the run's limit, set after
// the page's own for it (timers of the same length fire in the order they were set). While a run
// lasts, only the reader's input stops the list following its end.
function count_rested_scrolls(limit: number): void {
  const counts = window as unknown as RestedScrolls;
  counts.__kivo_scrolls = 0;
  counts.__kivo_rested = 0;
  const scroll_to = Element.prototype.scrollTo;
  Element.prototype.scrollTo = function (this: Element, ...args: unknown[]) {
    scroll_to.apply(this, args as Parameters<Element['scrollTo']>);
    if ((args[0] as ScrollToOptions | undefined)?.behavior !== 'smooth' || !this.matches('.messages')) return;
    const scroll = ++counts.__kivo_scrolls;
    setTimeout(() => (counts.__kivo_rested = Math.max(counts.__kivo_rested, scroll)), limit);
  };
}

// Waits until the page has begun more than `after` smooth scrolls and the run of every one has
// ended (count_rested_scrolls).
function page_scrolls_rested(page: Page, after = 0): Promise<unknown> {
  return page.waitForFunction((after) => ((w) => w.__kivo_scrolls > after && w.__kivo_rested === w.__kivo_scrolls)(window as unknown as RestedScrolls), after);
}

// Whether the paragraph of exactly these words stands whole in the message list's view.
function paragraph_in_view(page: Page, words: string): Promise<boolean> {
  return page.evaluate((text) => {
    const box = document.querySelector('.messages')!.getBoundingClientRect();
    const paragraph = [...document.querySelectorAll('.markdown p')].find((p) => p.textContent === text)!.getBoundingClientRect();
    return paragraph.top >= box.top && paragraph.bottom <= box.bottom;
  }, words);
}

// A 2 MB stored reply, drawn end first: its last blocks at once, then the text before them, which
// this test holds back until it lets it through. Each section has a numbered heading, so where the
// reader is can be told by the heading at the top of the view.
const STEP_SECTION = (n: number) =>
  [
    `## Step ${n}: setting things up`,
    '',
    `This part explains **what happens** and _why_, with \`inline code\`, a [link](https://kivo.invalid/docs/${n}) and a`,
    'sentence that goes on for a while so that paragraphs have the length they usually have in a reply from a model.',
    '',
    '- first point with **bold** text',
    '- second point with a `value` and ~~old~~ new',
    '',
    '```ts',
    `function step${n}(input: string): number {`,
    `  return input.length * ${n};`,
    '}',
    '```',
    '',
    '| Name | Value |',
    '|:--|--:|',
    `| alpha | ${n} |`,
    '',
  ].join('\n');
const STEPS = Math.ceil((2048 * 1024) / STEP_SECTION(1000).length);
const FILLED = {
  id: 'c-filled',
  title: 'A very long answer',
  createdAt: AT,
  messages: [
    { id: 'f1', role: 'user', content: 'Write it all down', timestamp: AT },
    { id: 'f2', role: 'assistant', content: Array.from({ length: STEPS }, (_, n) => STEP_SECTION(n + 1)).join('\n') + `\n${LAST_WORDS}\n`, timestamp: AT, model: 'local' },
  ],
};

// Runs in the page before its scripts: the Markdown worker's answers other than the last blocks
// and the first `front` wait until the test calls `__kivo_let_fill(count)`, which lets `count` more
// come, as they come, or without one all of them.
function hold_the_fill(front = 0): void {
  const Real = window.Worker;
  const held: Array<() => void> = [];
  let allowed = front;
  (window as unknown as { __kivo_let_fill: (count?: number) => void }).__kivo_let_fill = (count = Infinity) => {
    allowed += count;
    for (; allowed > 0 && held.length > 0; allowed--) held.shift()!();
  };
  window.Worker = class extends Real {
    override addEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions): void {
      if (type !== 'message' || typeof listener !== 'function') return super.addEventListener(type, listener, options);
      super.addEventListener(
        type,
        (event) => {
          const tail = 'tail' in (event as MessageEvent<object>).data;
          if (!tail && allowed <= 0) return void held.push(() => listener(event));
          if (!tail) allowed--;
          listener(event);
        },
        options,
      );
    }
  };
}

interface ViewState {
  heading: number | null; // of the topmost section heading in view
  loading: boolean; // the loading line is in view
  gap: { top: number; bottom: number } | null; // the box of text still to come, from the view's top
  height: number; // of the view
}

function view_state(page: Page): Promise<ViewState> {
  return page.evaluate(() => {
    const view = document.querySelector('.messages')!.getBoundingClientRect();
    const in_view = (element: Element) => ((box) => box.bottom > view.top && box.top < view.bottom)(element.getBoundingClientRect());
    // Only the parts in view are looked into: asking where a heading is in a part away from it
    // would lay that part out.
    const parts = [...document.querySelector('.message-assistant .markdown')!.children].filter(in_view);
    const heading = parts.flatMap((part) => [...part.querySelectorAll('h2')]).find(in_view);
    const line = document.querySelector('.markdown-gap-line');
    const gap = document.querySelector('.markdown-gap')?.getBoundingClientRect();
    return {
      heading: heading ? Number(/Step (\d+)/.exec(heading.textContent!)![1]) : null,
      loading: line !== null && line.textContent === 'Loading earlier text…' && in_view(line),
      gap: gap ? { top: gap.top - view.top, bottom: gap.bottom - view.top } : null,
      height: view.height,
    };
  });
}

// Wheels the list up by 100 px and waits for the scroll to end.
async function wheel_up(page: Page): Promise<ViewState> {
  await scrolled_by(page, () => page.mouse.wheel(0, -100));
  return view_state(page);
}

// Moves the list and waits for the scroll to end: the list has moved (or stands at its top) and
// holds still for three frames.
async function scrolled_by(page: Page, move: () => Promise<unknown>): Promise<void> {
  const before = await page.evaluate(() => {
    (window as unknown as { __kivo_still: unknown }).__kivo_still = { at: -1, frames: 0 };
    return document.querySelector('.messages')!.scrollTop;
  });
  await move();
  await page.waitForFunction(
    (before) => {
      const now = document.querySelector('.messages')!.scrollTop;
      const still = (window as unknown as { __kivo_still: { at: number; frames: number } }).__kivo_still;
      still.frames = now === still.at ? still.frames + 1 : 0;
      still.at = now;
      return (now !== before || now === 0) && still.frames >= 3;
    },
    before,
    { polling: 'raf' },
  );
}

// The steps after which the reader was thrown elsewhere: the heading at the top of the view is
// neither the one before nor one of the three before it, or the box of text still to come is in
// view without its line.
function jumps(states: ViewState[]): ViewState[] {
  let last: number | null = null;
  return states.filter((state) => {
    const thrown = state.heading !== null && last !== null && (state.heading > last || state.heading < last - 3);
    const silent = state.gap !== null && state.gap.bottom > 0 && state.gap.top < state.height && !state.loading;
    last = state.heading ?? last;
    return thrown || silent;
  });
}

// Lets the text held back come in and waits until all of it is drawn and built: how far the element
// marked `__kivo_seen` moved on screen meanwhile (within a pixel either side: the list scrolls by
// whole pixels).
async function seen_moves_as_the_text_comes(page: Page): Promise<number> {
  const seen = await page.evaluate(() => (window as unknown as { __kivo_seen: Element }).__kivo_seen.getBoundingClientRect().top);
  await page.evaluate(() => (window as unknown as { __kivo_let_fill: () => void }).__kivo_let_fill());
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.markdown[aria-busy], .markdown-later').length)).toBe(0);
  const after = await page.evaluate(() => ((seen) => seen.isConnected && seen.getBoundingClientRect().top)((window as unknown as { __kivo_seen: Element }).__kivo_seen));
  return Math.abs(Number(after) - seen);
}

describe.each(ENGINES)('a long stored reply while the text before its end comes in ($engine)', ({ scrollend }) => {
  it('keeps the reader where they are as they scroll up into that text, and as it comes', async () => {
    const page = await suite.open_app('/', { viewport: { width: 800, height: 600 }, scrollend, init: hold_the_fill, storage: { kivo_conversations: JSON.stringify([FILLED]) } });
    await page.locator('.message-assistant .markdown p', { hasText: LAST_WORDS }).waitFor();
    await page.locator('.markdown-gap').waitFor({ state: 'attached' });
    const list = (await page.locator('.messages').boundingBox())!;
    await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);

    // Up from the end until the box of text still to come fills the view's upper half.
    const states = [await view_state(page)];
    while (states.length < 400 && !(states.at(-1)!.gap!.bottom > states.at(-1)!.height / 2)) states.push(await wheel_up(page));
    expect(jumps(states)).toEqual([]);
    expect(states.at(-1)!.gap!.bottom).toBeGreaterThan(states.at(-1)!.height / 2);
    expect(states.at(-1)!.loading).toBe(true);
    await screenshot(page, 'replies-filling-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);
    // On a narrow screen the line still shows.
    await page.setViewportSize({ width: 390, height: 844 });
    await expect.poll(() => view_state(page).then((state) => state.loading)).toBe(true);
    await screenshot(page, 'replies-filling-390');
    await page.setViewportSize({ width: 800, height: 600 });

    // What the reader sees below the box stays where it is as the text comes in above it.
    await page.evaluate(() => {
      (window as unknown as { __kivo_seen: Element }).__kivo_seen = document.querySelector('.markdown-gap')!.nextElementSibling!.firstElementChild!;
    });
    expect(await seen_moves_as_the_text_comes(page)).toBeLessThan(2);
    // The text is whole: every section once, in order.
    const headings = await page.evaluate(() => [...document.querySelectorAll('.message-assistant .markdown h2')].map((h) => Number(/Step (\d+)/.exec(h.textContent!)![1])));
    expect(headings).toEqual(Array.from({ length: STEPS }, (_, n) => n + 1));
    expect(await page.getByText('Loading earlier text…').count()).toBe(0);

    // On up into the text that came: section after section, never elsewhere.
    const further = [await view_state(page)];
    for (let step = 0; step < 20; step++) further.push(await wheel_up(page));
    expect(jumps(further)).toEqual([]);
    expect(further.at(-1)!.heading).toBeLessThan(further[0]!.heading!);
    await screenshot(page, 'replies-filled-800');
  });

  it('stays at its true end when the page scrolls there smoothly from its true end, as the renderer loads late', async () => {
    let release = () => {};
    const renderer_held = new Promise<void>((resolve) => (release = resolve));
    const page = await suite.open_app('/', {
      viewport: { width: 800, height: 600 },
      scrollend,
      init: hold_the_fill,
      prepare: async (context) => {
        await context.addInitScript(count_rested_scrolls, RUN_LIMIT_MS);
        await hold_the_renderer(context, renderer_held);
      },
      storage: { kivo_conversations: JSON.stringify([FILLED]) },
    });
    // The reply's last blocks are drawn while the list waits out of sight for the renderer, and
    // the list follows its end.
    await page.locator('.markdown-gap').waitFor({ state: 'attached' });
    await expect.poll(() => distance_to_end(page)).toBeLessThan(2);
    const scrolls = await page.evaluate(() => (window as unknown as RestedScrolls).__kivo_scrolls);
    release();
    await page.locator('.message-list:not(.message-list-waiting)').waitFor();
    await page_scrolls_rested(page, scrolls);
    expect(await settled_distance_to_end(page)).toBeLessThan(2);
  });

  it('stays where the reader moved the view by other means than wheel, touch, pointer or key when the text comes in', async () => {
    const page = await suite.open_app('/', {
      viewport: { width: 800, height: 600 },
      scrollend,
      init: hold_the_fill,
      prepare: (context) => context.addInitScript(count_rested_scrolls, RUN_LIMIT_MS),
      storage: { kivo_conversations: JSON.stringify([FILLED]) },
    });
    await page.locator('.message-assistant .markdown p', { hasText: LAST_WORDS }).waitFor();
    await page.locator('.markdown-gap').waitFor({ state: 'attached' });
    // The list follows the end at first, and the page's scroll there has ended.
    await expect.poll(() => distance_to_end(page)).toBeLessThan(2);
    await page_scrolls_rested(page);

    // A screen up, as finding in the page or assistive technology moves it: from a script, with no
    // input event. The list stays there as the text comes in.
    await page.evaluate(() => {
      const box = document.querySelector('.messages')!;
      box.scrollTop -= box.clientHeight;
      const view = box.getBoundingClientRect();
      const first = [...document.querySelectorAll('.message-assistant .markdown-part > *')].find((block) => block.getBoundingClientRect().top >= view.top)!;
      (window as unknown as { __kivo_seen: Element }).__kivo_seen = first;
    });
    expect(await seen_moves_as_the_text_comes(page)).toBeLessThan(2);
  });
});

// Runs in the page before its scripts: the local model server's streamed chat answers come as the
// test sends them, `__kivo_stream(text)` a piece and `__kivo_stream()` the end; `__kivo_streams`
// counts those begun. The frame's model test is answered at once.
function hold_the_stream(): void {
  const w = window as unknown as { __kivo_streams: number; __kivo_stream: (text?: string) => void };
  const real = window.fetch.bind(window);
  const encoder = new TextEncoder();
  const line = (content: string, done: boolean) => encoder.encode(`${JSON.stringify({ model: 'gemma4:e4b', message: { role: 'assistant', content }, done })}\n`);
  let open: ReadableStreamDefaultController<Uint8Array> | null = null;
  w.__kivo_streams = 0;
  w.__kivo_stream = (text) => {
    if (!open) throw new Error('no reply is streaming');
    if (text !== undefined) return open.enqueue(line(text, false));
    open.enqueue(line('', true));
    open.close();
    open = null;
  };
  window.fetch = (input, init) => {
    const url = input instanceof Request ? input.url : String(input);
    if (!/^http:\/\/localhost:1143[4-6]\/api\/chat$/.test(url)) return real(input, init);
    const asked = JSON.parse(typeof init?.body === 'string' ? init.body : '{}') as { stream?: boolean };
    if (asked.stream === false) return Promise.resolve(Response.json({ model: 'gemma4:e4b', message: { role: 'assistant', content: 'hi' }, done: true }));
    w.__kivo_streams++;
    return Promise.resolve(new Response(new ReadableStream<Uint8Array>({ start: (controller) => void (open = controller) }), { headers: { 'Content-Type': 'application/x-ndjson' } }));
  };
}

// A reply of a few hundred lines, a paragraph each, sent in pieces of ten lines.
const STREAMED_LINES = 240;
const streamed_line = (reply: string, n: number) => `${reply} line ${n} of the streamed reply, with **bold** words in it.`;
const streamed_pieces = (reply: string) =>
  Array.from({ length: STREAMED_LINES / 10 }, (_, piece) =>
    Array.from({ length: 10 }, (_, n) => `${streamed_line(reply, piece * 10 + n + 1)}\n\n`).join(''),
  );

// Sends a message and waits for its reply to begin streaming.
async function send_and_stream(page: Page, text: string, streams: number): Promise<void> {
  const composer = page.getByRole('textbox', { name: 'Message Kivo' });
  await composer.fill(text);
  await composer.press('Enter');
  await page.waitForFunction((count) => (window as unknown as { __kivo_streams: number }).__kivo_streams === count, streams);
}

// Sends the next piece of the reply and waits until it is drawn and two frames have passed.
async function stream_piece(page: Page, piece: string, last_line: string): Promise<void> {
  await page.evaluate((text) => (window as unknown as { __kivo_stream: (text?: string) => void }).__kivo_stream(text), piece);
  await page.locator('.message-assistant .markdown p', { hasText: last_line }).waitFor();
  await frames(page, 2);
}

function frames(page: Page, count: number): Promise<unknown> {
  return page.evaluate((n) => new Promise<void>((done) => {
    const next = (left: number) => (left === 0 ? done() : requestAnimationFrame(() => next(left - 1)));
    next(n);
  }), count);
}

// Where the paragraph of these words stands against the list's view: above it, in it or below.
function where_is(page: Page, words: string): Promise<'above' | 'in view' | 'below'> {
  return page.evaluate((text) => {
    const view = document.querySelector('.messages')!.getBoundingClientRect();
    const p = [...document.querySelectorAll('.message-assistant .markdown p')].find((e) => e.textContent === text)!.getBoundingClientRect();
    return p.bottom <= view.top ? 'above' : p.top >= view.bottom ? 'below' : p.bottom <= view.bottom + 1 ? 'in view' : 'below';
  }, words);
}

// The reader's move up midway through a streamed reply, by the keyboard alone or the wheel.
const READER_MOVES = [
  {
    means: 'with PageUp',
    up: async (page: Page) => {
      await page.evaluate(() => document.querySelector<HTMLElement>('.message-user .message-copy')!.focus({ preventScroll: true }));
      await page.keyboard.press('PageUp');
    },
  },
  {
    means: 'with the wheel',
    up: async (page: Page) => {
      const list = (await page.locator('.messages').boundingBox())!;
      await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
      await page.mouse.wheel(0, -300);
    },
  },
];

// Streams the reply's pieces from `from` on, each drawn; answers where the newest line stood
// against the view after each.
async function stream_pieces(page: Page, reply: string, from = 0, to = STREAMED_LINES / 10): Promise<string[]> {
  const places: string[] = [];
  const pieces = streamed_pieces(reply);
  for (let i = from; i < to; i++) {
    const newest = streamed_line(reply, (i + 1) * 10).replace(/\*\*/g, '');
    await stream_piece(page, pieces[i]!, newest);
    places.push(await where_is(page, newest));
  }
  return places;
}

async function end_the_turn(page: Page): Promise<void> {
  await page.evaluate(() => (window as unknown as { __kivo_stream: () => void }).__kivo_stream());
  await page.getByRole('button', { name: 'Send' }).waitFor();
}

describe.each(ENGINES)('a streamed reply longer than the view ($engine)', ({ scrollend }) => {
  const open_fresh = async () => {
    const page = await suite.open_app('/', { viewport: { width: 800, height: 600 }, scrollend, init: hold_the_stream });
    await page.getByText('What can I do for you?').waitFor();
    return page;
  };

  it('keeps its newest text in view as it comes, in a fresh page, and ends the turn at the true end', async () => {
    const page = await open_fresh();
    await send_and_stream(page, 'Write me a long answer', 1);
    expect(await stream_pieces(page, 'First')).toEqual(Array(STREAMED_LINES / 10).fill('in view'));
    await end_the_turn(page);
    expect(await settled_distance_to_end(page)).toBeLessThan(2);
    await screenshot(page, `replies-streamed-800${scrollend ? '' : '-no-scrollend'}`);
  });

  it.each(READER_MOVES)('stays where the reader moved the view $means midway until the turn ends, and follows the next reply again', async ({ up }) => {
    const page = await open_fresh();
    await send_and_stream(page, 'Write me a long answer', 1);
    const half = STREAMED_LINES / 20;
    expect(await stream_pieces(page, 'First', 0, half)).toEqual(Array(half).fill('in view'));
    await scrolled_by(page, () => up(page));
    await page.evaluate(() => {
      const view = document.querySelector('.messages')!.getBoundingClientRect();
      const first = [...document.querySelectorAll('.message-assistant .markdown p')].find((p) => p.getBoundingClientRect().top >= view.top)!;
      (window as unknown as { __kivo_seen: Element }).__kivo_seen = first;
      (window as unknown as { __kivo_seen_at: number }).__kivo_seen_at = first.getBoundingClientRect().top;
    });
    expect(await stream_pieces(page, 'First', half)).toEqual(Array(half).fill('below'));
    await end_the_turn(page);
    await settled_distance_to_end(page);
    const moved = await page.evaluate(() => {
      const w = window as unknown as { __kivo_seen: Element; __kivo_seen_at: number };
      return w.__kivo_seen.isConnected ? Math.abs(w.__kivo_seen.getBoundingClientRect().top - w.__kivo_seen_at) : Infinity;
    });
    expect(moved).toBeLessThan(2);

    // The next send follows its reply again.
    await send_and_stream(page, 'And another one', 2);
    expect(await stream_pieces(page, 'Second')).toEqual(Array(STREAMED_LINES / 10).fill('in view'));
    await end_the_turn(page);
    expect(await settled_distance_to_end(page)).toBeLessThan(2);
  });
});
