// Message view: one chat message with its tool line, copy button, time and badges. User text is
// plain text; assistant text is Markdown, rendered safe (platform/markdown.ts). Messages come
// from storage, so every field is checked before use, and a message that still fails to draw
// shows as plain text instead of taking the list down.
import { Component } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Check, Copy, Cpu, Loader2, Users } from 'lucide-preact';
import { lazy_module, use_lazy } from '../platform/lazy';
import type { MarkdownDraft, MarkdownPart } from '../platform/markdown';
import { apply_answer, pieces_of, type FromMarkdownWorker } from '../platform/markdown_answers';
import { offload_markdown } from '../platform/markdown_offload';
import type { ChatMessage } from './conversations';
import { CrashGuard } from './crash_guard';

// "__TOOL_CALL__" + a tool name + "__", with at most one line break either side: what the local
// model client puts into streamed text when the model calls a tool.
const TOOL_MARKER = /\n?__TOOL_CALL__([A-Za-z0-9_]+?)__\n?/g;

export function split_tool_markers(content: string): { text: string; tools: string[] } {
  const tools: string[] = [];
  const text = content.replace(TOOL_MARKER, (_marker, name: string) => {
    tools.push(name);
    return '';
  });
  return { text: text.trim(), tools };
}

// Hour and minute, two digits each, in the user's locale; nothing for a time that is not one. One
// formatter serves every message: making one for each was most of what drawing a time cost.
let time_format: Intl.DateTimeFormat | undefined;
export function message_time(timestamp: unknown): string {
  const date = timestamp instanceof Date ? timestamp : new Date(typeof timestamp === 'string' || typeof timestamp === 'number' ? timestamp : Number.NaN);
  if (Number.isNaN(date.getTime())) return '';
  time_format ??= new Intl.DateTimeFormat([], { hour: '2-digit', minute: '2-digit' });
  return time_format.format(date);
}

function CopyButton({ text }: { text: string }) {
  const [copied, set_copied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return; // the clipboard refused: no check mark
    }
    set_copied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => set_copied(false), 2000);
  };
  return (
    <button type="button" class="icon-btn message-copy" aria-label={copied ? 'Copied' : 'Copy message'} title={copied ? 'Copied' : 'Copy'} onClick={() => void copy()}>
      {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
    </button>
  );
}

// The renderer and its sanitiser load when the first message shows; until then, or when they
// cannot be loaded, a reply shows as plain text.
export const markdown_renderer = lazy_module(() => import('../platform/markdown'));

// Long replies are drawn a piece at a time: the first piece at once, so the first screen shows
// without waiting for the rest, and each further piece when the page is idle, sized to take
// about PIECE_MS on this machine from its parse to the end of the frame that lays it out (rows of
// a table cost far more to lay out than to parse).
const FIRST_PIECE = 24 * 1024;
const PIECE_MS = 40;
const PIECE_LIMITS = [8 * 1024, 256 * 1024] as const;

// A piece's next size, from how long the last took since `started` (the page is idle again), to
// take about PIECE_MS, within `limits`.
function next_size(piece: { size: number; started: number }, limits: readonly [number, number]): number {
  const ms = Math.max(performance.now() - piece.started, 1);
  return Math.min(Math.max((piece.size * PIECE_MS) / ms, limits[0]), limits[1]);
}

// The height a piece not yet laid out is taken to have, from the length of its text, so that the
// scroll bar is about right before it is. Code counts half as much again (CODE_WEIGHT), being
// narrower and in short lines.
const CODE_WEIGHT = 1.5;
function estimated_height(length: number): number {
  return Math.max(20, Math.round(length * 0.3));
}

const sum_of_lengths = (texts: string[]) => texts.reduce((sum, text) => sum + text.length, 0);

