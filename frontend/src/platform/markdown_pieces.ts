// Blocks drawn in pieces: a long code block, table or paragraph, which a streamed or long reply
// draws a batch of lines at a time, and the HTML of each piece as the whole text's rendering
// writes it; and the items of a list, which a streamed reply draws a batch at a time.
import type { Token, Tokens } from 'marked';
import { active } from './markdown_render';
import { escape_html, is_known_safe_html, sanitise_html } from './markdown_sanitise';


// A code block in pieces of its text (not HTML: the page shows them as text); their join is the
// block's text.
export interface CodePart {
  kind: 'code';
  lang: string | undefined;
  chunks: string[];
}
// A table in pieces: the HTML of its header row, then that of its body rows in batches. A long
// one (more than LONG_TABLE rows) also has `columns`: for each column, the length of its longest
// cell text among the header and the first TABLE_SAMPLE rows, between 3 and 40. It depends only on
// those rows, so it is the same at every length of the table once it is long, and its batches then
// hold at most TABLE_PIECE_ROWS rows each.
export interface TablePart {
  kind: 'table';
  head: string;
  bodies: string[];
  columns?: number[];
}
// A paragraph in pieces: the HTML of its lines in batches.
export interface ParagraphPart {
  kind: 'paragraph';
  chunks: string[];
}
export type BlockPart = CodePart | TablePart | ParagraphPart;
// A piece of rendered Markdown: safe HTML, or a block in pieces.
export type MarkdownPart = string | BlockPart;

// The HTML of a part, as the whole text's rendering writes it.
export function part_html(part: MarkdownPart): string {
  return typeof part === 'string' ? part : block_html(part, '', 0);
}

const pieces_of = (part: BlockPart) => (part.kind === 'table' ? part.bodies : part.chunks);
const piece_html = (part: BlockPart, piece: string) => (part.kind === 'code' ? escape_html(piece) : piece);

// The HTML of a block in pieces, `known` being that of its first `count` pieces.
function block_html(part: BlockPart, known: string, count: number): string {
  let html = known;
  for (const piece of pieces_of(part).slice(count)) html += piece_html(part, piece);
  if (part.kind === 'code') return `<pre><code${part.lang ? ` class="language-${part.lang}"` : ''}>${html}</code></pre>\n`;
  if (part.kind === 'paragraph') return `<p>${html}</p>\n`;
  return `<table>\n<thead>\n${part.head}</thead>\n${html ? `<tbody>${html}</tbody>` : ''}</table>\n`;
}

// The HTML of the closed pieces of a block still growing, kept from one drawing to the next.
export interface PiecesDrawn {
  part: BlockPart | null; // the block's closed pieces, as the draft keeps them
  count: number;
  html: string;
}

// The HTML of `shown`, the block `closed` with its open rest: that of the closed pieces is added
// to what `drawn` has, so that drawing a long block again costs what it gained.
export function grown_block_html(drawn: PiecesDrawn, closed: BlockPart, shown: BlockPart): string {
  if (drawn.part !== closed) Object.assign(drawn, { part: closed, count: 0, html: '' });
  const pieces = pieces_of(closed);
  for (; drawn.count < pieces.length; drawn.count++) drawn.html += piece_html(closed, pieces[drawn.count]!);
  return block_html(shown, drawn.html, drawn.count);
}

// A list's items as its HTML holds them, and the HTML before and after them.
export function list_html(token: Tokens.List, items: Tokens.ListItem[]): [string, string, string] {
  const html = sanitise_html(active.parser([{ ...token, items }]) as string);
  const close = token.ordered ? '</ol>\n' : '</ul>\n';
  const open = /^<(?:ul|ol(?: start="\d+")?)>\n/.exec(html)?.[0];
  if (!open || !html.endsWith(close)) throw new Error('unexpected list');
  return [open, html.slice(open.length, -close.length), close];
}

// The body rows of an open table in closed pieces, and the length of each column's longest cell
// text among its header and those of its first TABLE_SAMPLE rows.
export interface TableSample {
  rows: number;
  lengths: number[];
}

