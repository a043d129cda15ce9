// The definitions of reference links and footnotes in a growing text, which can change blocks
// above them: what the closed blocks were drawn with, and drawing again those they change; and
// the other thing a block leaves to those after it, a raw "<a " tag left open, inside which the
// renderer links no bare address.
import { Lexer, type Token, type Tokens, type TokensList } from 'marked';
import type { MarkdownDraft } from './markdown_draft';
import { footnotes, use_footnotes, type Footnotes } from './markdown_footnotes';
import { closed_parts, type MarkdownPart } from './markdown_pieces';
import { active } from './markdown_render';

// The definitions of a whole text: its reference links by label, and its footnote labels.
export interface TextDefinitions {
  links: TokensList['links'];
  notes: Set<string>;
}

// Blocks closed together, with what drawing them again with other definitions needs.
export interface ClosedRun {
  length: number; // of their source
  parts: number; // how many parts they were drawn as
  shape: string; // their blocks, as `run_shape` writes them
  refs: Map<string, number>; // the footnotes they refer to, by their first reference, with the numbers drawn
  notes: Map<string, string>; // the footnotes they define, as rendered
  nested: boolean; // one of those footnotes refers to a footnote itself
  in_link: boolean; // read inside a raw link tag left open before them
}

// The definitions of reference links and footnotes in the closed blocks of a growing text, which
// the text after them is read with: the links, the footnote labels, the footnotes' numbers (by
// their first reference) and their HTML; and whether they leave a raw link tag open: their inline
// text but that of footnotes' definitions (`in_link`), read from `links_from` on, and the text of
// their footnotes' definitions (`notes_in_link`). The renderer reads the text of each footnote's
// definition as it reads the definition, and the inline text of the other blocks after all blocks,
// from where the last definition of the whole text left it: the closed blocks were read so only
// while `links_from` is where the definitions of the whole text leave it.
export interface Definitions {
  links: Record<string, { href: string; title: string }>;
  notes: Set<string>;
  order: Map<string, number>;
  rendered: Map<string, string>;
  in_link: boolean;
  notes_in_link: boolean;
  links_from: boolean;
}
export const no_definitions = (): Definitions => ({ links: {}, notes: new Set(), order: new Map(), rendered: new Map(), in_link: false, notes_in_link: false, links_from: false });

// Reads source with the reference links and footnotes given, its inline text inside a raw link tag
// where `in_link`, that of footnotes' definitions where `notes.in_link` (which it sets to where
// they leave it), as a quote's content where `in_quote`.
export function read_with(source: string, links: TokensList['links'], notes: Footnotes, in_link: boolean, in_quote = false): TokensList {
  const lexer = new Lexer(active.defaults);
  Object.assign(lexer.tokens.links, links);
  // The lexer reads the blocks, each footnote's definition reading its text at once, then the
  // inline text of the others: the link state of the one reading is handed to the other once the
  // last block is read (the blocks of lists and quotes are read in between).
  const read_blocks = lexer.blockTokens.bind(lexer) as (src: string, tokens?: Token[], clipped?: boolean) => Token[];
  lexer.blockTokens = ((src: string, tokens?: Token[], clipped?: boolean) => {
    const read = read_blocks(src, tokens, clipped);
    if (tokens === lexer.tokens) {
      notes.in_link = lexer.state.inLink;
      lexer.state.inLink = in_link;
    }
    return read;
  }) as Lexer['blockTokens'];
  lexer.state.inLink = notes.in_link;
  lexer.state.inBlockquote = in_quote;
  use_footnotes(notes);
  return lexer.lex(source);
}

// A raw tag that opens or closes a link, as the renderer's inline reading tells them.
export const LINK_TAG = /<a |<\/a>/i;

// Whether blocks read from `in_link` on leave a raw link tag open: as the last raw tag of theirs
// outside a link's text says (one inside it is read in a link anyway); of the text of their
// footnotes' definitions where `notes`, else of their other inline text.
function leaves_link_open(tokens: Token[], in_link: boolean, notes = false): boolean {
  for (const token of tokens) {
    if (token.type === 'footnoteDefinition') {
      if (notes) in_link = leaves_link_open(token.tokens ?? [], in_link);
    } else if (token.type === 'html' && !token.block && 'inLink' in token) {
      if (!notes) in_link = token.inLink as boolean;
    } else if (token.type === 'link' || token.type === 'image') continue;
    else if (token.type === 'table') {
      const table = token as Tokens.Table;
      for (const cell of [...table.header, ...table.rows.flat()]) in_link = leaves_link_open(cell.tokens, in_link, notes);
    } else if (token.type === 'list') {
      for (const item of (token as Tokens.List).items) in_link = leaves_link_open(item.tokens, in_link, notes);
    } else if ('tokens' in token && token.tokens) in_link = leaves_link_open(token.tokens, in_link, notes);
  }
  return in_link;
}

// The definitions of the whole text, after a `read` of all of it past the closed blocks.
export function definitions_key(tokens: TokensList): string {
  return JSON.stringify([tokens.links, [...footnotes.defined]]);
}
export const NO_DEFINITIONS = JSON.stringify([{}, []]);