// One piece of a reply. A code block, table or paragraph in pieces keeps the pieces it has and
// adds new ones, each its own node, so that a block growing by what arrived is drawn by what
// arrived: the lines of code as text (one block, copied whole), the rows of a table as body
// sections of one table (its columns aligned), the lines of a paragraph in batches.
function PartView({ part, later, near }: PartProps) {
  if (typeof part === 'string') return <HtmlPart html={part} later={later} near={near} />;
  if (part.kind === 'code') {
    return (
      <div class="markdown-part" style={{ containIntrinsicSize: `auto ${estimated_height(sum_of_lengths(part.chunks) * CODE_WEIGHT)}px` }}>
        <pre>
          <code class={part.lang ? `language-${part.lang}` : undefined}>
            {part.chunks.map((chunk, i) => (
              <span key={i} class="code-lines" style={{ containIntrinsicSize: `auto ${estimated_height(chunk.length * CODE_WEIGHT)}px` }}>
                {chunk}
              </span>
            ))}
          </code>
        </pre>
      </div>
    );
  }
  if (part.kind === 'paragraph') {
    return (
      <div class="markdown-part" style={{ containIntrinsicSize: `auto ${estimated_height(sum_of_lengths(part.chunks))}px` }}>
        <p>
          {part.chunks.map((chunk, i) => (
            <span key={i} class="paragraph-lines" style={{ containIntrinsicSize: `auto ${estimated_height(chunk.length)}px` }} dangerouslySetInnerHTML={{ __html: chunk }} />
          ))}
        </p>
      </div>
    );
  }
  const columns = part.columns && column_style(part.columns);
  return (
    <div class="markdown-part" style={{ containIntrinsicSize: `auto ${estimated_height(sum_of_lengths(part.bodies))}px` }}>
      <table class={columns ? 'table-long' : undefined} style={columns}>
        <thead dangerouslySetInnerHTML={{ __html: part.head }} />
        {part.bodies.map((body, i) => (
          <tbody key={i} style={columns && { containIntrinsicSize: `auto ${estimated_height(body.length)}px` }} dangerouslySetInnerHTML={{ __html: body }} />
        ))}
      </table>
    </div>
  );
}

// A part is drawn again only when it changed: a long reply has many, and each batch changes the
// last few.
class Part extends Component<PartProps> {
  override shouldComponentUpdate(next: PartProps): boolean {
    return next.part !== this.props.part || next.near !== this.props.near || next.later !== this.props.later;
  }
  override render() {
    return <PartView {...this.props} />;
  }
}

// `later`: the parts of a long reply the worker drew, built as nodes only once they come near the
// view, or are `near` its end (where the list goes once the reply is whole), or the page is idle
// once it is whole. Building the nodes of a reply of megabytes is most of what drawing it costs,
// and the view shows a screen of it.
interface PartProps {
  part: MarkdownPart;
  later?: LaterParts;
  near?: boolean;
}

