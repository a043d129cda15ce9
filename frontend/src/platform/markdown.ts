// Markdown from a model, as HTML that is safe to put into a page that can run native commands.
// GitHub's extensions (tables, strikethrough, autolinks, task lists, footnotes) are rendered;
// raw HTML in the text is shown as text, never as markup. Links may go only to http, https,
// mailto and tel addresses and open in a new window without the opener. Images are drawn only
// where the page's content policy lets them load (data:image and blob: addresses, and those of
// the page's own origin); any other image is drawn as its alt text, linked to its address.
//
// The renderer writes every element and attribute itself and escapes all text, so its output is
// safe by construction. A strict linear check confirms that, element by element, against an
// allow-list; HTML that fails it (which the renderer should never write) goes through a full
// sanitiser instead. Sanitising every reply through a parsed document cost more than parsing the
// Markdown itself.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Lexer, Marked, type RendererThis, type Token, type TokenizerThis, type Tokens, type TokensList } from 'marked';

const ALLOWED_TAGS = [
  'a', 'blockquote', 'br', 'code', 'del', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'img', 'input',
  'li', 'ol', 'p', 'pre', 'section', 'strong', 'sup', 'table', 'tbody', 'td', 'th', 'thead', 'tr', 'ul',
];
const ALLOWED_ATTR = ['href', 'title', 'alt', 'src', 'class', 'type', 'checked', 'disabled', 'align', 'start'];
// Addresses of links and images. The sanitiser's own address rule, which it also applies to
// every other attribute value, only keeps out schemes other than these; the hook below then
// requires one of them.
const ALLOWED_URI = /^(?:(?:https?|mailto|tel|blob):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
const LINK_ADDRESS = /^(?:https?|mailto|tel):/i;
// The page's own origin, where it is a web one: the Markdown worker has the page's.
function own_origin(): string | null {
  const origin = (globalThis as { location?: { origin?: unknown } }).location?.origin;
  return typeof origin === 'string' && /^https?:\/\/[^/]+$/.test(origin) ? origin : null;
}
const OWN_ORIGIN = own_origin();
const IMAGE_ADDRESS = new RegExp(`^(?:data:image\\/|blob:${OWN_ORIGIN ? `|${OWN_ORIGIN.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/` : ''})`, 'i');
// What browsers ignore inside an address (so "java\tscript:" is "javascript:").
const ADDRESS_WHITESPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
// The only classes the renderer writes: a code block's language and the footnote parts.
const ALLOWED_CLASS = /^(?:language-[\w+#.-]+|footnote-ref|footnotes)$/;

export function escape_html(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// An address as the renderer writes it into an attribute, or null where it may not go. Encoding
// first turns whitespace and control characters into "%xx", so a scheme hidden by them (or by an
// entity) no longer reads as an allowed one and is refused.
function attribute_address(href: string, allowed: RegExp): string | null {
  let encoded: string;
  try {
    encoded = encodeURI(href).replace(/%25/g, '%');
  } catch {
    return null;
  }
  return allowed.test(encoded) ? escape_html(encoded) : null;
}

// A link to `href` around `html`; one to an address that may not be linked is its text alone.
function link_html(href: string, html: string, title: string | null | undefined): string {
  const address = attribute_address(href, LINK_ADDRESS);
  if (address === null) return `<a>${html}</a>`;
  return `<a href="${address}"${title ? ` title="${escape_html(title)}"` : ''} target="_blank" rel="noopener noreferrer">${html}</a>`;
}

// ------------------------------------------------------------------ footnotes

// Footnotes of the text being rendered: definitions by label, and the labels in the order of
// their first reference, which gives their numbers. Only this module's renderer touches them:
// `parse` starts them afresh for each text, and a parse runs through without yielding.
interface Footnotes {
  defined: Set<string>;
  order: Map<string, number>; // label -> number
  rendered: Map<string, string>;
}
const no_footnotes = (): Footnotes => ({ defined: new Set(), order: new Map(), rendered: new Map() });
let footnotes: Footnotes = no_footnotes();

const FOOTNOTE_DEFINITION = /^\[\^([^\]\s]+)\]:[ \t]*([^\n]*(?:\n(?: {2,}|\t)[^\n]*)*)(?:\n|$)/;
const FOOTNOTE_DEFINITION_LINE = /^\[\^[^\]\s]+\]:/m;
const FOOTNOTE_REFERENCE = /^\[\^([^\]\s]+)\]/;

// Whether a text may define a footnote: somewhere in it "[^", a label (no "]" or white space) and
// "]:". One without cannot have footnotes at all (a reference without a definition is plain
// text), so it skips their tokenizers, which are tried at every block and every "[", and is
// rendered in pieces like any other. Read back from each "]:" to the "]" or white space before
// it, so that no character is read twice: a text of many "[^" costs no more than its length.
export function may_define_footnotes(text: string): boolean {
  for (let end = text.indexOf(']:'); end !== -1; end = text.indexOf(']:', end + 2)) {
    for (let at = end - 1; at > 0 && text[at] !== ']' && !/\s/.test(text[at]!); at--) {
      if (text[at] === '^' && text[at - 1] === '[' && at + 1 < end) return true;
    }
  }
  return false;
}

const footnote_definition = {
  name: 'footnoteDefinition',
  level: 'block' as const,
  // Where a definition could cut the paragraph that starts `src`: only up to the paragraph's end
  // (a blank line), so that finding it costs no more than the paragraph itself.
  start: (src: string) => {
    const blank = /\n[ \t]*\n/.exec(src);
    return FOOTNOTE_DEFINITION_LINE.exec(blank ? src.slice(0, blank.index) : src)?.index;
  },
  tokenizer(this: TokenizerThis, src: string) {
    const match = FOOTNOTE_DEFINITION.exec(src);
    if (!match) return undefined;
    footnotes.defined.add(match[1]!);
    return {
      type: 'footnoteDefinition',
      raw: match[0],
      label: match[1]!,
      tokens: this.lexer.inlineTokens(match[2]!.replace(/\n\s+/g, ' ')),
    };
  },
  renderer(this: RendererThis, token: Tokens.Generic) {
    footnotes.rendered.set(token.label as string, this.parser.parseInline(token.tokens ?? []));
    return '';
  },
};

const footnote_reference = {
  name: 'footnoteReference',
  level: 'inline' as const,
  // No start: inline text already ends before every "[", where this tokenizer is tried first.
  // Searching the rest of the paragraph for "[^" at every piece of it made a text of many "["
  // take time in the square of its length.
  tokenizer(src: string) {
    const match = FOOTNOTE_REFERENCE.exec(src);
    // Inline text is read after every block, so all definitions are known here; a reference
    // without one stays plain text, as on GitHub.
    if (!match || !footnotes.defined.has(match[1]!)) return undefined;
    if (!footnotes.order.has(match[1]!)) footnotes.order.set(match[1]!, footnotes.order.size + 1);
    return { type: 'footnoteReference', raw: match[0], label: match[1]! };
  },
  renderer(token: Tokens.Generic) {
    return `<sup class="footnote-ref">${footnotes.order.get(token.label as string)}</sup>`;
  },
};

function footnote_section(): string {
  const items = [...footnotes.order.keys()].filter((label) => footnotes.rendered.has(label)).map((label) => `<li>${footnotes.rendered.get(label)}</li>`);
  return items.length ? `<section class="footnotes"><ol>${items.join('')}</ol></section>` : '';
}

// ------------------------------------------------------------------ renderer

const renderer = {
  // Raw HTML is text.
  html(token: Tokens.HTML | Tokens.Tag) {
    const text = escape_html(token.text);
    return 'block' in token && token.block ? `<p>${text}</p>` : text;
  },
  code(token: Tokens.Code) {
    const lang = /^[\w+#.-]+/.exec(token.lang ?? '')?.[0];
    const text = escape_html(token.text);
    return `<pre><code${lang ? ` class="language-${lang}"` : ''}>${text}</code></pre>\n`;
  },
  // Text after a raw "<pre>" or "<script>" comes unescaped from the lexer, as it would go into
  // such an element; here that element is text, so its content is too.
  text(token: Tokens.Text | Tokens.Escape) {
    return 'escaped' in token && token.escaped && !('tokens' in token && token.tokens) ? escape_html(token.text) : false;
  },
  link(this: RendererThis, token: Tokens.Link) {
    return link_html(token.href, this.parser.parseInline(token.tokens), token.title);
  },
  image(this: RendererThis, token: Tokens.Image) {
    const alt = escape_html(token.tokens ? this.parser.parseInline(token.tokens, this.parser.textRenderer) : token.text);
    const address = attribute_address(token.href, IMAGE_ADDRESS);
    // One the page would not load is its alt text (else its address), linked to its address.
    if (address === null) return link_html(token.href, alt || escape_html(token.href), token.title);
    const title = token.title ? ` title="${escape_html(token.title)}"` : '';
    return `<img src="${address}" alt="${alt}"${title}>`;
  },
};
const markdown = new Marked({ gfm: true, extensions: [footnote_definition, footnote_reference], renderer });
// For text that defines no footnotes.
const markdown_plain = new Marked({ gfm: true, renderer });

let purifier: Purifier | null = null;

function sanitiser(): Purifier {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  // Images the page would not load, with their addresses: each becomes a link, as the renderer
  // writes it, once its attributes are checked.
  const blocked = new WeakMap<Node, string>();
  instance.addHook('uponSanitizeElement', (node) => {
    if (node.nodeName !== 'IMG') return;
    const src = ((node as Element).getAttribute('src') ?? '').replace(ADDRESS_WHITESPACE, '');
    if (!IMAGE_ADDRESS.test(src)) blocked.set(node, src);
  });
  instance.addHook('uponSanitizeAttribute', (_node, data) => {
    const value = data.attrValue.replace(ADDRESS_WHITESPACE, '');
    if (data.attrName === 'class' && !ALLOWED_CLASS.test(data.attrValue)) data.keepAttr = false;
    if (data.attrName === 'href' && !LINK_ADDRESS.test(value)) data.keepAttr = false;
    if (data.attrName === 'src' && !IMAGE_ADDRESS.test(value)) data.keepAttr = false;
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName === 'A' && node.hasAttribute('href')) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
    const src = blocked.get(node);
    if (src !== undefined) {
      const link = node.ownerDocument.createElement('a');
      link.textContent = node.getAttribute('alt') || src;
      if (LINK_ADDRESS.test(src)) {
        link.setAttribute('href', src);
        if (node.hasAttribute('title')) link.setAttribute('title', node.getAttribute('title')!);
        link.setAttribute('target', '_blank');
        link.setAttribute('rel', 'noopener noreferrer');
      }
      node.replaceWith(link);
      return;
    }
    // Only the renderer's task-list boxes, which cannot be changed.
    if (node.tagName === 'INPUT' && (node.getAttribute('type') !== 'checkbox' || !node.hasAttribute('disabled'))) node.remove();
  });
  purifier = instance;
  return instance;
}

// The attributes the renderer writes, by element, each with the values it may have.
const ANY = /^/;
const KNOWN_ATTRIBUTES: Record<string, Record<string, RegExp>> = {
  a: { href: LINK_ADDRESS, title: ANY, target: /^_blank$/, rel: /^noopener noreferrer$/ },
  img: { src: IMAGE_ADDRESS, alt: ANY, title: ANY },
  input: { checked: /^$/, disabled: /^$/, type: /^checkbox$/ },
  code: { class: ALLOWED_CLASS },
  sup: { class: ALLOWED_CLASS },
  section: { class: ALLOWED_CLASS },
  th: { align: /^(?:left|center|right)$/ },
  td: { align: /^(?:left|center|right)$/ },
  ol: { start: /^\d{1,9}$/ },
};
const KNOWN_TAGS = new Set(ALLOWED_TAGS);
// One tag as the renderer writes it: a lower-case name, attributes with a double-quoted value
// each (values are escaped, so they hold no quote), single spaces.
const TAG = /<(\/?)([a-z][a-z0-9]*)((?: [a-z]+="[^"]*")*)>/y;
const ATTRIBUTE = / ([a-z]+)="([^"]*)"/g;

// Whether HTML is made only of allowed elements with allowed attributes and values, with every
// "<" in text escaped, so that the browser reads exactly the elements seen here. Anything else
// (other spellings of the same markup included) fails. Linear in the length of the HTML.
export function is_known_safe_html(html: string): boolean {
  for (let at = html.indexOf('<'); at !== -1; at = html.indexOf('<', at)) {
    TAG.lastIndex = at;
    const tag = TAG.exec(html);
    if (!tag || !KNOWN_TAGS.has(tag[2]!)) return false;
    at = TAG.lastIndex;
    if (!tag[3]) {
      if (tag[2] === 'input') return false;
      continue;
    }
    const known = KNOWN_ATTRIBUTES[tag[2]!];
    if (tag[1] || !known) return false;
    const seen = new Set<string>();
    for (const [, name, value] of tag[3].matchAll(ATTRIBUTE)) {
      const rule = Object.hasOwn(known, name!) ? known[name!] : undefined;
      if (!rule || seen.has(name!) || !rule.test(value!)) return false;
      seen.add(name!);
    }
    if (tag[2] === 'a' && seen.has('href') && !(seen.has('target') && seen.has('rel'))) return false;
    if (tag[2] === 'input' && !(seen.has('type') && seen.has('disabled'))) return false;
  }
  return true;
}

// Set where HTML failed the check with no page at hand for the sanitiser (in a worker): what was
// rendered then is incomplete, and the text must be rendered in the page instead.
let page_needed = false;

// Whether a rendering since the last call needed the page's sanitiser; clears the flag.
export function take_page_needed(): boolean {
  const needed = page_needed;
  page_needed = false;
  return needed;
}

// HTML made safe: as it is where the check above passes, else through the sanitiser.
export function sanitise_html(html: string): string {
  if (is_known_safe_html(html)) return html;
  if (typeof window === 'undefined') {
    page_needed = true;
    return '';
  }
  return sanitiser().sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOWED_URI_REGEXP: ALLOWED_URI,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}

// What is shown of a text the renderer cannot handle (nesting deep enough to exhaust the stack,
// say): the text itself, escaped, with its line breaks.
export function plain_text_html(text: string): string {
  return `<p>${escape_html(text).replace(/\r?\n/g, '<br>')}</p>`;
}

function parse(text: string): string {
  if (!may_define_footnotes(text)) return markdown_plain.parse(text, { async: false }) as string;
  footnotes = no_footnotes();
  return (markdown.parse(text, { async: false }) as string) + footnote_section();
}

// A text with footnotes, in parts of about `size` characters of its source each, the footnote list
// the last: definitions can stand anywhere, so the text is read whole, but its parts are drawn and
// laid out apart. Their join is what `render_markdown` gives.
function footnoted_parts(text: string, size: number): string[] {
  footnotes = no_footnotes();
  const tokens = markdown.lexer(text);
  const html: string[] = [];
  for (let from = 0; from < tokens.length; ) {
    let to = from;
    for (let length = 0; to < tokens.length && length < size; to++) length += tokens[to]!.raw.length;
    html.push(markdown.parser(tokens.slice(from, to)) as string);
    from = to;
  }
  html.push(footnote_section());
  return html.filter((part) => part !== '').map(sanitise_html);
}

// Never throws: whatever cannot be rendered is shown as plain text.
export function render_markdown(text: string): string {
  try {
    return sanitise_html(parse(text));
  } catch {
    return plain_text_html(text);
  }
}

// ------------------------------------------------------------------ growing text

// A reply drawn while it streams. The blocks before the last blank line that separates two
// blocks are closed: text arriving later cannot change them, so their HTML is kept and only the
// blocks after it are parsed again. Definitions (of references or footnotes) can change blocks
// above them: the closed blocks are drawn with the definitions of the whole text so far, and
// drawn again only when those change (see `advance`).
//
// A fenced code block, a table or a long paragraph that is still open is kept apart: the lines
// it has had for a while are closed in pieces of their own (lines of code as text, rows of a
// table and lines of a paragraph as HTML), so a long one grows by what arrived instead of being
// parsed and drawn again whole. Not in a text that may define footnotes, whose pieces would have
// to carry their numbers.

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
type BlockPart = CodePart | TablePart | ParagraphPart;
// A piece of rendered Markdown: safe HTML, or a block in pieces.
export type MarkdownPart = string | BlockPart;

// The HTML of a part, as the whole text's rendering writes it.
export function part_html(part: MarkdownPart): string {
  if (typeof part === 'string') return part;
  if (part.kind === 'code') return `<pre><code${part.lang ? ` class="language-${part.lang}"` : ''}>${escape_html(part.chunks.join(''))}</code></pre>\n`;
  if (part.kind === 'paragraph') return `<p>${part.chunks.join('')}</p>\n`;
  const body = part.bodies.join('');
  return `<table>\n<thead>\n${part.head}</thead>\n${body ? `<tbody>${body}</tbody>` : ''}</table>\n`;
}

interface OpenBlock {
  head: string; // the source of the fence's opening line or of the table's header and delimiter rows ('' for a paragraph)
  source: string; // the head and the source of the lines in closed pieces, all complete lines
  part: BlockPart; // the closed pieces
  table?: TableSample; // of a table
}

// The body rows of an open table in closed pieces, and the length of each column's longest cell
// text among its header and those of its first TABLE_SAMPLE rows.
interface TableSample {
  rows: number;
  lengths: number[];
}

export interface MarkdownDraft {
  closed: string; // the source of the closed blocks, a prefix of the text (line ends as "\n")
  parts: MarkdownPart[]; // their HTML, sanitised, in the pieces it was closed in
  open: OpenBlock | null; // a code block, table or paragraph after them, growing a piece at a time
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
}

// The definitions of a whole text: its reference links by label, and its footnote labels.
interface TextDefinitions {
  links: TokensList['links'];
  notes: Set<string>;
}

// Blocks closed together, with what drawing them again with other definitions needs.
interface ClosedRun {
  length: number; // of their source
  parts: number; // how many parts they were drawn as
  shape: string; // their blocks, as `run_shape` writes them
  refs: Map<string, number>; // the footnotes they refer to, by their first reference, with the numbers drawn
  notes: Map<string, string>; // the footnotes they define, as rendered
  nested: boolean; // one of those footnotes refers to a footnote itself
}

// The definitions of reference links and footnotes in the closed blocks of a growing text, which
// the text after them is read with: the links, the footnote labels, the footnotes' numbers (by
// their first reference) and their HTML.
interface Definitions {
  links: Record<string, { href: string; title: string }>;
  notes: Set<string>;
  order: Map<string, number>;
  rendered: Map<string, string>;
}
const no_definitions = (): Definitions => ({ links: {}, notes: new Set(), order: new Map(), rendered: new Map() });

export function new_markdown_draft(): MarkdownDraft {
  return { closed: '', parts: [], open: null, reach: 0, whole: null, notes: false, defs: no_definitions(), drawn_with: NO_DEFINITIONS, drawn_defs: { links: {}, notes: new Set() }, runs: [] };
}

// `piece`: how many characters of lines an open block gathers before closing them as a piece.
export function render_markdown_draft(text: string, draft: MarkdownDraft, piece = STREAM_PIECE): string {
  return render_markdown_parts(text, draft, piece).map(part_html).join('');
}

const ENDS_WITH_BLANK_LINE = /\n[ \t]*\n$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
// Lines an open block gathers before they are closed as a piece of their own.
const STREAM_PIECE = 4096;
// A paragraph shorter than this is parsed again whole while it grows.
const LONG_PARAGRAPH = 256;
// A table of more rows than this is drawn in batches of at most TABLE_PIECE_ROWS rows, its
// columns as wide as the cell texts of its header and first TABLE_SAMPLE rows say. Fewer sampled
// rows than LONG_TABLE: those rows are complete lines by the time the table is long.
const LONG_TABLE = 200;
const TABLE_SAMPLE = 100;
const TABLE_PIECE_ROWS = 64;
const COLUMN_LENGTH = [3, 40] as const;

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
}