// Adds the definitions and first footnote references of blocks being closed to the draft's, once
// they are drawn, and the blocks as a run; `source` is theirs. A definition is spelt with "]:" and a
// footnote reference with "[^": blocks with neither have none to add, and are not walked (a walk
// through every token of a long reply took about 8% of its time in the worker).
export function close_definitions(draft: MarkdownDraft, tokens: Token[], source: string, parts: number): void {
  const { defs } = draft;
  defs.rendered = new Map(footnotes.rendered);
  const walk = source.includes(']:') || source.includes('[^');
  const run = run_of(tokens, source.length, parts, walk, defs.in_link, (token) => {
    if (token.type === 'def' && !Object.hasOwn(defs.links, token.tag)) defs.links[token.tag] = { href: token.href, title: token.title };
  });
  if (LINK_TAG.test(source)) {
    defs.in_link = leaves_link_open(tokens, defs.in_link);
    defs.notes_in_link = leaves_link_open(tokens, defs.notes_in_link, true);
  }
  for (const label of run.notes.keys()) defs.notes.add(label);
  for (const label of run.refs.keys()) if (!defs.order.has(label)) defs.order.set(label, defs.order.size + 1);
  draft.runs.push(run);
}

// The blocks' types and lengths (without the line ends after them): blocks read again from their
// source alone must be the same.
function run_shape(tokens: Token[]): string {
  return tokens
    .filter((token) => token.type !== 'space')
    .map((token) => `${token.type}:${token.raw.replace(/\n+$/, '').length}`)
    .join(' ');
}

// A run that refers to no footnote and defines none.
const new_run = (length: number, parts: number, shape: string, in_link: boolean): ClosedRun => ({ length, parts, shape, refs: new Map(), notes: new Map(), nested: false, in_link });

// A run of closed blocks just drawn, `tokens` being theirs, read from `in_link` on; where `walk`,
// `each` sees every token (without, the blocks refer to no footnote and define none).
export function run_of(tokens: Token[], length: number, parts: number, walk: boolean, in_link: boolean, each?: (token: Token) => void): ClosedRun {
  const run = new_run(length, parts, run_shape(tokens), in_link);
  if (!walk) return run;
  active.walkTokens(tokens, (token) => {
    each?.(token);
    if (token.type === 'footnoteReference') {
      const label = token.label as string;
      if (!run.refs.has(label)) run.refs.set(label, footnotes.order.get(label)!);
    } else if (token.type === 'footnoteDefinition') {
      run.notes.set(token.label as string, footnotes.rendered.get(token.label as string) ?? '');
      active.walkTokens(token.tokens ?? [], (inner) => {
        if (inner.type === 'footnoteReference') run.nested = true;
      });
    }
  });
  return run;
}

// Whether a source can refer to one of the reference links or footnotes in `links` and `notes`.
// A link's label is read from the text between its brackets as it stands, trimmed, with its case
// folded and its white space made single, but in a table cell, which reads "\|" as "|"; a label
// with white space or "|" may be spelt otherwise in the source, so any "[" may be one.
function referrer(links: string[], notes: string[]): (source: string) => boolean {
  const any = links.some((tag) => /[\s|]/.test(tag)) || notes.some((label) => label.includes('|'));
  const labels = new RegExp(`\\[\\s*(?:${links.map((tag) => tag.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')})\\s*\\]`);
  return (source) => {
    if (!source.includes('[')) return false;
    if (any || notes.some((label) => source.includes(`[^${label}]`))) return true;
    return links.length > 0 && labels.test(source.toLowerCase().toUpperCase().toLowerCase());
  };
}

// Draws again, with the definitions `now` of the whole text, the closed blocks that they change:
// those that refer to a reference link or footnote defined otherwise than they were drawn with,
// and those whose footnotes are numbered otherwise (numbers follow the first references). The
// rest keep their parts. False where it cannot (blocks to draw again define footnotes, or refer to
// one in a footnote): the draft must be read again from its start.
export function redraw_closed(draft: MarkdownDraft, now: TextDefinitions): boolean {
  const { runs } = draft;
  const was = draft.drawn_defs;
  if (runs.reduce((sum, run) => sum + run.parts, 0) !== draft.parts.length || runs.some((run) => run.nested)) return false;
  type Link = TokensList['links'][string] | undefined;
  const same = (a: Link, b: Link) => a?.href === b?.href && a?.title === b?.title;
  const links = [...new Set([...Object.keys(was.links), ...Object.keys(now.links)])].filter((tag) => !same(was.links[tag], now.links[tag]));
  const notes = [...new Set([...was.notes, ...now.notes])].filter((label) => was.notes.has(label) !== now.notes.has(label));
  const may_refer = referrer(links, notes);
  const order = new Map<string, number>();
  const rendered = new Map<string, string>();
  const parts: MarkdownPart[] = [];
  let at = 0;
  let part = 0;
  for (const run of runs) {
    const source = draft.closed.slice(at, at + run.length);
    let next = order.size;
    const renumbered = [...run.refs].some(([label, number]) => (order.get(label) ?? ++next) !== number);
    if (renumbered || may_refer(source)) {
      // A footnote's text is read where it is defined, with the definitions before it only.
      if (run.notes.size > 0) return false;
      const tokens = read_with(source, now.links, { defined: new Set(now.notes), order, rendered: new Map(), in_link: false }, run.in_link);
      if (run_shape(tokens) !== run.shape || tokens.reduce((sum, token) => sum + token.raw, '') !== source) return false;
      const drawn = closed_parts(tokens);
      Object.assign(run, run_of(tokens, run.length, drawn.length, true, run.in_link));
      parts.push(...drawn);
    } else {
      for (const label of run.refs.keys()) if (!order.has(label)) order.set(label, order.size + 1);
      parts.push(...draft.parts.slice(part, part + run.parts));
    }
    for (const [label, html] of run.notes) rendered.set(label, html);
    at += run.length;
    part += run.parts;
  }
  draft.parts = parts;
  draft.defs.order = order;
  draft.defs.rendered = rendered;
  return true;
}