// A table of more rows than this is drawn in batches of at most TABLE_PIECE_ROWS rows, its
// columns as wide as the cell texts of its header and first TABLE_SAMPLE rows say. Fewer sampled
// rows than LONG_TABLE: those rows are complete lines by the time the table is long.
const LONG_TABLE = 200;
const TABLE_SAMPLE = 100;
const TABLE_PIECE_ROWS = 64;
const COLUMN_LENGTH = [3, 40] as const;

// A table token's header row and body rows as HTML, for a selection of its rows.
export function table_html(token: Tokens.Table, rows: Tokens.TableCell[][]): { head: string; body: string } {
  const html = active.parser([{ ...token, rows }]) as string;
  const head_end = html.indexOf('</thead>\n');
  if (!is_known_safe_html(html) || !html.startsWith('<table>\n<thead>\n') || head_end === -1) throw new Error('unexpected table');
  const body = html.slice(head_end + '</thead>\n'.length, -'</table>\n'.length);
  return { head: html.slice('<table>\n<thead>\n'.length, head_end), body: body ? body.slice('<tbody>'.length, -'</tbody>'.length) : '' };
}

// The length of a cell's text as it shows: without the targets of links and the marks around text.
export function cell_length(cell: Tokens.TableCell): number {
  return cell.text.replace(/\]\([^)]*\)/g, '').replace(/[*_~`[\]\\]/g, '').length;
}

// Adds the rows among a table's first TABLE_SAMPLE to the longest cell texts of its columns.
export function sample_rows(lengths: number[], first: number, rows: Tokens.TableCell[][]): void {
  for (const row of rows.slice(0, Math.max(TABLE_SAMPLE - first, 0))) {
    row.forEach((cell, i) => {
      lengths[i] = Math.max(lengths[i] ?? 0, cell_length(cell));
    });
  }
}

// The columns of a table whose closed pieces are `sample` and whose open rest has `rows`, once it
// is long.
export function table_columns(sample: TableSample, rows: Tokens.TableCell[][]): number[] | undefined {
  if (sample.rows + rows.length <= LONG_TABLE) return undefined;
  const lengths = [...sample.lengths];
  sample_rows(lengths, sample.rows, rows);
  return lengths.map((length) => Math.min(Math.max(length, COLUMN_LENGTH[0]), COLUMN_LENGTH[1]));
}

// The HTML of a table's body rows, in batches of at most TABLE_PIECE_ROWS rows for a long table.
// Cell text holds no "<", so every "</tr>\n" ends a row.
export function table_bodies(token: Tokens.Table, rows: Tokens.TableCell[][], long: boolean): string[] {
  const body = table_html(token, rows).body;
  if (!long || rows.length <= TABLE_PIECE_ROWS) return [body];
  const bodies: string[] = [];
  let from = 0;
  let count = 0;
  for (let at = body.indexOf('</tr>\n'); at !== -1; at = body.indexOf('</tr>\n', at)) {
    at += '</tr>\n'.length;
    if (++count < TABLE_PIECE_ROWS) continue;
    bodies.push(body.slice(from, at));
    from = at;
    count = 0;
  }
  if (from < body.length) bodies.push(body.slice(from));
  return bodies;
}

// A long table among closed blocks, in pieces as if it had grown.
function table_part(token: Tokens.Table): TablePart {
  const columns = table_columns({ rows: 0, lengths: token.header.map(cell_length) }, token.rows);
  return { kind: 'table', head: table_html(token, []).head, bodies: table_bodies(token, token.rows, columns !== undefined), columns };
}

// The parts of closed blocks: their HTML, a part for each run of blocks of about PART_SOURCE
// characters of source, but for a long table, which is apart in pieces. Each part is laid out
// whole once near the view: however much text closes at once (a reply streamed faster than the
// page draws it, a large piece of a long reply), the view at the reply's end lays out little of
// what is out of it. Parsed apart, consecutive blocks draw as they do together, but for loose
// text, which the parser joins with the text beside it.
const PART_SOURCE = 16 * 1024;
export function closed_parts(tokens: Token[]): MarkdownPart[] {
  const parts: MarkdownPart[] = [];
  let from = 0;
  let source = 0;
  tokens.forEach((token, i) => {
    if (token.type === 'table' && (token as Tokens.Table).rows.length > LONG_TABLE) {
      if (i > from) parts.push(sanitise_html(active.parser(tokens.slice(from, i)) as string));
      parts.push(table_part(token as Tokens.Table));
      from = i + 1;
      source = 0;
      return;
    }
    source += token.raw.length;
    if (source < PART_SOURCE || token.type === 'text' || tokens[i + 1]?.type === 'text') return;
    parts.push(sanitise_html(active.parser(tokens.slice(from, i + 1)) as string));
    from = i + 1;
    source = 0;
  });
  if (from < tokens.length) parts.push(sanitise_html(active.parser(tokens.slice(from)) as string));
  return parts;
}

export function snapshot(part: BlockPart): BlockPart {
  return part.kind === 'table' ? { ...part, bodies: [...part.bodies] } : { ...part, chunks: [...part.chunks] };
}

// Characters that can open inline markup reaching past a line end (emphasis, code, links, raw
// tags), or escape one.
const MAY_OPEN = /[*_~`[\]<\\]/;
const STARTS_WITH_LETTER = /^\p{L}/u;

// Where the lines of an open paragraph can be closed: a line end in plain text, with nothing
// before it that later text could still pair with (an opening mark, a bracket, a raw tag), and a
// line after it that reads the same as the start of a paragraph. Returns the inline tokens
// before and after that line end (the first of the two ending with it), or null where there is
// none before the paragraph's last complete line.
export function paragraph_cut(tokens: Token[], limit: number): { before: Token[]; after: Token[]; length: number } | null {
  // The latest cut found so far, as the index of its token and the line end in it; the token
  // lists are built once, for that one (building them for every line end found took time in the
  // square of the paragraph's length).
  let best: { index: number; end: number; length: number } | null = null;
  let at = 0;
  for (let i = 0; i < tokens.length && at < limit; i++) {
    const token = tokens[i]!;
    if (token.type === 'text' && !('tokens' in token && token.tokens)) {
      const raw = token.raw;
      const stop = raw.search(MAY_OPEN);
      const clean = stop === -1 ? raw : raw.slice(0, stop);
      for (let end = clean.lastIndexOf('\n'); end !== -1; end = end > 0 ? clean.lastIndexOf('\n', end - 1) : -1) {
        if (at + end + 1 > limit || !STARTS_WITH_LETTER.test(raw.slice(end + 1)) || (end > 0 && /[ \t]/.test(raw[end - 1]!))) continue;
        best = { index: i, end, length: at + end + 1 };
        break;
      }
      if (stop !== -1) break;
    } else if (!SAFE_INLINE.has(token.type)) {
      break;
    }
    at += token.raw.length;
  }
  if (!best) return null;
  const token = tokens[best.index]!;
  const raw = token.raw;
  const before = { ...token, raw: raw.slice(0, best.end + 1), text: raw.slice(0, best.end + 1) } as Token;
  const after = { ...token, raw: raw.slice(best.end + 1), text: raw.slice(best.end + 1) } as Token;
  return { before: [...tokens.slice(0, best.index), before], after: [after, ...tokens.slice(best.index + 1)], length: best.length };
}
// Inline tokens that are closed once read: nothing after them can change them.
const SAFE_INLINE = new Set(['strong', 'em', 'codespan', 'del', 'link', 'image', 'escape']);

export function inline_html(token: Tokens.Paragraph, inline: Token[]): string {
  const html = sanitise_html(active.parser([{ ...token, tokens: inline }]) as string);
  if (!html.startsWith('<p>') || !html.endsWith('</p>\n')) throw new Error('unexpected paragraph');
  return html.slice(3, -5);
}