function HtmlPart({ html, later, near }: { html: string; later?: LaterParts; near?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const built = useRef(false);
  built.current ||= !later || near === true;
  const [, set_built] = useState(false);
  useLayoutEffect(() => {
    if (built.current || !later) return undefined;
    return later.watch(box.current!, html.length, () => {
      built.current = true;
      set_built(true);
    });
  }, [built.current, later]);
  return (
    <div
      ref={box}
      class={built.current ? 'markdown-part' : 'markdown-part markdown-later'}
      style={{ containIntrinsicSize: `auto ${estimated_height(html.length)}px` }}
      dangerouslySetInnerHTML={built.current ? { __html: html } : undefined}
    />
  );
}

// The parts of a reply not built yet: each is built when it comes within half a screen of the
// view; once `fill` is called, the rest are built from the last up while the page is idle, in
// batches of about PIECE_MS from building them to the end of the frame that lays them out.
// Where there is no IntersectionObserver, parts are built at once. A batch is at most 256 kB of
// HTML: parts out of view are not laid out, so the time to the next idle moment says little of
// what a larger batch would cost.
const FILL_LIMITS = [64 * 1024, 256 * 1024] as const;
class LaterParts {
  private readonly waiting = new Map<Element, { weight: number; build: () => void }>();
  private readonly observer =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver((entries) => {
          for (const entry of entries) if (entry.isIntersecting) this.build(entry.target);
        }, { rootMargin: '50% 0px' })
      : null;
  private filling = false;
  private stop_idle?: () => void;

  watch(element: Element, weight: number, build: () => void): () => void {
    if (!this.observer) {
      build();
      return () => {};
    }
    this.waiting.set(element, { weight, build });
    this.observer.observe(element);
    if (this.filling) this.next();
    return () => {
      this.waiting.delete(element);
      this.observer!.unobserve(element);
    };
  }

  private build(element: Element): void {
    const waiting = this.waiting.get(element);
    if (!waiting) return;
    this.waiting.delete(element);
    this.observer!.unobserve(element);
    waiting.build();
  }

  fill(): void {
    if (this.filling) return;
    this.filling = true;
    this.next();
  }

  private next(): void {
    if (this.stop_idle || this.waiting.size === 0) return;
    const batch = { size: FILL_LIMITS[0], started: 0 };
    const run = () => {
      batch.started = performance.now();
      const elements = [...this.waiting.keys()].reverse();
      for (let weight = 0, i = 0; i < elements.length && weight < batch.size; i++) {
        weight += this.waiting.get(elements[i]!)!.weight;
        this.build(elements[i]!);
      }
      this.stop_idle = when_idle(() => {
        batch.size = next_size(batch, FILL_LIMITS);
        if (this.waiting.size === 0) return void (this.stop_idle = undefined);
        run();
      });
    };
    this.stop_idle = when_idle(run);
  }

  stop(): void {
    this.stop_idle?.();
    this.stop_idle = undefined;
    this.observer?.disconnect();
    this.waiting.clear();
  }
}

// The column widths of a long table, drawn a batch of rows at a time with every row a table of
// its own (styles: .table-long), from the length of each column's longest text. A column of short
// texts is as wide as they are; the others share what is left of the table's width by the length
// of theirs. The table is as wide as all the texts ask, but within the message, and never
// narrower than its short columns and a few words of each other one need (it scrolls sideways
// then). Columns after the first TABLE_COLUMNS are all as wide as their average.
const TABLE_COLUMNS = 16;
const SHORT_COLUMN = 10;
const CHARACTER_EM = 0.62;
const CELL_PX = 21; // a cell's padding and border
function column_style(lengths: number[]): Record<string, string> {
  const width = (characters: number) => `calc(${(characters * CHARACTER_EM).toFixed(1)}em + ${lengths.length * CELL_PX + 1}px)`;
  const sum = (values: number[]) => values.reduce((total, value) => total + value, 0);
  // Two characters more than the longest text sampled: later rows can be a little longer (a row
  // number, say).
  const texts = lengths.map((length) => length + 2);
  const rest = texts.slice(TABLE_COLUMNS);
  const columns = [...texts.slice(0, TABLE_COLUMNS), ...rest.map(() => sum(rest) / rest.length)];
  const style: Record<string, string> = {
    '--table-width': width(sum(texts)),
    '--table-min-width': width(sum(texts.map((length) => Math.min(length, SHORT_COLUMN)))),
  };
  const shared = sum(columns.filter((length) => length > SHORT_COLUMN));
  columns.slice(0, TABLE_COLUMNS + 1).forEach((length, i) => {
    style[i < TABLE_COLUMNS ? `--table-column-${i + 1}` : '--table-column-rest'] =
      length > SHORT_COLUMN ? `${((100 * length) / shared).toFixed(3)}%` : `calc(${(length * CHARACTER_EM).toFixed(1)}em + ${CELL_PX}px)`;
  });
  return style;
}

function when_idle(callback: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(callback, { timeout: 50 });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(callback, 0);
  return () => clearTimeout(id);
}

// A finished reply longer than OFFLOAD_FROM is parsed in the Markdown worker, WORKER_PIECE
// characters of source for each answer, each a part of its own (a part is built whole once near
// the view: small parts build little of what is out of it); the page only draws the parts that come
// back, in batches of about PIECE_MS from drawing them to the end of the frame that lays them out
// (fewer, larger batches: each costs a frame besides its own work), each batch starting once
// enough has come or the worker is done.
const OFFLOAD_FROM = 256 * 1024;
const WORKER_PIECE = 16 * 1024;
const BATCH_LIMITS = [32 * 1024, 2048 * 1024] as const; // characters of HTML (code and table text counted as such)

const weight_of = (parts: MarkdownPart[]) =>
  parts.reduce((sum, part) => sum + (typeof part === 'string' ? part.length : sum_of_lengths(pieces_of(part))), 0);

// A long reply while the worker renders it: the answers not yet drawn, and what is drawn.
interface Offload {
  text: string;
  cancel: () => void;
  waiting: Extract<FromMarkdownWorker, { parts: unknown }>[];
  weight: number; // of the answers waiting
  drawn: { parts: MarkdownPart[]; done: boolean };
  stop_idle?: () => void;
  later?: LaterParts; // its parts not built yet
  tail?: { parts: MarkdownPart[]; at: number }; // its last blocks, drawn first (markdown_answers.ts)
}

const later_parts = (away: Offload) => (away.later ??= new LaterParts());

// The index of the first of the last parts that make up NEAR_END characters of HTML (the screen
// the list shows once it goes to the reply's end).
const NEAR_END = 64 * 1024;
function near_end(parts: MarkdownPart[]): number {
  let i = parts.length;
  for (let weight = 0; i > 0 && weight < NEAR_END; ) weight += weight_of([parts[--i]!]);
  return i;
}

// Keeps the reader's place in a long reply whose last blocks came first, as the text before them
// comes in and its parts are built and laid out near the view: the part the reader sees at the
// view's top stays where it is on screen. That is the first part built that reaches below the
// view's top, not the box standing for text still to come (it shrinks from its top as that
// comes) nor a part not built yet (built, it takes its height); until the reader moves the view,
// it is the same part, as the parts that come into view in the box's place are laid out only
// after. Browsers that keep the view on what it shows hold a part's top, and the reader of a part
// taller than the view may see its end, so theirs is turned off for the reply (styles:
// .markdown-kept). Sizes are watched after layout, before the frame is painted: the reader never
// sees the view move. Only the parts near the view are measured, the first found by halves: a
// reply of megabytes has hundreds, and the view shows one or two.
class PlaceKeeper {
  private readonly observer = new ResizeObserver(() => this.keep());
  private box?: Element;
  // The parts near the view after the last change, in their order, and where they were.
  private near: Place[] = [];
  private kept?: { element: Element; top: number };
  private left_at = Number.NaN; // the view's position after the last change
  private owed = 0;

  constructor(readonly body: HTMLElement) {}

  // Watches the parts drawn.
  watch(): void {
    for (const part of this.body.children) this.observer.observe(part);
  }

  private keep(): void {
    this.box ??= scroller_of(this.body);
    let origin = this.body.getBoundingClientRect().top;
    const view = this.box.getBoundingClientRect();
    if (this.box.scrollTop !== this.left_at || !this.kept?.element.isConnected) {
      // The reader's part is found where the parts were; where the reader went beyond those
      // measured, where they are now (it is not kept this once).
      const top = view.top - origin;
      const covered = this.near.length > 0 && this.near[0]!.top <= top && top < this.near.at(-1)!.bottom;
      const parts = covered ? this.near : this.measure(origin, top, top + view.height);
      this.kept = parts.find((part) => part.built && part.bottom > top && part.element.isConnected);
    }
    const moved = this.kept ? this.kept.element.getBoundingClientRect().top - origin - this.kept.top : 0;
    if (moved !== 0) {
      // The view moves by whole pixels: what it could not move by is added to the next move, so
      // that the part stays within a pixel of its place however many times it is kept.
      const from = this.box.scrollTop;
      scroll_to(this.box, from + moved + this.owed);
      this.owed = Math.max(-1, Math.min(1, from + moved + this.owed - this.box.scrollTop));
      origin = this.body.getBoundingClientRect().top;
      this.kept!.top += moved;
    }
    this.left_at = this.box.scrollTop;
    const top = view.top - origin;
    this.near = this.measure(origin, top - NEAR_VIEWS * view.height, top + (NEAR_VIEWS + 1) * view.height);
  }

  // The parts that reach into the reply from `from` to `to` (from its top), and where they are;
  // the parts stand one below the other.
  private measure(origin: number, from: number, to: number): Place[] {
    const parts = this.body.children;
    let low = 0;
    for (let high = parts.length; low < high; ) {
      const middle = (low + high) >>> 1;
      if (parts[middle]!.getBoundingClientRect().bottom - origin > from) high = middle;
      else low = middle + 1;
    }
    const near: Place[] = [];
    for (let i = low; i < parts.length; i++) {
      const element = parts[i]!;
      const { top, bottom } = element.getBoundingClientRect();
      if (top - origin >= to) break;
      near.push({ element, top: top - origin, bottom: bottom - origin, built: !element.classList.contains('markdown-later') });
    }
    return near;
  }

  stop(): void {
    this.observer.disconnect();
  }
}

// Where a part of a reply was, from the reply's top.
interface Place {
  element: Element;
  top: number;
  bottom: number;
  built: boolean;
}

// How far the parts are measured either side of the view, in heights of the view: how far the
// reader can move it between two changes and still have their part kept.
const NEAR_VIEWS = 2;

// Where the page itself last put each box it scrolls: a scroll up that leaves one anywhere else may
// be the reader's (chat_area.tsx stops following the end on it).
const put_by_page = new WeakMap<Element, number>();

export function scroll_to(box: Element, top: number): void {
  box.scrollTop = top;
  put_by_page.set(box, box.scrollTop);
}

export const stands_where_page_put = (box: Element): boolean => put_by_page.get(box) === box.scrollTop;

function scroller_of(element: Element): Element {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === 'auto' || overflowY === 'scroll') return parent;
  }
  return document.scrollingElement ?? document.documentElement;
}

