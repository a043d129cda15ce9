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
  in_link: boolean; // their inline text read inside a raw link tag left open before them
  // Whether the last raw link tag of their inline text (footnotes' definitions aside) leaves one
  // open, null where it holds none: the inline text after them is then read from where theirs was.
  link_after: boolean | null;
  // Whether their source may hold a bare address, which is linked only outside a raw link tag
  // (looked for once needed), and where it does, their drawing from the other link state, once
  // drawn: the definitions they read are those they were drawn with (see `redraw_closed`).
  bare?: boolean;
  other?: RunDrawing;
}

// Parts of a run, the footnotes it refers to with the numbers drawn, and its `link_after`.
interface RunDrawing {
  parts: MarkdownPart[];
  refs: Map<string, number>;
  link_after: boolean | null;
}

// The definitions of reference links and footnotes in the closed blocks of a growing text, which
// the text after them is read with: the links, the footnote labels, the footnotes' numbers (by
// their first reference) and their HTML; and whether they leave a raw link tag open: the text of
// their footnotes' definitions (`notes_in_link`), and their other inline text (`in_link`), null
// where it holds no raw link tag. The renderer reads the text of each footnote's definition as it
// reads the definition, and the inline text of the other blocks after all blocks, from where the
// last definition of the whole text left it: the closed blocks up to the first whose inline text
// holds one were read from `links_from`, where the definitions of the whole text left it when last
// read.
export interface Definitions {
  links: Record<string, { href: string; title: string }>;
  notes: Set<string>;
  order: Map<string, number>;
  rendered: Map<string, string>;
  in_link: boolean | null;
  notes_in_link: boolean;
  links_from: boolean;
}
export const no_definitions = (): Definitions => ({ links: {}, notes: new Set(), order: new Map(), rendered: new Map(), in_link: null, notes_in_link: false, links_from: false });

// Reads source with the reference links and footnotes given, as a quote's content where
// `in_quote`: the text of footnotes' definitions from where `notes.in_link` says a raw link tag
// stands (which it sets to where they leave it), the other inline text from `in_link`, or where it
// is null, from where the definitions leave it, as in a whole text.
export function read_with(source: string, links: TokensList['links'], notes: Footnotes, in_link: boolean | null, in_quote = false): TokensList {
  const lexer = new Lexer(active.defaults);
  Object.assign(lexer.tokens.links, links);
  lexer.state.inLink = in_link ?? notes.in_link;
  lexer.state.inBlockquote = in_quote;
  use_footnotes(notes, in_link);
  return lexer.lex(source);
}

// A raw tag that opens or closes a link, as the renderer's inline reading tells them.
export const LINK_TAG = /<a |<\/a>/i;
const LINK_TAG_TOKEN = /^(?:<a |<\/a>)/i;

// Whether blocks leave a raw link tag open, as the last raw link tag of theirs outside a link's
// text says (one inside it is read in a link anyway), null where they hold none: in the text of
// their footnotes' definitions where `notes`, else in their other inline text.
function last_link_tag(tokens: Token[], notes = false): boolean | null {
  let in_link: boolean | null = null;
  const read = (inner: Token[], in_notes = notes) => {
    in_link = last_link_tag(inner, in_notes) ?? in_link;
  };
  for (const token of tokens) {
    if (token.type === 'footnoteDefinition') {
      if (notes) read(token.tokens ?? [], false);
    } else if (token.type === 'html' && !token.block) {
      if (!notes && LINK_TAG_TOKEN.test(token.raw)) in_link = (token as Tokens.Tag).inLink;
    } else if (token.type === 'link' || token.type === 'image') continue;
    else if (token.type === 'table') {
      const table = token as Tokens.Table;
      for (const cell of [...table.header, ...table.rows.flat()]) read(cell.tokens);
    } else if (token.type === 'list') {
      for (const item of (token as Tokens.List).items) read(item.tokens);
    } else if ('tokens' in token && token.tokens) read(token.tokens);
  }
  return in_link;
}

