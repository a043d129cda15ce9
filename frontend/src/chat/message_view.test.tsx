import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { MessageView, markdown_renderer, message_time, split_tool_markers } from './message_view';
import type { ChatMessage } from './conversations';
import { render_markdown } from '../platform/markdown';
import type { FromMarkdownWorker, ToMarkdownWorker } from '../platform/markdown_answers';
import { use_markdown_worker } from '../platform/markdown_offload';
import { markdown_jobs } from '../platform/markdown_worker';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

const AT = new Date(2026, 2, 1, 9, 5);
const TIME = AT.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });

function show(message: Partial<ChatMessage>) {
  act(() => render(<MessageView message={{ id: 'm', role: 'assistant', content: '', timestamp: AT, ...message }} />, root));
}

const q = <E extends Element = Element>(selector: string) => root.querySelector<E>(selector);
const text = (selector: string) => q(selector)?.textContent ?? null;

// HTML as a reader sees it: without the boxes that lay out the pieces of a reply drawn a piece at
// a time (a piece's box; the lines of a paragraph that was read as it grew, which a piece may end
// in), and the line ends between blocks. Text work, not a DOM: jsdom takes seconds to parse a long
// reply. The renderer writes no span itself, so a span that closes before the next line box or the
// paragraph's end is a line box's.
function as_shown(html: string): string {
  return html
    .replace(/<\/?div[^>]*>|<span[^>]*\bparagraph-lines\b[^>]*>|<\/span>(?=<span[^>]*\bparagraph-lines\b|<\/p>)/g, '')
    .replace(/>\n</g, '><');
}

// The page loads the renderer when the first message shows; these tests draw with it loaded.
beforeAll(async () => {
  await markdown_renderer.load();
});

beforeEach(() => {
  root = add_root();
});

afterEach(() => {
  remove_roots();
  vi.useRealTimers();
});

describe('split_tool_markers', () => {
  it.each([
    ['Let me look.\n__TOOL_CALL__read_file__\nDone.', 'Let me look.Done.', ['read_file']],
    ['__TOOL_CALL__git_status__\n\n__TOOL_CALL__list_files__', '', ['git_status', 'list_files']],
    ['__TOOL_CALL__a____TOOL_CALL__b__ text', 'text', ['a', 'b']],
    ['\n\n__TOOL_CALL__run_command__\n\nOutput', 'Output', ['run_command']],
    ['No markers, __TOOL_CALL__ alone or __TOOL_CALL__bad-name__', 'No markers, __TOOL_CALL__ alone or __TOOL_CALL__bad-name__', []],
  ])('%j → %j using %j', (content, text, tools) => {
    expect(split_tool_markers(content)).toEqual({ text, tools });
  });
});

describe('message_time', () => {
  it.each([
    [AT, TIME],
    [AT.toISOString(), TIME],
    ['not a time', ''],
    [undefined, ''],
  ])('%j → %j', (value, shown) => {
    expect(message_time(value)).toBe(shown);
  });
});