// The line that stands in the box for text still to come. It is said once, politely: it is
// written into its region once that is there, as assistive technology reads a region's changes,
// not a region that comes with its text.
function GapLine() {
  const [said, set_said] = useState(false);
  useEffect(() => set_said(true), []);
  return (
    <p class="markdown-gap-line" role="status">
      {said ? 'Loading earlier text…' : ''}
    </p>
  );
}

// The same text is parsed once; a text that grows (a streaming reply) keeps the HTML of its
// closed blocks, so each frame parses only what is still open. Each closed piece is a node of
// its own that later draws leave alone, so the page does not rebuild and lay out the whole
// reply every frame either. While pieces of a long reply are still to come, the text is marked
// busy. A long finished reply is parsed in the worker where there is one.
function Markdown({ text, streaming }: { text: string; streaming: boolean }) {
  const { module: renderer, failed } = use_lazy(markdown_renderer);
  const draft = useRef<MarkdownDraft>();
  const piece = useRef({ size: FIRST_PIECE, started: 0 });
  const offload = useRef<Offload | null>(null);
  // Texts the worker could not take or finish: drawn on the main thread.
  const here = useRef<string | null>(null);
  const [step, set_step] = useState(0);
  const body = useRef<HTMLDivElement>(null);
  const keeper = useRef<PlaceKeeper | null>(null);
  // Hands a long finished text to the worker from `from` on (none: from its start; what is drawn
  // being `drawn`), or takes it back where the worker fails.
  const hand_over = (from: MarkdownDraft | null, drawn: Offload['drawn']): boolean => {
    if (here.current === text || text.length < OFFLOAD_FROM || from?.whole?.pending) return false;
    const away: Offload = { text, cancel: () => {}, waiting: [], weight: 0, drawn };
    const batch = { size: BATCH_LIMITS[0] * 4, started: 0 };
    const draw_waiting = () => {
      away.stop_idle = undefined;
      let { parts, done } = away.drawn;
      for (let weight = 0; away.waiting.length > 0 && weight < batch.size; ) {
        const answer = away.waiting.shift()!;
        // What the answer adds: its parts less those it replaces (an open block sent again, grown).
        const sent = weight_of(answer.parts);
        weight += sent - (answer.kept > 0 ? 0 : weight_of(parts.slice(answer.from)));
        away.weight -= sent;
        parts = apply_answer(parts, answer);
        done = answer.done;
      }
      away.drawn = { parts, done };
      batch.started = performance.now();
      set_step((n) => n + 1);
      // Once the page is idle again, the batch is drawn and laid out: the next is sized from how
      // long that took.
      away.stop_idle = when_idle(() => {
        away.stop_idle = undefined;
        batch.size = next_size(batch, BATCH_LIMITS);
        next_batch();
      });
    };
    const next_batch = () => {
      const last = away.waiting[away.waiting.length - 1];
      if (!away.stop_idle && (away.weight >= batch.size || last?.done)) away.stop_idle = when_idle(draw_waiting);
    };
    const cancel = offload_markdown(text, from, WORKER_PIECE, (message) => {
      if (offload.current !== away) return;
      if ('failed' in message) {
        away.stop_idle?.();
        away.later?.stop();
        offload.current = null;
        here.current = text;
        set_step((n) => n + 1);
        return;
      }
      if ('tail' in message) {
        away.tail = { parts: message.tail, at: message.at };
        set_step((n) => n + 1);
        return;
      }
      away.waiting.push(message);
      away.weight += weight_of(message.parts);
      next_batch();
    });
    if (!cancel) {
      here.current = text;
      return false;
    }
    away.cancel = cancel;
    offload.current = away;
    return true;
  };

  // Ends the worker's job, and what waits on it.
  const drop_offload = () => {
    const away = offload.current;
    if (!away) return;
    away.cancel();
    away.stop_idle?.();
    away.later?.stop();
    offload.current = null;
  };

  const drawn = useMemo(() => {
    const away = offload.current;
    if (away && away.text === text && !streaming) return away.drawn;
    // A worker's job ends with the text it renders.
    drop_offload();
    // A finished reply that is not the text the draft drew while it streamed grown (it changed on
    // the way) is read once more from its start: in the worker where it is long.
    if (!streaming && renderer && draft.current && !renderer.draft_goes_on(text, draft.current)) draft.current = renderer.new_markdown_draft();
    // A long finished text of which nothing is drawn yet goes to the worker whole, at once, the
    // renderer loaded or not, and the page draws none of it itself: the worker's start waits for
    // the page's main thread, and its first answer comes about as soon as the page would have drawn
    // a first piece.
    const fresh = !draft.current || (draft.current.closed === '' && draft.current.parts.length === 0 && !draft.current.whole);
    if (fresh && !streaming && hand_over(null, { parts: [], done: false })) return offload.current!.drawn;
    if (!renderer) return null;
    draft.current ??= renderer.new_markdown_draft();
    if (streaming) return { parts: renderer.render_markdown_parts(text, draft.current), done: true };
    piece.current.started = performance.now();
    return renderer.render_markdown_more(text, draft.current, piece.current.size);
  }, [text, streaming, step, renderer]);

  useEffect(() => {
    if (drawn?.done && offload.current?.drawn === drawn) offload.current.later?.fill();
    if (!drawn || drawn.done || offload.current?.text === text) return undefined;
    if (!streaming && hand_over(draft.current!, drawn)) return undefined;
    return when_idle(() => {
      // The page is idle again: the last piece is parsed, drawn and laid out.
      piece.current.size = next_size(piece.current, PIECE_LIMITS);
      set_step((n) => n + 1);
    });
  }, [drawn]);
  // And with the message.
  useEffect(() => drop_offload, []);
  // A reply whose last blocks came first keeps the reader's place while it is shown so.
  useLayoutEffect(() => {
    const kept = body.current?.classList.contains('markdown-kept') ? body.current : null;
    if (keeper.current && keeper.current.body !== kept) {
      keeper.current.stop();
      keeper.current = null;
    }
    if (kept && typeof ResizeObserver === 'function') (keeper.current ??= new PlaceKeeper(kept)).watch();
  });
  useEffect(() => () => keeper.current?.stop(), []);

  // Until the renderer is there, the list waits out of sight (chat_area.tsx), but what it holds
  // is still laid out: only the start of a long reply, which is all the first screen shows. Once
  // the renderer cannot be had, the text is shown whole.
  if (!drawn) return <div class="message-text">{failed ? text : text.slice(0, FIRST_PIECE)}</div>;
  const { parts, done } = drawn;
  const away = offload.current?.drawn === drawn ? offload.current : null;
  const tail = away?.tail;
  if (done && !tail && parts.length === 1 && typeof parts[0] === 'string') return <div class="markdown" dangerouslySetInnerHTML={{ __html: parts[0] }} />;
  const later = away ? later_parts(away) : undefined;
  const all = tail ? [...parts, ...tail.parts] : parts;
  const near = (done || tail) && later ? near_end(all) : all.length;
  // Where the last blocks came first, the text before them that is still to come stands between,
  // as tall as it is likely to be (its source as long as the last blocks' tells), with a line that
  // says so; the rest of the reply is drawn.
  const gap = tail && !done ? estimated_height(Math.max(0, (tail.at * weight_of(tail.parts)) / Math.max(1, text.length - tail.at) - weight_of(parts))) : null;
  return (
    <div ref={body} class={tail ? 'markdown markdown-kept' : 'markdown'} aria-busy={done || tail ? undefined : 'true'}>
      {parts.map((part, i) => (
        <Part key={i} part={part} later={later} near={i === 0 || i >= near} />
      ))}
      {gap !== null && (
        <div key="gap" class="markdown-later markdown-gap" style={{ height: `${gap}px` }}>
          <GapLine />
        </div>
      )}
      {tail?.parts.map((part, i) => (
        <Part key={`tail-${i}`} part={part} later={later} near={parts.length + i >= near} />
      ))}
    </div>
  );
}