// What the renderer may link as a bare address: "www.", a scheme's "://", an e-mail address.
const BARE_ADDRESS = /:\/\/|www\.|@/i;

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
  const run = run_of(tokens, source.length, parts, walk, defs.in_link ?? defs.links_from, (token) => {
    if (token.type === 'def' && !Object.hasOwn(defs.links, token.tag)) defs.links[token.tag] = { href: token.href, title: token.title };
  });
  if (LINK_TAG.test(source)) {
    run.link_after = last_link_tag(tokens);
    defs.in_link = run.link_after ?? defs.in_link;
    defs.notes_in_link = last_link_tag(tokens, true) ?? defs.notes_in_link;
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
const new_run = (length: number, parts: number, shape: string, in_link: boolean): ClosedRun => ({ length, parts, shape, refs: new Map(), notes: new Map(), nested: false, in_link, link_after: null });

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
// those whose footnotes are numbered otherwise (numbers follow the first references), and those
// that may hold a bare address and are now read from another link state: the first are read from
// where the footnotes' definitions of the whole text leave a raw link tag (`links_from`), and each
// other from where the last raw link tag before it leaves one. Such a block keeps its drawing from
// the other state while the definitions it reads stay, so that as definitions open and close a tag
// by turns, it is read again once, not at every turn. The rest keep their parts. False where it
// cannot (blocks to draw again define footnotes, unless only the link state changed for them, or
// refer to one in a footnote): the draft must be read again from its start.
export function redraw_closed(draft: MarkdownDraft, now: TextDefinitions, links_from: boolean): boolean {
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
  // The link state the next run's inline text is read from, and the one the runs so far leave.
  let start = links_from;
  let in_link: boolean | null = null;
  for (const run of runs) {
    const source = draft.closed.slice(at, at + run.length);
    let drawing: RunDrawing | undefined = { parts: draft.parts.slice(part, part + run.parts), refs: run.refs, link_after: run.link_after };
    let other = run.other;
    if (start !== run.in_link && (run.bare ??= BARE_ADDRESS.test(source))) [drawing, other] = [other, drawing];
    const refers = may_refer(source);
    let next = order.size;
    const renumbered = drawing !== undefined && [...drawing.refs].some(([label, number]) => (order.get(label) ?? ++next) !== number);
    at += run.length;
    part += run.parts;
    if (!drawing || renumbered || refers) {
      // A footnote's text is read where it is defined, with the definitions before it only: one
      // is drawn again only from another link state, its footnotes as they were drawn.
      if (run.notes.size > 0 && (drawing || refers)) return false;
      const tokens = read_with(source, now.links, { defined: new Set(now.notes), order, rendered: new Map(), in_link: false }, start);
      if (run_shape(tokens) !== run.shape || tokens.reduce((sum, token) => sum + token.raw, '') !== source) return false;
      const drawn = closed_parts(tokens);
      const redrawn = run_of(tokens, run.length, drawn.length, true, start);
      if (redrawn.nested) return false;
      // A definition or a bare address may put a raw link tag in a link's text or take it out.
      drawing = { parts: drawn, refs: redrawn.refs, link_after: LINK_TAG.test(source) ? last_link_tag(tokens) : null };
      if (refers) other = undefined;
    }
    Object.assign(run, { parts: drawing.parts.length, refs: drawing.refs, link_after: drawing.link_after, in_link: start, other });
    for (const label of run.refs.keys()) if (!order.has(label)) order.set(label, order.size + 1);
    parts.push(...drawing.parts);
    for (const [label, html] of run.notes) rendered.set(label, html);
    start = run.link_after ?? start;
    in_link = run.link_after ?? in_link;
  }
  draft.parts = parts;
  draft.defs.order = order;
  draft.defs.rendered = rendered;
  draft.defs.in_link = in_link;
  return true;
}