describe('MessageView', () => {
  it('puts a user message on the right as plain text with its time', () => {
    show({ role: 'user', content: 'Line one\n**not bold** <b>x</b>' });
    expect(q('.message')?.className).toContain('message-user');
    expect(text('.message-text')).toBe('Line one\n**not bold** <b>x</b>');
    expect(q('.message-text strong, .message-text b')).toBeNull();
    expect(text('.message-meta')).toBe(TIME);
  });

  it('draws nothing for a system message', () => {
    show({ role: 'system', content: 'You are Kivo.' });
    expect(root.innerHTML).toBe('');
  });

  it('shows a pending answer without content as three dots and "Thinking..."', () => {
    show({ thinking: true, content: '' });
    expect(text('.message-thinking')).toBe('Thinking...');
    expect(root.querySelectorAll('.thinking-dots span')).toHaveLength(3);
    expect(q('.message-copy')).toBeNull();
  });

  it('renders assistant Markdown with the tool line above it, and no footer while thinking', () => {
    show({ thinking: true, model: 'local', content: '__TOOL_CALL__read_file__\nThe file has **three** lines.' });
    expect(text('.message-tools')).toBe(' Using: read_file');
    expect(q('.markdown strong')?.textContent).toBe('three');
    expect(q('.message-meta')).toBeNull();
    expect(q('.message-copy')).toBeNull();
  });

  it('shows only the tool line for a message of markers alone', () => {
    show({ content: '__TOOL_CALL__git_status__\n__TOOL_CALL__search_code__', model: 'local' });
    expect(text('.message-tools')).toBe(' Using: git_status, search_code');
    expect(q('.markdown')).toBeNull();
  });

  it.each([
    [{ model: 'local' as const }, `Processed locally${TIME}`],
    [{ model: 'cloud' as const }, `Via Claude${TIME}`],
    [{}, null],
  ])('labels a finished answer by its route: %j', (extra, footer) => {
    show({ content: 'Done.', ...extra });
    expect(text('.message-meta')?.trim() ?? null).toBe(footer);
  });

  it.each([
    [{ agentsUsed: 3, durationMs: 12345, subtaskDescriptions: ['Plan', 'Search', 'Write', 'Check'] }, '3 agents · 12.3s', 'Plan | Search | Write'],
    [{ agentsUsed: 1, durationMs: 900, subtaskDescriptions: ['Only one'] }, null, null],
  ])('shows the agent badge only for more than one agent: %j', (orchestration, badge, subtasks) => {
    show({ content: 'Result', model: 'local', orchestration });
    expect(text('.message-agents .tag')?.trim() ?? null).toBe(badge);
    expect(text('.message-subtasks')).toBe(subtasks);
  });

  // What storage gives back is not always what was saved.
  it.each([
    ['descriptions that are not a list', { agentsUsed: 3, durationMs: 2000, subtaskDescriptions: 'Plan, Search' }, '3 agents · 2.0s', ''],
    ['descriptions that are not texts', { agentsUsed: 2, durationMs: 1500, subtaskDescriptions: [7, 'Plan', null, { a: 1 }, 'Write'] }, '2 agents · 1.5s', 'Plan | Write'],
    ['a duration that is not a number', { agentsUsed: 2, durationMs: '1500', subtaskDescriptions: ['Plan'] }, '2 agents · 0.0s', 'Plan'],
    ['an agent count that is not a number', { agentsUsed: '3', durationMs: 1500, subtaskDescriptions: ['Plan'] }, null, null],
    ['no object at all', 'three agents', null, null],
    ['null', null, null, null],
  ])('draws a stored orchestration with %s', (_case, orchestration, badge, subtasks) => {
    show({ content: 'Result', model: 'local', orchestration: orchestration as never });
    expect(text('.markdown')?.trim()).toBe('Result');
    expect(text('.message-agents .tag')?.trim() ?? null).toBe(badge);
    expect(text('.message-subtasks')).toBe(subtasks);
  });

  it.each([
    ['content that is not a text', { content: 42 as never, model: 'local' as const }],
    ['a route that is not a text', { content: 'Done.', model: { name: 'local' } as never }],
    ['a time that is not one', { content: 'Done.', model: 'local' as const, timestamp: { at: 'noon' } as never }],
  ])('draws a stored message with %s', (_case, message) => {
    show(message);
    expect(q('.message-assistant')).not.toBeNull();
  });

  it('shows a reply nested too deep for the renderer as its text', () => {
    show({ content: '>'.repeat(2000) + 'deep', model: 'local' });
    expect(text('.markdown')).toContain('deep');
  });

  it('shows a message that fails to draw as its plain text, and the messages beside it as usual', () => {
    const failing = {
      id: 'bad',
      role: 'assistant' as const,
      content: 'Kept **as** text',
      timestamp: AT,
      model: 'local' as const,
      orchestration: {
        get agentsUsed(): number {
          throw new Error('unreadable');
        },
      },
    } as unknown as ChatMessage;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    act(() =>
      render(
        <div>
          <MessageView message={{ id: 'a', role: 'user', content: 'Before', timestamp: AT }} />
          <MessageView message={failing} />
          <MessageView message={{ id: 'b', role: 'assistant', content: 'After **this**', timestamp: AT, model: 'local' }} />
        </div>,
        root,
      ),
    );
    expect([...root.querySelectorAll('.message-bubble')].map((b) => b.textContent?.trim())).toEqual(['Before', 'Kept **as** text', 'After this']);
    expect(error).toHaveBeenCalledWith('[Kivo Message] Crashed:', 'unreadable');
    error.mockRestore();
  });

  it('draws a long reply a piece at a time: its start at once, marked busy until the rest follows', async () => {
    vi.useFakeTimers();
    const content = Array.from({ length: 1500 }, (_, n) => `## Part ${n}\n\nText of part ${n} with **bold**.\n`).join('\n') + '\nThe end.';
    show({ content, model: 'local' });
    const body = q('.markdown')!;
    expect(body.getAttribute('aria-busy')).toBe('true');
    expect(body.querySelector('h2')?.textContent).toBe('Part 0');
    expect(body.textContent).not.toContain('The end.');
    for (let i = 0; i < 100 && q('.markdown[aria-busy]'); i++) {
      await act(async () => {
        vi.advanceTimersByTime(1);
      });
    }
    expect(q('.markdown')!.hasAttribute('aria-busy')).toBe(false);
    expect(as_shown(q('.markdown')!.innerHTML)).toBe(as_shown(render_markdown(content)));
  });

  it.each([
    ['code block', 1500, '```ts\n', (n: number) => `const line_${n} = "<b>";\n`, 'pre code', '.code-lines'],
    ['table', 400, '| a | b |\n|---|--:|\n', (n: number) => `| row ${n}, a cell with some words in it | <i>${n}</i> |\n`, 'table', 'tbody'],
  ])('streams a long %s by adding what arrived: the nodes of its earlier lines stay, and it ends as one block', (_case, lines, head, line, block, piece) => {
    let content = 'Intro.\n\n' + head;
    const nodes: Element[] = [];
    for (let n = 0; n < lines; n++) {
      content += line(n);
      show({ content, thinking: true, model: 'local' });
      const pieces = [...root.querySelectorAll(piece)];
      // Every piece drawn before, but the open last one, is still the same node.
      nodes.slice(0, -1).forEach((node, i) => expect(pieces[i]).toBe(node));
      nodes.splice(0, nodes.length, ...pieces);
    }
    expect(nodes.length).toBeGreaterThan(3);
    show({ content, model: 'local' });
    expect(root.querySelectorAll(block)).toHaveLength(1);
    const whole = document.createElement('div');
    whole.innerHTML = render_markdown(content);
    const words = (element: Element | null) => element?.textContent?.replace(/\s+/g, ' ').trim();
    expect(words(q(block))).toBe(words(whole.querySelector(block)));
    expect(root.querySelectorAll(`${block} tr`).length).toBe(whole.querySelectorAll(`${block} tr`).length);
  });

  it.each([
    ['footnotes', (n: number) => `note[^${n}]`, (n: number) => `[^${n}]: Note *${n}*.`],
    ['reference links', (n: number) => `[the docs][d${n}]`, (n: number) => `[d${n}]: https://kivo.invalid/docs/${n}`],
  ])('streams a reply whose %s are defined at its end by drawing again only the paragraphs each definition changes', (_case, refer, define) => {
    const sections = 40;
    let content = '';
    for (let n = 1; n <= sections; n++) {
      content += `Section ${n} refers to ${refer(n)} with *emphasis*.\n\n`;
      show({ content, thinking: true, model: 'local' });
    }
    const paragraph = (n: number) => [...root.querySelectorAll('.markdown p')].find((p) => p.textContent!.startsWith(`Section ${n} `))!;
    for (let n = 1; n <= sections; n++) {
      const before = Array.from({ length: sections }, (_, i) => paragraph(i + 1));
      content += `${define(n)}\n\n`;
      show({ content, thinking: true, model: 'local' });
      expect(as_shown(q('.markdown')!.innerHTML)).toBe(as_shown(render_markdown(content)));
      before.forEach((node, i) => {
        if (i + 1 !== n) expect(paragraph(i + 1), `section ${i + 1} once ${n} is defined`).toBe(node);
      });
    }
    content += 'The end.';
    show({ content, thinking: true, model: 'local' });
    // The finished reply keeps what the stream drew.
    const first = paragraph(1);
    show({ content, model: 'local' });
    expect(paragraph(1)).toBe(first);
    expect(as_shown(q('.markdown')!.innerHTML)).toBe(as_shown(render_markdown(content)));
  });

  it('draws a table of more than 200 rows with column widths that are set once and stay while it streams and when it is finished', () => {
    let content = 'Intro.\n\n| # | Name | Note |\n|--:|---|---|\n';
    const styles = new Set<string | null>();
    for (let n = 0; n < 300; n++) {
      content += `| ${n} | name ${n} | ${'a note '.repeat(n % 7)}|\n`;
      show({ content, thinking: true, model: 'local' });
      const table = q('table')!;
      expect(table.classList.contains('table-long'), `${n + 1} rows`).toBe(n >= 200);
      if (n >= 200) styles.add(table.getAttribute('style'));
    }
    show({ content, model: 'local' });
    styles.add(q('table')!.getAttribute('style'));
    expect([...styles]).toHaveLength(1);
    // Short columns as wide as their texts, the others a share of what is left.
    const style = q<HTMLElement>('table')!.style;
    expect(style.getPropertyValue('--table-column-1')).toMatch(/^calc\([\d.]+em \+ 21px\)$/);
    expect(style.getPropertyValue('--table-column-3')).toBe('100.000%');
    expect(root.querySelectorAll('table, thead')).toHaveLength(2);
    for (const body of root.querySelectorAll<HTMLElement>('tbody')) expect(body.style.containIntrinsicSize).toMatch(/^auto \d+px$/);
  });

  it.each([3, 16, 17, 40])('gives every column of a long table of %i columns a width', (count) => {
    const cells = (n: number) => `| ${Array.from({ length: count }, (_, i) => (i % 3 ? `${n + i}` : `text of row ${n} in column ${i}`)).join(' | ')} |\n`;
    const content = `| ${Array.from({ length: count }, (_, i) => `C${i}`).join(' | ')} |\n${'|---'.repeat(count)}|\n${Array.from({ length: 250 }, (_, n) => cells(n)).join('')}`;
    show({ content, thinking: true, model: 'local' });
    const style = q<HTMLElement>('table.table-long')!.style;
    // The style sheet sets the first 16 columns one by one and all after them alike.
    const widths = Array.from({ length: count }, (_, i) => style.getPropertyValue(i < 16 ? `--table-column-${i + 1}` : '--table-column-rest'));
    for (const width of widths) expect(width).toMatch(/^(?:[\d.]+%|calc\([\d.]+em \+ 21px\))$/);
    expect(widths.filter((width) => width.endsWith('%')).reduce((sum, width) => sum + parseFloat(width), 0)).toBeLessThanOrEqual(100.01);
  });

  it('renders a reply with hostile markup inert', () => {
    show({ content: '<img src=x onerror="window.__pwned = 1"> <script>window.__pwned = 2</script> [x](javascript:window.__pwned=3)', model: 'cloud' });
    const body = q('.markdown')!;
    expect(body.querySelector('img, script')).toBeNull();
    expect(body.querySelector('a')?.hasAttribute('href')).toBe(false);
    expect(body.textContent).toContain('<img src=x onerror="window.__pwned = 1">');
  });

  it('copies the raw content, markers included, and shows the check mark for two seconds', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const content = '__TOOL_CALL__read_file__\nHere is **it**.';
    show({ content, model: 'local' });
    const copy = q<HTMLButtonElement>('.message-copy')!;
    expect(copy.getAttribute('aria-label')).toBe('Copy message');
    await act(async () => copy.click());
    expect(writeText).toHaveBeenCalledWith(content);
    expect(copy.getAttribute('aria-label')).toBe('Copied');
    await act(async () => {
      vi.advanceTimersByTime(1999);
    });
    expect(copy.getAttribute('aria-label')).toBe('Copied');
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(copy.getAttribute('aria-label')).toBe('Copy message');
  });
});