// The agent badge of an orchestrated answer, from what storage gave: nothing unless the agent
// count is a number above 1; subtask descriptions that are not texts are left out.
export function agent_badge(value: unknown): { agents: number; seconds: string; subtasks: string } | null {
  if (value === null || typeof value !== 'object') return null;
  const { agentsUsed, durationMs, subtaskDescriptions } = value as Record<string, unknown>;
  if (typeof agentsUsed !== 'number' || !(agentsUsed > 1)) return null;
  const seconds = typeof durationMs === 'number' && Number.isFinite(durationMs) ? (durationMs / 1000).toFixed(1) : '0.0';
  const subtasks = Array.isArray(subtaskDescriptions) ? subtaskDescriptions.filter((d): d is string => typeof d === 'string') : [];
  return { agents: agentsUsed, seconds, subtasks: subtasks.slice(0, 3).join(' | ') };
}

export function MessageView({ message }: { message: ChatMessage }) {
  if (message.role === 'system') return null;
  return (
    <CrashGuard name="Message" fallback={<PlainMessage message={message} />}>
      <MessageBody message={message} />
    </CrashGuard>
  );
}

// What a message that failed to draw shows: its text as it is.
function PlainMessage({ message }: { message: ChatMessage }) {
  return (
    <div class={`message ${message.role === 'user' ? 'message-user' : 'message-assistant'}`}>
      <div class="message-body">
        <div class="message-bubble">
          <div class="message-text">{typeof message.content === 'string' ? message.content : ''}</div>
        </div>
      </div>
    </div>
  );
}

