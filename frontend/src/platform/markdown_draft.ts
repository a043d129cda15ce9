import { Lexer, type Token, type Tokens, type TokensList } from 'marked';
import { close_definitions, definitions_key, LINK_TAG, no_definitions, NO_DEFINITIONS, read_with, redraw_closed, type ClosedRun, type Definitions, type TextDefinitions } from './markdown_definitions';
import { footnote_section, footnotes, may_define_footnotes } from './markdown_footnotes';
import { cell_length, closed_parts, grown_block_html, inline_html, list_html, paragraph_cut, part_html, sample_rows, snapshot, table_bodies, table_columns, table_html, type BlockPart, type MarkdownPart, type PiecesDrawn, type TableSample } from './markdown_pieces';
import { active, footnoted_parts, markdown, read_footnotes, render_markdown } from './markdown_render';
import { plain_text_html, sanitise_html } from './markdown_sanitise';
import { BLOCK_TAGS } from './markdown_tail';

// A reply drawn while it streams. The blocks that text arriving later cannot change are closed:
// those before a blank line, and those before a block whose first line is complete and that ends
// them whatever follows (a heading, a list, a quote, a fence). Their HTML is kept and only the
// blocks after them are parsed again. Definitions (of references or footnotes) can change blocks
// above them: the closed blocks are drawn with the definitions of the whole text so far, and
// drawn again only when those change (see `advance`).
//
// A fenced code block, a table or a long paragraph that is still open is kept apart: the lines
// it has had for a while are closed in pieces of their own (lines of code as text, rows of a
// table and lines of a paragraph as HTML), so a long one grows by what arrived instead of being
// parsed and drawn again whole. So are, while the reply streams, the items of a long list and the
// blocks of a long quote's content. Not in a text that may define footnotes, whose pieces would
// have to carry their numbers.

export interface OpenBlock {
  head: string; // the source of the fence's opening line or of the table's header and delimiter rows ('' for a paragraph)
  source: string; // the head and the source of the lines in closed pieces, all complete lines
  part: BlockPart; // the closed pieces
  table?: TableSample; // of a table
}

// A long list: its items are closed a batch at a time once the first line of the item after them
// is complete, and drawn as loose or tight as the whole list is so far.
export interface OpenList {
  kind: 'list';
  head: '';
  source: string; // that of the closed items
  ends: [string, string]; // the list's HTML before and after its items
  items: string; // the HTML of the closed items
  loose: boolean; // as the items are drawn
  loose_closed: boolean; // whether the closed items make the list loose
  // An item of the list's kind that ends with a blank line: read before the open items of a list
  // the closed ones make loose, so that they read as loose too.
  loose_item: string;
}

// A long quote whose lines all start with its mark: its content is read by a draft of its own,
// which keeps only what it has not closed for good.
export interface OpenQuote {
  kind: 'quote';
  head: '';
  source: string; // the lines of the content's closed blocks and pieces
  line_start: boolean; // whether the lines after them start at a line's start
  inner: MarkdownDraft;
  html: string; // that of the content's closed blocks
  drawn: PiecesDrawn; // that of the closed pieces of the content's open block
}

export interface MarkdownDraft {
  closed: string; // the source of the closed blocks, a prefix of the text (line ends as "\n")
  parts: MarkdownPart[]; // their HTML, sanitised, in the pieces it was closed in
  open: OpenBlock | OpenList | OpenQuote | null; // a block after them, growing a piece at a time
  reach: number; // how far past the closed blocks the next piece of a long text reads
  // The finished text last drawn in pieces, as given and with its line ends made plain: the next
  // piece of the same text skips the checks that read all of it.
  // A text with footnotes is rendered whole at once: the parts of it not yet handed out.
  whole: { given: string; text: string; pending?: string[] } | null;
  notes: boolean; // read with the footnote extension: the text may define footnotes
  defs: Definitions; // those of the closed blocks
  // The definitions of the whole text (those of the closed blocks and of the rest) the closed
  // blocks were drawn with, as `definitions_key` writes them, and as they are.
  drawn_with: string;
  drawn_defs: TextDefinitions;
  runs: ClosedRun[]; // the closed blocks, as they were closed together
  // The growing text last drawn, as given, and whether it has a "\r": the next text that only
  // grows it needs no check of what it starts with, and only its new part is looked through for
  // a "\r" or a footnote's definition.
  seen: string;
  crlf: boolean;
  depth: number; // how many quotes hold the text: the draft of a quote's content reads it as such
  lost: boolean; // set where the draft let go of what it had read past its closed blocks
}