// The renderer a growing text is read with: `markdown` where it may define footnotes. Set for each
// call on a draft, which runs through without yielding.
let active = markdown_plain;

// Reads source after the closed blocks of a draft, with their definitions.
function read(source: string, draft: MarkdownDraft): TokensList {
  const { defs } = draft;
  return read_with(source, defs.links, { defined: new Set(defs.notes), order: new Map(defs.order), rendered: new Map(defs.rendered) });
}

// Reads source with the reference links and footnotes given.
function read_with(source: string, links: TokensList['links'], notes: Footnotes): TokensList {
  const lexer = new Lexer(active.defaults);
  Object.assign(lexer.tokens.links, links);
  footnotes = notes;
  return lexer.lex(source);
}

// The definitions of the whole text, after a `read` of all of it past the closed blocks.
function definitions_key(tokens: TokensList): string {
  return JSON.stringify([tokens.links, [...footnotes.defined]]);
}
const NO_DEFINITIONS = JSON.stringify([{}, []]);

// Adds the definitions and first footnote references of blocks being closed to the draft's, once
// they are drawn, and the blocks as a run; `source` is theirs. A definition is spelt with "]:" and a
// footnote reference with "[^": blocks with neither have none to add, and are not walked (a walk
// through every token of a long reply took about 8% of its time in the worker).
function close_definitions(draft: MarkdownDraft, tokens: Token[], source: string, parts: number): void {
  const { defs } = draft;
  defs.rendered = new Map(footnotes.rendered);
  const walk = source.includes(']:') || source.includes('[^');
  const run = run_of(tokens, source.length, parts, walk, (token) => {
    if (token.type === 'def' && !Object.hasOwn(defs.links, token.tag)) defs.links[token.tag] = { href: token.href, title: token.title };
  });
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
const new_run = (length: number, parts: number, shape: string): ClosedRun => ({ length, parts, shape, refs: new Map(), notes: new Map(), nested: false });

// A run of closed blocks just drawn, `tokens` being theirs; where `walk`, `each` sees every token
// (without, the blocks refer to no footnote and define none).
function run_of(tokens: Token[], length: number, parts: number, walk: boolean, each?: (token: Token) => void): ClosedRun {
  const run = new_run(length, parts, run_shape(tokens));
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

// How far the draft has read: its closed blocks and the closed pieces of its open block.
function progress(draft: MarkdownDraft): number {
  return draft.closed.length + (draft.open?.source.length ?? 0);
}

function nth_line_end(text: string, n: number): number {
  let at = -1;
  for (let i = 0; i < n; i++) at = text.indexOf('\n', at + 1);
  return at + 1;
}

function line_ends(text: string): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

// A table token's header row and body rows as HTML, for a selection of its rows.
function table_html(token: Tokens.Table, rows: Tokens.TableCell[][]): { head: string; body: string } {
  const html = active.parser([{ ...token, rows }]) as string;
  const head_end = html.indexOf('</thead>\n');
  if (!is_known_safe_html(html) || !html.startsWith('<table>\n<thead>\n') || head_end === -1) throw new Error('unexpected table');
  const body = html.slice(head_end + '</thead>\n'.length, -'</table>\n'.length);
  return { head: html.slice('<table>\n<thead>\n'.length, head_end), body: body ? body.slice('<tbody>'.length, -'</tbody>'.length) : '' };
}

// The length of a cell's text as it shows: without the targets of links and the marks around text.
function cell_length(cell: Tokens.TableCell): number {
  return cell.text.replace(/\]\([^)]*\)/g, '').replace(/[*_~`[\]\\]/g, '').length;
}

// Adds the rows among a table's first TABLE_SAMPLE to the longest cell texts of its columns.
function sample_rows(lengths: number[], first: number, rows: Tokens.TableCell[][]): void {
  for (const row of rows.slice(0, Math.max(TABLE_SAMPLE - first, 0))) {
    row.forEach((cell, i) => {
      lengths[i] = Math.max(lengths[i] ?? 0, cell_length(cell));
    });
  }
}

// The columns of a table whose closed pieces are `sample` and whose open rest has `rows`, once it
// is long.
function table_columns(sample: TableSample, rows: Tokens.TableCell[][]): number[] | undefined {
  if (sample.rows + rows.length <= LONG_TABLE) return undefined;
  const lengths = [...sample.lengths];
  sample_rows(lengths, sample.rows, rows);
  return lengths.map((length) => Math.min(Math.max(length, COLUMN_LENGTH[0]), COLUMN_LENGTH[1]));
}

// The HTML of a table's body rows, in batches of at most TABLE_PIECE_ROWS rows for a long table.
// Cell text holds no "<", so every "</tr>\n" ends a row.
function table_bodies(token: Tokens.Table, rows: Tokens.TableCell[][], long: boolean): string[] {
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

// The parts of closed blocks: their HTML, but for a long table, which is apart in pieces.
function closed_parts(tokens: Token[]): MarkdownPart[] {
  const parts: MarkdownPart[] = [];
  let from = 0;
  tokens.forEach((token, i) => {
    if (token.type !== 'table' || (token as Tokens.Table).rows.length <= LONG_TABLE) return;
    if (i > from) parts.push(sanitise_html(active.parser(tokens.slice(from, i)) as string));
    parts.push(table_part(token as Tokens.Table));
    from = i + 1;
  });
  if (from < tokens.length) parts.push(sanitise_html(active.parser(tokens.slice(from)) as string));
  return parts;
}

function snapshot(part: BlockPart): BlockPart {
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
function paragraph_cut(tokens: Token[], limit: number): { before: Token[]; after: Token[]; length: number } | null {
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

function inline_html(token: Tokens.Paragraph, inline: Token[]): string {
  const html = sanitise_html(active.parser([{ ...token, tokens: inline }]) as string);
  if (!html.startsWith('<p>') || !html.endsWith('</p>\n')) throw new Error('unexpected paragraph');
  return html.slice(3, -5);
}

// Grows the open block with the text after its closed pieces. Returns the parts of the open rest
// (an empty list unless `open`), null where the draft must be read again from its start (it is
// reset then), or undefined once the block has ended: it is then closed, and the text after it is
// read as usual.
function grow(text: string, draft: MarkdownDraft, open: boolean, piece: number): MarkdownPart[] | null | undefined {
  const block = draft.open!;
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
  if (definitions_key(tokens) !== draft.drawn_with) {
    draft.open = null;
    return undefined;
  }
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
    // Ended by a blank line, or by a block whose first lines are complete.
    ended = tokens.length > 1 && (/^\n[ \t]*\n/.test(next) || line_ends(next.slice(1)) >= 2);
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
    const keep = Math.max(token.rows.length - 1, 0);
    const { head } = table_html(token, []);
    part.head = head;
    const sample = (block.table ??= { rows: 0, lengths: token.header.map(cell_length) });
    part.columns ??= table_columns(sample, token.rows);
    const long = part.columns !== undefined;
    if (!ended && keep > 0 && nth_line_end(tail, keep) >= piece) {
      part.bodies.push(...table_bodies(token, token.rows.slice(0, keep), long));
      sample_rows(sample.lengths, sample.rows, token.rows.slice(0, keep));
      sample.rows += keep;
      block.source += tail.slice(0, nth_line_end(tail, keep));
      tail_part = { ...part, bodies: [...part.bodies, ...table_bodies(token, token.rows.slice(keep), long)] };
    } else {
      tail_part = { ...part, bodies: [...part.bodies, ...table_bodies(token, token.rows, long)] };
    }
  }
  if (ended) {
    const source = block.source + first.raw.slice(block.head.length);
    draft.parts.push(tail_part);
    draft.closed += source;
    draft.runs.push(new_run(source.length, 1, `${part.kind}:${source.replace(/\n+$/, '').length}`));
    draft.open = null;
    return undefined;
  }
  if (!open) return [];
  const after = tokens.slice(1);
  return after.length ? [tail_part, sanitise_html(active.parser(after) as string)] : [tail_part];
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
function redraw_closed(draft: MarkdownDraft, now: TextDefinitions): boolean {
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
      const tokens = read_with(source, now.links, { defined: new Set(now.notes), order, rendered: new Map() });
      if (run_shape(tokens) !== run.shape || tokens.reduce((sum, token) => sum + token.raw, '') !== source) return false;
      const drawn = closed_parts(tokens);
      Object.assign(run, run_of(tokens, run.length, drawn.length, true));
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

// Where an open token can start a block that grows a piece at a time: a fenced code block or a
// table, once the lines that decide what it is (the fence's opening line, the table's header and
// delimiter rows) are complete, or a long paragraph. Returns the source of those lines.
function block_head(token: Token, source: string, piece: number): string | null {
  if (active === markdown) return null;
  if (token.type === 'paragraph') return token.raw.length >= Math.max(piece, LONG_PARAGRAPH) && source.includes('\n') ? '' : null;
  if (token.type === 'code' && FENCE.test(token.raw)) {
    const end = source.indexOf('\n');
    return end === -1 ? null : source.slice(0, end + 1);
  }
  if (token.type === 'table') {
    const end = nth_line_end(source, 2);
    return end > 0 && line_ends(source.slice(0, end)) === 2 ? source.slice(0, end) : null;
  }
  return null;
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
  if (!checked && (!text.startsWith(draft.closed) || (draft.open && !text.startsWith(draft.open.source, draft.closed.length)))) reset(draft);
  if (draft.open) {
    const grown = grow(text, draft, open, piece);
    if (grown === null && whole) return null;
    if (grown) return grown;
  }
  const rest = text.slice(draft.closed.length);
  const tokens = read(rest, draft);
  const key = definitions_key(tokens);
  if (key !== draft.drawn_with) {
    if (whole) {
      reset(draft);
      return null;
    }
    const defs = { links: { ...tokens.links }, notes: new Set(footnotes.defined) };
    if (draft.closed && !redraw_closed(draft, defs)) {
      reset(draft);
      return advance(text, draft, open, piece, true);
    }
    draft.drawn_with = key;
    draft.drawn_defs = defs;
    // The rest is read again with the footnote numbers of the closed blocks as they are now.
    if (draft.closed) return advance(text, draft, open, piece, true);
  }
  // The last token that is not a blank line stays open; the closed ones end at a blank line.
  let last = tokens.length - 1;
  while (last >= 0 && tokens[last]!.type === 'space') last--;
  let cut = 0;
  let length = 0;
  let spelled = true;
  for (let i = 0; i < last; i++) {
    const token = tokens[i]!;
    // Where the tokens no longer spell the text, nothing more is closed.
    if (!rest.startsWith(token.raw, length)) {
      spelled = false;
      break;
    }
    length += token.raw.length;
    if (token.type === 'space' || ENDS_WITH_BLANK_LINE.test(token.raw)) cut = i + 1;
  }
  // A code fence or a table ends the blocks before it, and grows from here a piece at a time.
  const head = last >= 0 && spelled && rest.startsWith(tokens[last]!.raw, length) ? block_head(tokens[last]!, rest.slice(length), piece) : null;
  if (head !== null) cut = last;
  const closed = tokens.slice(0, cut).reduce((sum, token) => sum + token.raw.length, 0);
  if (cut > 0) {
    const parts = closed_parts(tokens.slice(0, cut));
    draft.parts.push(...parts);
    draft.closed += rest.slice(0, closed);
    close_definitions(draft, tokens.slice(0, cut), rest.slice(0, closed), parts.length);
  }
  if (head !== null) {
    const token = tokens[last]!;
    draft.open = {
      head,
      source: head,
      part:
        token.type === 'code'
          ? { kind: 'code', lang: /^[\w+#.-]+/.exec((token as Tokens.Code).lang ?? '')?.[0], chunks: [] }
          : token.type === 'table'
            ? { kind: 'table', head: '', bodies: [] }
            : { kind: 'paragraph', chunks: [] },
    };
    return advance(text, draft, open, piece, true, whole);
  }
  return open ? [sanitise_html(active.parser(tokens.slice(cut)) as string)] : [];
}

// The parts of a growing text: those of the closed blocks, unchanged from one call to the next,
// then those of the open ones.
export function render_markdown_parts(text: string, draft: MarkdownDraft, piece = STREAM_PIECE): MarkdownPart[] {
  draft.whole = null;
  text = plain_line_ends(text);
  const notes = may_define_footnotes(text);
  if (notes !== draft.notes) {
    // The first footnote definition: until it came, the footnote extension would have read the
    // closed blocks as they were read without it (a reference needs a definition), so they stay,
    // and are drawn again where they refer to it. An open block in pieces is read again whole.
    if (notes && text.startsWith(draft.closed)) draft.open = null;
    else reset(draft);
    draft.notes = notes;
  }
  active = notes ? markdown : markdown_plain;
  try {
    const open = advance(text, draft, true, piece);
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
// blocks as it streamed.
export function render_markdown_more(given: string, draft: MarkdownDraft, budget: number): { parts: MarkdownPart[]; done: boolean } {
  // Each piece would otherwise read the whole text again, which made a long text cost time in the
  // square of its length.
  let text: string;
  if (draft.whole?.given === given) {
    text = draft.whole.text;
    if (draft.whole.pending) return more_footnoted(draft, draft.whole.pending, budget);
  } else {
    text = plain_line_ends(given);
    if (!text.startsWith(draft.closed) || (draft.open && !text.startsWith(draft.open.source, draft.closed.length))) {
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
    active = markdown_plain;
    if (advance(text.slice(0, end), draft, false, 1, true, true) === null) return { parts: [render_markdown(text)], done: true };
  } catch {
    reset(draft);
    return { parts: [plain_text_html(text)], done: true };
  }
  draft.reach = progress(draft) > from ? 0 : 2 * (end - from);
  return { parts: draft.open ? [...draft.parts, snapshot(draft.open.part)] : [...draft.parts], done: false };
}

// ------------------------------------------------------------------ the end of a long text

// A reference definition, anywhere: at a line's start, after the marks of the quotes and list
// items it stands in, its label (of at most 999 characters) over one line or more.
const REFERENCE_DEFINITION = /^[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)*\[(?:\\.|[^\]\\]){1,999}\]:/m;
const BLANK = /^[ \t]*$/;
// A blank line, then a line that starts a block at the left margin, where it ends every block
// before it but a fenced code block or an HTML block: a heading, or a paragraph that starts with
// a letter.
const BLOCK_AFTER_BLANK = /\n[ \t]*\n(?=#{1,6}(?:[ \t\n]|$)|[A-Za-z])/g;
// The starts of the lines that may open or close a fence, or open an HTML block: where one of
// these marks stands after nothing but white space and quote marks. Found with `indexOf`, which
// costs a long text far less than a multi-line pattern; from each mark, only the white space and
// quote marks before it are read back, so that a long line of many marks costs its length.
const LINE_MARKS = ['```', '~~~', '<'];
function marked_lines(text: string): number[] {
  const starts = new Set<number>();
  for (const mark of LINE_MARKS) {
    for (let at = text.indexOf(mark); at !== -1; at = text.indexOf(mark, at + mark.length)) {
      let before = at - 1;
      while (before >= 0 && (text[before] === ' ' || text[before] === '\t' || text[before] === '>')) before--;
      if (before < 0 || text[before] === '\n') starts.add(before + 1);
    }
  }
  return [...starts].sort((a, b) => a - b);
}
const HTML_START = /^ {0,3}</;

// Where the last blocks of a long text can be read apart from the rest, as they would be read
// in it: the start of a line that begins a block at the left margin after a blank line, outside
// every fenced code block, at least `min` and at most `max` characters before the text's end;
// -1 where there is none. The latest such line is taken. None in a text that defines references
// or footnotes (a definition anywhere changes blocks anywhere), or where the scan cannot tell
// for certain whether a line opens a fence (one in a quote, or indented as code), nor after a
// line that may open an HTML block (one can run past blank lines).
export function tail_start(text: string, min: number, max: number): number {
  if (text.length < min || text.includes('\r') || may_define_footnotes(text)) return -1;
  if (text.includes(']:') && REFERENCE_DEFINITION.test(text)) return -1;
  // The fenced code blocks, as [start, end) of their lines, and the first HTML line outside them.
  const fenced: [number, number][] = [];
  let html = text.length;
  let fence: { mark: string; length: number; at: number } | null = null;
  for (const start of marked_lines(text)) {
    const end = text.indexOf('\n', start);
    const line = text.slice(start, end === -1 ? text.length : end);
    const mark = FENCE.exec(line);
    const run = mark?.[1];
    const rest = mark ? line.slice(mark[0].length) : '';
    if (fence) {
      if (run && run[0] === fence.mark && run.length >= fence.length && BLANK.test(rest)) {
        fenced.push([fence.at, start + line.length]);
        fence = null;
      }
    } else if (HTML_START.test(line)) {
      html = start;
      break;
    } else {
      // "```" with a "`" after it opens no fence: it is code in a paragraph.
      if (!run || (run[0] === '`' && rest.includes('`'))) return -1;
      fence = { mark: run[0]!, length: run.length, at: start };
    }
  }
  if (fence) fenced.push([fence.at, text.length]);
  let found = -1;
  let next = 0; // the first fenced block that does not end before the line looked at
  BLOCK_AFTER_BLANK.lastIndex = Math.max(0, text.length - max - 2);
  for (let match; (match = BLOCK_AFTER_BLANK.exec(text)); ) {
    const at = match.index + match[0].length;
    if (at > text.length - min || at > html) break;
    while (next < fenced.length && fenced[next]![1] <= at) next++;
    if (at >= text.length - max && !(next < fenced.length && fenced[next]![0] < at)) found = at;
    BLOCK_AFTER_BLANK.lastIndex = at - 1;
  }
  return found;
}