function MessageBody({ message }: { message: ChatMessage }) {
  const user = message.role === 'user';
  const content = typeof message.content === 'string' ? message.content : '';
  const thinking = message.thinking === true;

  if (!user && thinking && !content) {
    return (
      <div class="message message-assistant">
        <div class="message-bubble message-thinking" role="status">
          <span class="thinking-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          Thinking...
        </div>
      </div>
    );
  }

  const { text, tools } = user ? { text: content, tools: [] } : split_tool_markers(content);
  const agents = user || thinking ? null : agent_badge(message.orchestration);
  const time = message_time(message.timestamp);
  return (
    <div class={`message message-${message.role}`}>
      <div class="message-body">
        <div class="message-bubble">
          {tools.length > 0 && (
            <div class="message-tools">
              <Loader2 class="spin" size={13} aria-hidden="true" /> Using: {tools.join(', ')}
            </div>
          )}
          {user ? <div class="message-text">{text}</div> : text && <Markdown text={text} streaming={thinking} />}
        </div>
        {!thinking && <CopyButton text={content} />}
        {user
          ? time && <div class="message-meta">{time}</div>
          : !thinking &&
            typeof message.model === 'string' &&
            message.model && (
              <div class="message-meta">
                <span class="message-route">
                  <Cpu size={12} aria-hidden="true" /> {message.model === 'local' ? 'Processed locally' : 'Via Claude'}
                </span>
                {time && <span>{time}</span>}
              </div>
            )}
        {agents && (
          <div class="message-agents">
            <span class="tag">
              <Users size={11} aria-hidden="true" /> {agents.agents} agents · {agents.seconds}s
            </span>
            <span class="message-subtasks">{agents.subtasks}</span>
          </div>
        )}
      </div>
    </div>
  );
}