export function new_markdown_draft(): MarkdownDraft {
  return { closed: '', parts: [], open: null, reach: 0, whole: null, notes: false, defs: no_definitions(), drawn_with: NO_DEFINITIONS, drawn_defs: { links: {}, notes: new Set() }, runs: [], seen: '', crlf: false, depth: 0, lost: false };
}

// `piece`: how many characters of lines an open block gathers before closing them as a piece.
export function render_markdown_draft(text: string, draft: MarkdownDraft, piece = STREAM_PIECE): string {
  return render_markdown_parts(text, draft, piece).map(part_html).join('');
}

const ENDS_WITH_BLANK_LINE = /\n[ \t]*\n$/;
// An item of a list that ends so makes the list loose where another follows it.
const ITEM_ENDS_WITH_BLANK_LINE = /\n[ \t]*\n[ \t]*$/;
const MAY_BECOME_ITEM = /^ {0,3}\d{1,9}$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
// Lines an open block gathers before they are closed as a piece of their own.
const STREAM_PIECE = 4096;
// A paragraph, list or quote shorter than this is parsed again whole while it grows.
const LONG_PARAGRAPH = 256;
// Quotes inside quotes deeper than this are parsed again whole while they grow.
const QUOTES_IN_PIECES = 3;

// Line ends as the lexer reads them, so that the closed blocks of a text with "\r\n" end where
// its tokens say.
function plain_line_ends(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

function reset(draft: MarkdownDraft): void {
  draft.closed = '';
  draft.parts = [];
  draft.open = null;
  draft.whole = null;
  draft.defs = no_definitions();
  draft.drawn_with = NO_DEFINITIONS;
  draft.drawn_defs = { links: {}, notes: new Set() };
  draft.runs = [];
  draft.lost = true;
}

// Lets go of the open block: the text is read again from the closed blocks on.
function drop_open(draft: MarkdownDraft): undefined {
  draft.open = null;
  draft.lost = true;
  return undefined;
}

// Reads source after the closed blocks of a draft, with their definitions.
function read(source: string, draft: MarkdownDraft): TokensList {
  const { defs } = draft;
  return read_with(source, defs.links, { defined: new Set(defs.notes), order: new Map(defs.order), rendered: new Map(defs.rendered), in_link: defs.notes_in_link }, defs.in_link, draft.depth > 0);
}

// Whether a text starts with what the draft has read: its closed blocks and the closed pieces of
// its open block.
function starts_with_read(text: string, draft: MarkdownDraft): boolean {
  const { closed, open } = draft;
  return text.slice(0, closed.length) === closed && (!open || text.slice(closed.length, closed.length + open.source.length) === open.source);
}

// Whether a draft can go on with a text: the text starts with what it has read.
export function draft_goes_on(text: string, draft: MarkdownDraft): boolean {
  return starts_with_read(plain_line_ends(text), draft);
}

// How far the draft has read: its closed blocks and the closed pieces of its open block.
function progress(draft: MarkdownDraft): number {
  return draft.closed.length + (draft.open?.source.length ?? 0);
}

function nth_line_end(text: string, n: number): number {
  let at = -1;
  for (let i = 0; i < n; i++) at = text.indexOf('\n', at + 1);
  return at + 1;
}

// Whether the `n` lines from `from` on are complete.
function complete_lines(text: string, from: number, n: number): boolean {
  for (let at = from; n > 0; n--, at++) if ((at = text.indexOf('\n', at)) === -1) return false;
  return true;
}

function line_ends(text: string): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

// Grows the open block with the text after its closed pieces. Returns the parts of the open rest
// (an empty list unless `open`), null where the draft must be read again from its start (it is
// reset then), or undefined once the block has ended: it is then closed, and the text after it is
// read as usual.
function grow(text: string, draft: MarkdownDraft, open: boolean, piece: number): MarkdownPart[] | null | undefined {
  const block = draft.open!;
  if ('kind' in block) return block.kind === 'list' ? grow_list(text, draft, block, open, piece) : grow_quote(text, draft, block, open, piece);
  const tail = text.slice(draft.closed.length + block.source.length);
  const whole = block.head + tail;
  const tokens = read(whole, draft);
  const first = tokens[0];
  if (!first || first.type !== block.part.kind || !whole.startsWith(first.raw)) {
    reset(draft);
    return null;
  }
  // Other definitions: the block is read again with the text after the closed blocks, which are
  // drawn again where they change.
  if (definitions_key(tokens) !== draft.drawn_with) return drop_open(draft);
  const part = block.part;
  let ended: boolean;
  let tail_part: BlockPart;
  if (part.kind === 'code') {
    const token = first as Tokens.Code;
    // Closed by a fence line that is complete: a fence line still arriving may yet become text.
    const body = first.raw.slice(block.head.length).replace(/\n$/, '');
    const last_line = body.slice(body.lastIndexOf('\n') + 1);
    const run = FENCE.exec(block.head)![1]!;
    const closing = new RegExp(`^ {0,3}${run}${run[0] === '`' ? '`' : '~'}*[ \\t]*$`);
    ended = body.length > 0 && closing.test(last_line) && whole.length > block.head.length + body.length;
    // The last complete line stays open with the rest: only then do the closed lines' text and
    // the open rest's join to the text of the whole block.
    const keep = Math.max(line_ends(tail) - 1, 0);
    const cut = nth_line_end(token.text, keep);
    if (!ended && keep > 0 && nth_line_end(tail, keep) >= piece) {
      part.chunks.push(token.text.slice(0, cut));
      block.source += tail.slice(0, nth_line_end(tail, keep));
      tail_part = { ...part, chunks: [...part.chunks, token.text.slice(cut)] };
    } else {
      tail_part = { ...part, chunks: [...part.chunks, token.text] };
    }
  } else if (part.kind === 'paragraph') {
    const token = first as Tokens.Paragraph;
    const paragraph_end = first.raw.replace(/\n+$/, '').length;
    const next = whole.slice(paragraph_end);
    // Ended by a block after it, for certain once the two lines after it are complete (a line and
    // one shaped as a table's delimiter row after it end a paragraph) and an underline further on
    // can no longer make it a heading with the lines after it (some blocks, a table whose
    // delimiter row has no "|" or a list item with a tab after its marker, end a paragraph but not
    // a setext heading's text), and the block after it reads alone as it does there (see
    // `reads_alone`).
    ended = tokens.length > 1 && complete_lines(next, 1, 2) && underline_cannot_reach(next) && reads_alone(tokens[1]!, whole.slice(first.raw.length));
    const lines = line_ends(tail);
    const cut = ended || lines < 2 ? null : paragraph_cut(token.tokens, Math.min(nth_line_end(tail, lines - 1), paragraph_end));
    if (cut && cut.length >= piece && cut.before.reduce((sum, t) => sum + t.raw, '') === tail.slice(0, cut.length)) {
      part.chunks.push(inline_html(token, cut.before));
      block.source += tail.slice(0, cut.length);
      tail_part = { ...part, chunks: [...part.chunks, inline_html(token, cut.after)] };
    } else {
      tail_part = { ...part, chunks: [...part.chunks, inline_html(token, token.tokens)] };
    }
  } else {
    const token = first as Tokens.Table;
    const table_end = first.raw.replace(/\n+$/, '').length;
    ended = tokens.length > 1 && whole.indexOf('\n', table_end + 1) !== -1;
    // The rows before the last complete one with text are closed: a row of white space is one
    // only in a table with a row of text, and only the rows after the closed ones are read again.
    // A raw link tag changes how the rows after it read: its row stays open.
    let keep = 0;
    for (let i = 0, at = 0; i < token.rows.length; i++) {
      const end = tail.indexOf('\n', at);
      if (end === -1) break;
      const row = tail.slice(at, end);
      if (LINK_TAG.test(row)) break;
      if (/[^ \t\r\n]/.test(row)) keep = i;
      at = end + 1;
    }
    const { head } = table_html(token, []);
    part.head = head;
    const sample = (block.table ??= { rows: 0, lengths: token.header.map(cell_length) });
    part.columns ??= table_columns(sample, token.rows);
    const long = part.columns !== undefined;
    const rows = keep > 0 ? tail.slice(0, nth_line_end(tail, keep)) : '';
    if (!ended && keep > 0 && rows.length >= piece) {
      part.bodies.push(...table_bodies(token, token.rows.slice(0, keep), long));
      sample_rows(sample.lengths, sample.rows, token.rows.slice(0, keep));
      sample.rows += keep;
      block.source += rows;
      tail_part = { ...part, bodies: [...part.bodies, ...table_bodies(token, token.rows.slice(keep), long)] };
    } else {
      tail_part = { ...part, bodies: [...part.bodies, ...table_bodies(token, token.rows, long)] };
    }
  }
  if (ended) return close_open(text, draft, tail_part, block.source + first.raw.slice(block.head.length), first);
  return open ? with_rest(tail_part, tokens) : [];
}

// The parts of an open block's rest, `part`, and of the blocks after it in `tokens`.
function with_rest(part: MarkdownPart, tokens: Token[]): MarkdownPart[] {
  const after = tokens.slice(1);
  return after.length ? [part, sanitise_html(active.parser(after) as string)] : [part];
}

// Closes the open block: `part` is its HTML, `source` its source, `token` what its rest read as
// (its closed pieces define no link and leave no link tag open). Read again, its source is one
// such block.
function close_open(text: string, draft: MarkdownDraft, part: MarkdownPart, source: string, token: Token): undefined {
  draft.parts.push(part);
  draft.closed = text.slice(0, draft.closed.length + source.length);
  close_definitions(draft, [token], source, 1);
  draft.runs.at(-1)!.shape = `${token.type}:${source.replace(/\n+$/, '').length}`;
  draft.open = null;
  return undefined;
}

// Grows an open list with the text after its closed items, as `grow` does a block in pieces.
function grow_list(text: string, draft: MarkdownDraft, block: OpenList, open: boolean, piece: number): MarkdownPart[] | undefined {
  const tail = text.slice(draft.closed.length + block.source.length);
  const before = block.loose_closed ? block.loose_item : '';
  const tokens = read(before + tail, draft);
  const first = tokens[0];
  // A list's source ends without the white space after it; the renderer writes a line end for a
  // last space or tab (which the text may hold at its end) after it.
  const raw = first?.raw.slice(before.length) ?? '';
  if (first?.type !== 'list' || !tail.startsWith(raw.trimEnd()) || definitions_key(tokens) !== draft.drawn_with) return drop_open(draft);
  const list = first as Tokens.List;
  let items = before ? list.items.slice(1) : list.items;
  // The open items may make the list loose, or tight again: the closed items are drawn again,
  // once, with the whole list.
  if (list.loose !== block.loose) {
    if (block.source) return drop_open(draft);
    block.loose = list.loose;
  }
  if (settled(tail, raw.length)) return close_open(text, draft, block.ends[0] + block.items + list_html(list, items)[1] + block.ends[1], block.source + raw, first);
  // The items before one whose first line is complete are closed, a batch at a time; not one with
  // a raw link tag or a definition, which change how the text after them reads.
  let keep = 0;
  let length = 0;
  for (let i = 0; i < items.length - 1; i++) {
    const item = items[i]!;
    if (LINK_TAG.test(item.raw) || item.raw.includes(']:') || tail.indexOf('\n', length + item.raw.length) === -1) break;
    length += item.raw.length;
    keep = i + 1;
  }
  if (keep > 0 && length >= piece) {
    const closing = items.slice(0, keep);
    block.items += list_html(list, closing)[1];
    block.loose_closed ||= closing.some((item) => ITEM_ENDS_WITH_BLANK_LINE.test(item.raw) || item.tokens.some((token) => token.type === 'space' && /\n.*\n/.test(token.raw)));
    block.source += tail.slice(0, length);
    items = items.slice(keep);
  }
  return open ? with_rest(block.ends[0] + block.items + list_html(list, items)[1] + block.ends[1], tokens) : [];
}

// A quote's mark, with the one space after it that belongs to it.
const QUOTE_MARK = /^ {0,3}> ?/;

// The content of the lines of a quote from where its draft reads on (`line_start`: at a line's
// start), as the renderer reads it: each line without its mark, the line end after the last
// dropped. Null where a line (the last one, arriving, too) is none of the quote's: it has ended,
// or goes on lazily, and is read again whole; so is one with a tab, which the renderer reads by
// its columns.
function quote_content(tail: string, line_start: boolean): string | null {
  if (tail.includes('\t')) return null;
  const lines = tail.split('\n');
  if ((line_start || lines.length > 1) && lines.at(-1) === '') lines.pop();
  const content: string[] = [];
  for (const [i, line] of lines.entries()) {
    const mark = i === 0 && !line_start ? '' : QUOTE_MARK.exec(line)?.[0];
    if (mark === undefined) return null;
    content.push(line.slice(mark.length));
  }
  return content.join('\n');
}

// How much of the lines `tail` holds the first `used` characters of their content.
function quote_length(tail: string, used: number, line_start: boolean): number {
  let content = 0;
  let at = 0;
  for (let end = tail.indexOf('\n'); ; end = tail.indexOf('\n', at)) {
    if (used <= content) return at;
    const line = tail.slice(at, end === -1 ? tail.length : end);
    const mark = at === 0 && !line_start ? 0 : QUOTE_MARK.exec(line)![0].length;
    if (used <= content + line.length - mark) return at + mark + used - content;
    content += line.length - mark + 1;
    at += line.length + 1;
  }
}

// Grows an open quote: its draft reads the content of the lines after what it has closed for
// good, and keeps only what it has not (so does that of a quote holding this one: `source` then
// holds what this one's draft has closed since).
function grow_quote(text: string, draft: MarkdownDraft, block: OpenQuote, open: boolean, piece: number): MarkdownPart[] | undefined {
  const tail = text.slice(draft.closed.length + block.source.length);
  const { line_start } = block;
  const content = quote_content(tail, line_start);
  const { inner } = block;
  const head = inner.open?.head ?? '';
  inner.lost = false;
  const parts = content === null ? null : advance(head + content, inner, open, piece, true);
  if (parts === null || inner.lost) return drop_open(draft);
  const used = quote_length(tail, progress(inner) - head.length, line_start);
  if (used > 0) block.line_start = tail.charCodeAt(used - 1) === 10;
  block.source += tail.slice(0, used);
  block.html += inner.parts.map(part_html).join('');
  Object.assign(inner, { closed: '', parts: [], runs: [] });
  if (inner.open) inner.open.source = inner.open.head;
  if (!open) return [];
  const open_block = inner.open && !('kind' in inner.open) ? inner.open.part : null;
  const shown = parts.map((part, i) => (typeof part === 'string' ? part : i === 0 && open_block ? grown_block_html(block.drawn, open_block, part) : part_html(part)));
  return [`<blockquote>\n${block.html}${shown.join('')}</blockquote>\n`];
}

// Whether the first line after `end` that is not white space is complete: a list ending at `end`
// takes each line of white space after it (as it reads white space: of any kind, where the
// blocks read only spaces and tabs) and may yet take the lines after those; so may a quote, whose
// last block may be a list.
function settled(text: string, end: number): boolean {
  for (let at = end, line_end = text.indexOf('\n', at); line_end !== -1; at = line_end + 1, line_end = text.indexOf('\n', at)) {
    if (text.slice(at, line_end).trim() !== '') return true;
  }
  return false;
}

// The lines that end a setext heading's text: a blank line, a list item's marker with a space, a
// fence, a quote, an ATX heading, a thematic break, an HTML block that interrupts a paragraph, or a
// line of a table's delimiter row with a "|".
const ENDS_HEADING_TEXT = new RegExp(
  `^(?:[ \\t]*$| {0,3}(?:[*+-]|\\d{1,9}[.)]) | {0,3}(?:\`{3,}(?=[^\`]*$)|~{3,})| {0,3}>| {0,3}#{1,6}(?:[ \\t]|$)` +
    `| {0,3}(?:(?:-[\\t ]*){3,}|(?:_[ \\t]*){3,}|(?:\\*[ \\t]*){3,})$` +
    `| {0,3}(?:</?(?:${BLOCK_TAGS})(?:[ \\t]+|$|/?>)|<(?:(?:script|pre|style|textarea)(?:[\\s>]|$)|!--)|<\\?|<![A-Za-z]|<!\\[CDATA\\[)` +
    `| {0,3}\\|?(?:[:\\- ]*\\|)+[:\\- ]*$)`,
);

// Whether no underline to come can reach back over `next`, the text after a paragraph (from its
// line end on): one of its complete lines ends a setext heading's text.
function underline_cannot_reach(next: string): boolean {
  for (let at = 1, end = next.indexOf('\n', 1); end !== -1; at = end + 1, end = next.indexOf('\n', at)) {
    if (ENDS_HEADING_TEXT.test(next.slice(at, end))) return true;
  }
  return false;
}

// The renderer's pattern for an HTML block where no paragraph comes before it: its first line
// decides whether one starts.
const HTML_BLOCK = Lexer.rules.block.gfm.html;

// Whether the block a token starts reads alone, from its first line (complete) on, as it does
// after the block before it. After a paragraph the renderer takes a line of a tag as an HTML block
// only where that kind of block may end a paragraph (a block element's tag, a comment, "<pre>" ...):
// a line of another tag is there a table's head or a setext heading's text, and alone an HTML block.
function reads_alone(token: Token, source: string): boolean {
  if (token.type === 'html') return true;
  const end = source.indexOf('\n');
  return !HTML_BLOCK.test(end === -1 ? source : source.slice(0, end + 1));
}

// The lines that decide what the block a token starts is (its first line, and a table's
// delimiter row), where they are complete and read the same from the token on alone, the blocks
// before it closed (see `reads_alone`); null where not. A delimiter row without a "|" may yet turn
// out the text of a setext heading, with the rows after it.
function first_lines(token: Token, source: string): string | null {
  const table = token.type === 'table';
  const end = nth_line_end(source, table ? 2 : 1);
  if (end <= 0 || (table && line_ends(source.slice(0, end)) !== 2) || !reads_alone(token, source)) return null;
  const head = source.slice(0, end);
  return !table || head.slice(head.indexOf('\n') + 1).includes('|') ? head : null;
}

// How many of the tokens before `last` close, and the length of their source: those before a
// blank line, or before a block whose first lines are complete (see `first_lines`), which ends
// every block before it for certain unless
// - the block before is a definition, whose title may follow on the next line, and after which
//   the next block reads otherwise, or a footnote's definition: closed blocks that define
//   footnotes are not drawn again apart but with the whole text, so the definitions a reply ends
//   with stay open up to the blank line after them;
// - the block before is a paragraph and the line after the block's first is not complete: a line
//   and one shaped as a table's delimiter row after it end a paragraph;
// - an underline to come may make a paragraph before it a setext heading with the lines after it
//   (see `underline_cannot_reach`);
// - a list or a quote before it may yet take the lines after it (see `settled`).
function closing(tokens: Token[], rest: string, last: number): [number, number] {
  let cut = 0;
  let closed = 0;
  let length = 0;
  let reachable = false;
  for (let i = 0; i <= last; i++) {
    const token = tokens[i]!;
    const before = tokens[i - 1];
    if (
      before &&
      (before.type === 'space' ||
        ENDS_WITH_BLANK_LINE.test(before.raw) ||
        (token.type !== 'space' && before.type !== 'def' && before.type !== 'footnoteDefinition' && !reachable && (before.type !== 'paragraph' || complete_lines(rest, length, 2)) && first_lines(token, rest.slice(length)) !== null))
    ) {
      cut = i;
      closed = length;
    }
    // Where the tokens no longer spell the text, nothing more is closed.
    if (!rest.startsWith(token.raw, length)) break;
    length += token.raw.length;
    if ((token.type === 'list' || token.type === 'blockquote') && !settled(rest, length)) break;
    if (token.type === 'paragraph') reachable = !underline_cannot_reach(rest.slice(length - token.raw.length + token.raw.replace(/\n+$/, '').length));
  }
  return [cut, closed];
}

// Where an open token can start a block that grows a piece at a time: a fenced code block or a
// table, once the lines that decide what it is (the fence's opening line, the table's header and
// delimiter rows) are complete, or a long paragraph; or, while the reply streams, a long list, or
// a long quote that runs to the text's end with every line starting with its mark. Returns the
// source of those lines ('' where none decide it alone). `source` runs from the token to the
// text's end. A finished text reads a long list or quote in pieces that double.
function block_head(token: Token, source: string, piece: number, streaming: boolean, depth: number): string | null {
  if (active === markdown) return null;
  const long = token.raw.length >= Math.max(piece, LONG_PARAGRAPH) && source.includes('\n');
  if (token.type === 'paragraph') return long ? '' : null;
  if ((token.type === 'code' && FENCE.test(token.raw)) || token.type === 'table') return first_lines(token, source);
  if (!streaming || !long) return null;
  if (token.type === 'list') return '';
  // Not one with a tab, which the renderer reads by its columns, or whose content may define a
  // link, which its draft would not tell the text after it.
  const quote = token.type === 'blockquote' && depth < QUOTES_IN_PIECES && token.raw.length === source.length && !/\t|\]:/.test(token.raw);
  return quote && token.raw.replace(/\n$/, '').split('\n').every((line) => QUOTE_MARK.test(line)) ? '' : null;
}