describe('MessageView, a long reply parsed in the Markdown worker', () => {
  // Long enough to go to the worker, in few elements, so that drawing it stays quick here.
  const content = Array.from({ length: 1000 }, (_, n) => `Part ${n} with **bold** and ${'words to make it longer '.repeat(12)}`).join('\n\n') + '\n\nThe end.';

  // A worker in this thread, its messages copied and delivered later as between threads; `fail`:
  // it reports an error instead of answering, as one whose script would not load, or says nothing.
  function fake_worker(fail: false | 'error' | 'silent' = false) {
    const seen = { started: 0, sent: [] as ToMarkdownWorker[], terminated: false };
    use_markdown_worker(() => {
      seen.started++;
      const listeners: Record<string, ((event: unknown) => void)[]> = {};
      const emit = (type: string, event: unknown) => setTimeout(() => !seen.terminated && listeners[type]?.forEach((l) => l(event)), 0);
      const handle = markdown_jobs((data) => emit('message', { data: structuredClone(data) }));
      return {
        postMessage: (message: ToMarkdownWorker) => {
          seen.sent.push(message);
          if (fail === 'error') emit('error', {});
          else if (!fail) handle(structuredClone(message));
        },
        terminate: () => {
          seen.terminated = true;
        },
        addEventListener: (type: string, listener: (event: unknown) => void) => {
          (listeners[type] ??= []).push(listener);
        },
      } as unknown as Worker;
    });
    return seen;
  }

  // Until no part of it is still to come: the reply, or the text before its last blocks where
  // those came first.
  async function until_drawn() {
    for (let i = 0; i < 10000 && q('.markdown[aria-busy], .markdown-gap'); i++) {
      await act(async () => {
        vi.advanceTimersByTime(10);
      });
    }
    expect(q('.markdown')!.hasAttribute('aria-busy')).toBe(false);
  }
  const drawn = () => as_shown(q('.markdown')!.innerHTML);

  // Timers only: the pieces are sized from the time they really take.
  const TIMERS: Parameters<typeof vi.useFakeTimers>[0] = { toFake: ['setTimeout', 'clearTimeout'] };

  afterEach(() => use_markdown_worker(null));

  it('hands it whole to the worker at once, and draws what the worker sends as the page would draw it', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker();
    show({ content, model: 'local' });
    expect(q('.markdown')!.getAttribute('aria-busy')).toBe('true');
    expect(seen.sent).toEqual([{ start: expect.objectContaining({ text: content, draft: null }) }]);
    // Its last blocks come first: the reply's end is drawn, and the text before it is a gap, with
    // a line that says so, that shrinks as it comes.
    for (let i = 0; i < 100 && !q('.markdown-gap'); i++) {
      await act(async () => {
        vi.advanceTimersByTime(1);
      });
    }
    expect(q('.markdown')!.hasAttribute('aria-busy')).toBe(false);
    expect(q('.markdown-gap [role="status"]')!.textContent).toBe('Loading earlier text…');
    expect(q('.markdown')!.lastElementChild!.textContent).toContain('The end.');
    const gap = () => Number.parseFloat(q<HTMLElement>('.markdown-gap')!.style.height);
    const first = gap();
    for (let i = 0; i < 100 && q('.markdown-gap') && gap() === first; i++) {
      await act(async () => {
        vi.advanceTimersByTime(10);
      });
    }
    expect(q('.markdown-gap') ? gap() : 0).toBeLessThan(first);
    await until_drawn();
    expect(q('.markdown-gap')).toBeNull();
    expect(seen.started).toBe(1);
    expect(drawn()).toBe(as_shown(render_markdown(content)));
    // The worker stops once it has nothing left to do.
    expect(seen.terminated).toBe(true);
  });

  it('builds the nodes of its parts as they come near the view, its start and end at once, and the rest once the page is idle', async () => {
    vi.useFakeTimers(TIMERS);
    // Nothing comes into view by itself here: `into_view` brings one part.
    const watched = new Set<Element>();
    let report: IntersectionObserverCallback = () => {};
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: IntersectionObserverCallback) {
          report = callback;
        }
        observe = (element: Element) => void watched.add(element);
        unobserve = (element: Element) => void watched.delete(element);
        disconnect = () => watched.clear();
      },
    );
    const into_view = (target: Element) => act(() => report([{ target, isIntersecting: true } as unknown as IntersectionObserverEntry], {} as IntersectionObserver));
    try {
      fake_worker();
      show({ content, model: 'local' });
      await until_drawn();
      const parts = [...root.querySelectorAll('.markdown-part')];
      const built = () => parts.map((part) => part.childNodes.length > 0);
      expect(built()[0]).toBe(true);
      expect(built().at(-1)).toBe(true);
      expect(q('.markdown')!.textContent).toContain('The end.');
      const waiting = parts.filter((part) => part.childNodes.length === 0);
      expect(waiting.length).toBeGreaterThan(2);
      expect(watched).toEqual(new Set(waiting));

      into_view(waiting[1]!);
      expect(waiting[1]!.childNodes.length).toBeGreaterThan(0);
      expect(waiting[0]!.childNodes.length).toBe(0);

      // Idle: the rest, from the end up.
      await act(async () => {
        vi.advanceTimersByTime(10);
      });
      expect(waiting.at(-1)!.childNodes.length).toBeGreaterThan(0);
      for (let i = 0; i < 100 && built().includes(false); i++) {
        await act(async () => {
          vi.advanceTimersByTime(10);
        });
      }
      expect(drawn()).toBe(as_shown(render_markdown(content)));
      expect(watched.size).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each(['error', 'silent'] as const)('draws it on the page where the worker fails (%s)', async (fail) => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker(fail);
    show({ content, model: 'local' });
    await until_drawn();
    expect(seen.started).toBe(1);
    expect(drawn()).toBe(as_shown(render_markdown(content)));
  });

  it('keeps a reply that holds a "[^" but defines no footnote in the worker', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker();
    const prose = `${content}\n\nMatch a word with /[^\\s]+/ or [^a-z]+.`;
    show({ content: prose, model: 'local' });
    await until_drawn();
    expect(seen.sent.map((m) => Object.keys(m)[0])).toEqual(['start']);
    expect(drawn()).toBe(as_shown(render_markdown(prose)));
  });

  it('reads a long reply with footnotes in the worker from its start, and on the page where there is no worker', async () => {
    vi.useFakeTimers(TIMERS);
    const noted = `${content.replace('Part 1 with', 'Part 1[^n] with')}\n\n[^n]: The note.`;
    const seen = fake_worker();
    show({ content: noted, model: 'local' });
    await until_drawn();
    expect(seen.sent).toEqual([{ start: expect.objectContaining({ text: noted, draft: null }) }]);
    expect(drawn()).toBe(as_shown(render_markdown(noted)));
    expect(q('.markdown section.footnotes li')?.textContent).toBe('The note.');

    use_markdown_worker(null);
    act(() => render(null, root));
    show({ content: noted, model: 'local' });
    await until_drawn();
    expect(drawn()).toBe(as_shown(render_markdown(noted)));
  });

  it('starts the worker again for the next long reply after a silent start, and gives up after the second', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker('silent');
    for (const [n, started] of [[1, 1], [2, 2], [3, 2]] as const) {
      const reply = `Reply ${n}.\n\n${content}`;
      show({ content: reply, model: 'local' });
      await until_drawn();
      expect(seen.started, `reply ${n}`).toBe(started);
      expect(drawn(), `reply ${n}`).toBe(as_shown(render_markdown(reply)));
    }
  });

  it('draws the long reply that replaced another while the worker read it', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker();
    show({ content, model: 'local' });
    const other = content.replaceAll('Part', 'Piece');
    show({ content: other, model: 'local' });
    await until_drawn();
    expect(seen.sent.map((m) => Object.keys(m)[0])).toEqual(['start', 'cancel', 'start']);
    expect(drawn()).toBe(as_shown(render_markdown(other)));
  });

  it('reads a streamed reply once more from its start, in the worker, where it finishes as another text than the one it grew', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker();
    show({ content: `${content}\n\n1. A step`, thinking: true, model: 'local' });
    const finished = content.replace('Part 0 ', 'Part zero ');
    show({ content: finished, model: 'local' });
    await until_drawn();
    expect(seen.sent).toEqual([{ start: expect.objectContaining({ text: finished, draft: null }) }]);
    expect(drawn()).toBe(as_shown(render_markdown(finished)));
  });

  it('keeps the part at the top of the view in place as a part above it grows, measuring only the parts near the view', async () => {
    vi.useFakeTimers(TIMERS);
    // A reply of hundreds of parts: its last block first, then a part of its own for each answer.
    const PARTS = 400;
    use_markdown_worker(() => {
      let deliver: (event: unknown) => void = () => {};
      return {
        postMessage: (message: ToMarkdownWorker) => {
          if (!('start' in message)) return;
          const { id, text } = message.start;
          const answers: FromMarkdownWorker[] = [
            { id, tail: ['<p>The end.</p>'], at: text.length - 8 },
            ...Array.from({ length: PARTS }, (_, n) => ({ id, from: n, kept: 0, parts: [`<p>Part ${n}</p>`], done: n === PARTS - 1 })),
          ];
          for (const data of answers) setTimeout(() => deliver({ data }), 0);
        },
        terminate: () => {},
        addEventListener: (type: string, listener: (event: unknown) => void) => {
          if (type === 'message') deliver = listener;
        },
      } as unknown as Worker;
    });
    // The sizes the page is told of, and a layout: the parts stand one below the other, each 100 px
    // tall unless grown; the reply starts 1,000 px down the list, which shows 600 px of it.
    const sized: Array<() => void> = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          sized.push(callback);
        }
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    root.style.overflowY = 'auto';
    let scroll_top = 0;
    Object.defineProperty(root, 'scrollTop', { get: () => scroll_top, set: (top: number) => void (scroll_top = Math.round(top)) });
    const grown = new Map<number, number>();
    let measured = 0;
    const real_rect = Element.prototype.getBoundingClientRect;
    const rect = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 800, width: 800, x: 0, y: top }) as DOMRect;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this === root) return rect(0, 600);
      const body = root.querySelector('.markdown-kept');
      if (this === body) return rect(1000 - scroll_top, 100 * body.children.length);
      if (body && this.parentElement === body) {
        measured++;
        const index = [...body.children].indexOf(this);
        let top = 1000 - scroll_top;
        for (const [n, more] of grown) if (n < index) top += more;
        return rect(top + 100 * index, 100 + (grown.get(index) ?? 0));
      }
      return real_rect.call(this);
    });
    try {
      show({ content, model: 'local' });
      await until_drawn();
      expect(q('.markdown-kept')!.children.length).toBe(PARTS + 1);
      // The reader is at part 300.
      scroll_top = 1000 + 300 * 100;
      const size_changed = () => {
        measured = 0;
        act(() => sized.forEach((callback) => callback()));
        return measured;
      };
      size_changed();
      // The part at 100, far above the view, and then the one at 299, just above it, grow: the view
      // moves with part 300, and each change measures a few of the hundreds of parts.
      const changes = [];
      for (const [part, more] of [[100, 250], [299, 40]] as const) {
        grown.set(part, more);
        changes.push(size_changed());
      }
      expect(scroll_top).toBe(1000 + 300 * 100 + 290);
      for (const parts of changes) expect(parts).toBeLessThan(PARTS / 4);
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });

  it('cancels its job when the message goes', async () => {
    vi.useFakeTimers(TIMERS);
    const seen = fake_worker();
    show({ content, model: 'local' });
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    act(() => render(null, root));
    expect(seen.sent.map((m) => Object.keys(m)[0])).toEqual(['start', 'cancel']);
    expect(seen.terminated).toBe(true);
  });
});