// The open block a token starts, `head` being the lines that decide it.
function open_block(token: Token, head: string, draft: MarkdownDraft): OpenBlock | OpenList | OpenQuote {
  if (token.type === 'list') {
    const list = token as Tokens.List;
    const [before, , after] = list_html(list, []);
    const marker = /^ *(\d{1,9}([.)])|[*+-])/.exec(list.items[0]!.raw)!;
    return { kind: 'list', head: '', source: '', ends: [before, after], items: '', loose: false, loose_closed: false, loose_item: `${marker[2] ? `1${marker[2]}` : marker[1]}    x\n\n` };
  }
  if (token.type === 'blockquote') {
    const inner = new_markdown_draft();
    inner.depth = draft.depth + 1;
    inner.defs.links = { ...draft.defs.links };
    inner.defs.in_link = draft.defs.in_link;
    return { kind: 'quote', head: '', source: '', line_start: true, inner, html: '', drawn: { part: null, count: 0, html: '' } };
  }
  const part: BlockPart =
    token.type === 'code'
      ? { kind: 'code', lang: /^[\w+#.-]+/.exec((token as Tokens.Code).lang ?? '')?.[0], chunks: [] }
      : token.type === 'table'
        ? { kind: 'table', head: '', bodies: [] }
        : { kind: 'paragraph', chunks: [] };
  return { head, source: head, part };
}

// Closes what blocks of `text` it can, keeping their HTML in the draft, and returns the parts of
// the rest when `open` is set (else an empty list). Null where the text must be rendered whole.
// `checked`: the caller knows the text starts with what the draft has read.
//
// Definitions (of reference links or footnotes) can change blocks above them. The closed blocks
// are drawn with those of the whole text so far; when the text has others (one more, or one that
// is still arriving), the closed blocks are drawn again, once, from the start. Where `whole` is
// set, a text with definitions is rendered whole instead.
function advance(text: string, draft: MarkdownDraft, open: boolean, piece: number, checked = false, whole = false): MarkdownPart[] | null {
  if (!checked && !starts_with_read(text, draft)) reset(draft);
  if (draft.open) {
    const grown = grow(text, draft, open, piece);
    if (grown === null && whole) return null;
    if (grown) return grown;
  }
  const rest = text.slice(draft.closed.length);
  const tokens = read(rest, draft);
  const key = definitions_key(tokens);
  // The footnotes' definitions of the whole text so far may also leave a raw link tag otherwise
  // than the closed blocks' inline text was read from (the renderer reads it after all of them).
  const links_from = footnotes.in_link;
  if (key !== draft.drawn_with || links_from !== draft.defs.links_from) {
    if (whole) {
      reset(draft);
      return null;
    }
    const defs = { links: { ...tokens.links }, notes: new Set(footnotes.defined) };
    if (draft.closed && !redraw_closed(draft, defs, links_from)) {
      reset(draft);
      return advance(text, draft, open, piece, true);
    }
    draft.drawn_with = key;
    draft.drawn_defs = defs;
    draft.defs.links_from = links_from;
    // The rest is read again with the footnote numbers of the closed blocks as they are now.
    if (draft.closed) return advance(text, draft, open, piece, true);
  }
  // The last token that is not a blank line stays open; the closed ones end at a blank line.
  let last = tokens.length - 1;
  while (last >= 0 && tokens[last]!.type === 'space') last--;
  // So does the one before it where the text ends in a line of digits, which may yet become an
  // item of the list before it ("2" and then ". Second step").
  if (last > 0 && MAY_BECOME_ITEM.test(tokens[last]!.raw) && rest.endsWith(tokens[last]!.raw)) {
    last--;
    while (last >= 0 && tokens[last]!.type === 'space') last--;
  }
  const [cut, closed] = closing(tokens, rest, last);
  // A block that grows from here a piece at a time.
  const head = last >= 0 && cut === last && rest.startsWith(tokens[last]!.raw, closed) ? block_head(tokens[last]!, rest.slice(closed), piece, open, draft.depth) : null;
  if (cut > 0) {
    const parts = closed_parts(tokens.slice(0, cut));
    draft.parts.push(...parts);
    draft.closed = text.slice(0, draft.closed.length + closed);
    close_definitions(draft, tokens.slice(0, cut), rest.slice(0, closed), parts.length);
  }
  if (head !== null) {
    draft.open = open_block(tokens[last]!, head, draft);
    return advance(text, draft, open, piece, true, whole);
  }
  return open ? [sanitise_html(active.parser(tokens.slice(cut)) as string)] : [];
}

// The parts of a growing text: those of the closed blocks, unchanged from one call to the next,
// then those of the open ones.
export function render_markdown_parts(given: string, draft: MarkdownDraft, piece = STREAM_PIECE): MarkdownPart[] {
  draft.whole = null;
  // A text that only grows the one drawn last still starts with what the draft has read (a check
  // of its start at memory speed, where reading it through cost a long reply more than drawing
  // it), and only its new part can bring a "\r" or the first footnote's definition.
  const seen = draft.seen;
  const grown = seen !== '' && given.length >= seen.length && given.slice(0, seen.length) === seen;
  const crlf = grown ? draft.crlf || given.includes('\r', seen.length) : given.includes('\r');
  const text = crlf ? plain_line_ends(given) : given;
  const notes = grown && !crlf ? draft.notes || may_define_footnotes(text, seen.length - 1) : may_define_footnotes(text);
  draft.seen = given;
  draft.crlf = crlf;
  if (notes !== draft.notes) {
    // The first footnote definition: until it came, the footnote extension would have read the
    // closed blocks as they were read without it (a reference needs a definition), so they stay,
    // and are drawn again where they refer to it. An open block in pieces is read again whole.
    if (notes && (grown || text.slice(0, draft.closed.length) === draft.closed)) draft.open = null;
    else reset(draft);
    draft.notes = notes;
  }
  read_footnotes(notes);
  try {
    const open = advance(text, draft, true, piece, grown);
    if (open !== null) {
      const section = notes ? sanitise_html(footnote_section()) : '';
      return section ? [...draft.parts, ...open, section] : [...draft.parts, ...open];
    }
  } catch {
    reset(draft);
    return [plain_text_html(text)];
  }
  return [render_markdown(text)];
}

// How much source each part of a finished text with footnotes covers.
const FOOTNOTED_PART = 8 * 1024;

// The next parts of a text with footnotes, about `budget` characters of HTML of them.
function more_footnoted(draft: MarkdownDraft, pending: string[], budget: number): { parts: MarkdownPart[]; done: boolean } {
  for (let length = 0; pending.length > 0 && length < budget; ) {
    const part = pending.shift()!;
    draft.parts.push(part);
    length += part.length;
  }
  return { parts: [...draft.parts], done: pending.length === 0 };
}

// A long finished text drawn a piece at a time, so that its first screen shows at once and the
// rest follows while the page is idle: each call closes the blocks of about `budget` more
// characters and returns the parts of all closed so far, and all of it once `done`. A code
// block or table longer than the budget is closed a batch of lines at a time; another block
// longer than the budget is read in pieces that double in length until it closes, so a text of
// one huge block costs a few times one parse, not one parse per piece. A text with footnotes is
// read whole at once, in parts laid out apart, but for one whose draft has read all but its last
// blocks as it streamed. A list or quote left open as the text streamed grows as it did.
export function render_markdown_more(given: string, draft: MarkdownDraft, budget: number): { parts: MarkdownPart[]; done: boolean } {
  // What it closes may not start the growing text drawn last.
  draft.seen = '';
  // Each piece would otherwise read the whole text again, which made a long text cost time in the
  // square of its length.
  let text: string;
  if (draft.whole?.given === given) {
    text = draft.whole.text;
    if (draft.whole.pending) return more_footnoted(draft, draft.whole.pending, budget);
  } else {
    text = plain_line_ends(given);
    if (!starts_with_read(text, draft)) {
      reset(draft);
      draft.reach = 0;
    }
    // One drawn while it streamed has its closed blocks drawn already, with their numbers.
    if (draft.notes && draft.closed && text.length - draft.closed.length <= budget && may_define_footnotes(text)) {
      return { parts: render_markdown_parts(text, draft), done: true };
    }
    if (may_define_footnotes(text)) {
      reset(draft);
      let pending: string[];
      try {
        pending = footnoted_parts(text, FOOTNOTED_PART);
      } catch {
        return { parts: [plain_text_html(text)], done: true };
      }
      draft.whole = { given, text, pending };
      return more_footnoted(draft, pending, budget);
    }
    draft.whole = { given, text };
  }
  const from = progress(draft);
  const end = text.indexOf('\n', from + Math.max(budget, draft.reach));
  if (end === -1) {
    draft.whole = null;
    return { parts: render_markdown_parts(text, draft), done: true };
  }
  try {
    read_footnotes(false);
    if (advance(text.slice(0, end), draft, false, 1, true, true) === null) return { parts: [render_markdown(text)], done: true };
  } catch {
    reset(draft);
    return { parts: [plain_text_html(text)], done: true };
  }
  draft.reach = progress(draft) > from ? 0 : 2 * (end - from);
  return { parts: draft.open && !('kind' in draft.open) ? [...draft.parts, snapshot(draft.open.part)] : [...draft.parts], done: false };
}
