// Where a long finished text's last blocks can be read apart from the rest, so that the worker
// draws them first. The renderer reads blocks line by line: a fenced code block or an HTML block
// of the kinds that run to an end mark can hold any later line, so a line starts a block only if
// every such block before it is closed, and that depends on which lines before it stand in list
// items and quotes. The scan reads each line as the renderer does; where the text allows more
// than one reading (a line that may or may not continue a list item lazily, say), it follows all
// of them, and a line is a cut only where every reading starts a block there. Each line is read
// once, by its first characters, so that the scan costs the length of the text.
import { may_define_footnotes } from './markdown_footnotes';

// How the renderer may be reading the text at the start of a line.
type Reading =
  | { kind: 'start' } // at the start of a block, every block before closed
  | { kind: 'paragraph' } // in a paragraph the line may continue
  | { kind: 'table' } // in the rows of a table
  // In an HTML block that ends at a blank line; `fresh`: its first line ended with the tag's name,
  // whose line end the renderer's pattern takes as part of the tag, so that the line after it,
  // even blank, goes on with the block.
  | { kind: 'html_to_blank'; fresh: boolean }
  | { kind: 'html'; close: number } // in one that ends with the line where its end mark stands
  | { kind: 'fence'; mark: number; length: number } // in a fenced code block
  | { kind: 'quote'; lazy: boolean } // in a quote; `lazy`: a line without ">" may continue its paragraph
  // In an item of a list, whose lines are indented by `indent`; `blank`: the line before is blank
  // as an item reads it; `empty`: the item's first line was blank, and no line has followed yet;
  // `paragraph`: were the list to end before the line, what the renderer reads again after it
  // (see `leaves_paragraph`) would leave a paragraph open.
  | { kind: 'item'; indent: number; blank: boolean; empty: boolean; paragraph: boolean };
type Item = Extract<Reading, { kind: 'item' }>;

// Each reading once, so that the readings of a line are a set of objects.
const START: Reading = { kind: 'start' };
const PARAGRAPH: Reading = { kind: 'paragraph' };
const TABLE: Reading = { kind: 'table' };
const HTML_TO_BLANK: Reading = { kind: 'html_to_blank', fresh: false };
const HTML_TO_BLANK_FRESH: Reading = { kind: 'html_to_blank', fresh: true };
const QUOTE: Reading = { kind: 'quote', lazy: false };
const LAZY_QUOTE: Reading = { kind: 'quote', lazy: true };
const fences = new Map<number, Reading>();
function fence(mark: number, length: number): Reading {
  const key = length * 2 + (mark === BACKTICK ? 0 : 1);
  let found = fences.get(key);
  if (!found) fences.set(key, (found = { kind: 'fence', mark, length }));
  return found;
}
const html_blocks = new Map<number, Reading>();
function html_until(close: number): Reading {
  let found = html_blocks.get(close);
  if (!found) html_blocks.set(close, (found = { kind: 'html', close }));
  return found;
}
const items: Item[] = [];
function item(indent: number, blank: boolean, empty: boolean, paragraph: boolean): Item {
  const key = indent * 8 + (blank ? 4 : 0) + (empty ? 2 : 0) + (paragraph ? 1 : 0);
  return (items[key] ??= { kind: 'item', indent, blank, empty, paragraph });
}

// More readings than this at once: the text is too tangled to be sure of anything after it.
const MOST_READINGS = 24;

const TAB = 9;
const SPACE = 32;
const BACKTICK = 96;
const TILDE = 126;
const is_letter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
const is_digit = (code: number) => code >= 48 && code <= 57;

// The renderer's own patterns for HTML blocks and table rows, tried where a line's first character
// after its spaces stands (`y`), with its end as the lexer sees it (after "\r\n" became "\n").
const END = '(?=\\r?\\n|$)';
// HTML blocks that run to an end mark: script, pre, style and textarea elements, comments,
// processing instructions, declarations and character data. Their names are read in any case where
// a block starts or a list item ends, but in lower case only where they interrupt a paragraph.
const HTML_TO_MARK = /<(?:(script|pre|style|textarea)(?:[\s>]|$)|!--|\?|!\[CDATA\[|![A-Za-z])/iy;
const HTML_TO_MARK_IN_PARAGRAPH = /<(?:(?:script|pre|style|textarea)(?:[\s>]|$)|!--|\?|!\[CDATA\[|![A-Za-z])/y;
// HTML blocks of a block element's tag, which end at a blank line.
export const BLOCK_TAGS =
  'address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|meta|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul';
const HTML_BLOCK_TAG = new RegExp(`</?(?:${BLOCK_TAGS})(?:[ \\t]+|\\r?\\n|/?>|$)`, 'iy');
const HTML_BLOCK_TAG_IN_PARAGRAPH = new RegExp(`</?(?:${BLOCK_TAGS})(?:[ \\t]+|\\r?\\n|/?>)`, 'y');
// A line of one other tag, which starts an HTML block only where no paragraph goes on. Its
// closing form may reach past the line's end (`\s*`).
const ATTRIBUTE = `[ \\t]+[a-zA-Z:_][\\w.:-]*(?:[ \\t]*=[ \\t]*"[^"\\n]*"|[ \\t]*=[ \\t]*'[^'\\n]*'|[ \\t]*=[ \\t]*[^\\s"'=<>\`]+)?`;
const HTML_TAG_LINE = new RegExp(
  `(?:<(?!(?:script|pre|style|textarea)(?![a-z0-9-]))[a-z][a-z0-9-]*(?:${ATTRIBUTE})*?[ \\t]*/?>|</[a-z][a-z0-9-]*\\s*>)[ \\t]*${END}`,
  'iy',
);
const TABLE_DELIMITER = new RegExp(`((?:\\| *)?:?-+:? *(?:\\| *:?-+:? *)*(?:\\| *)?)${END}`, 'y');

// The scan could not tell how the renderer reads a line.
class Unsure extends Error {}

// One line: where it starts and ends (before its "\r\n" or "\n"), where the next one starts, its
// indentation in columns (tab stops every four), its leading spaces, where its first character
// after spaces and tabs stands, and that character's code (-1 on a blank line).
class Line {
  start = 0;
  end = 0;
  next = 0;
  columns = 0;
  spaces = 0;
  first = 0;
  code = -1;

  read(text: string, start: number): void {
    const end = text.indexOf('\n', start);
    this.start = start;
    this.next = end === -1 ? text.length : end + 1;
    this.end = end === -1 ? text.length : end > start && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
    let at = start;
    let columns = 0;
    let spaces = -1;
    for (; at < this.end; at++) {
      const code = text.charCodeAt(at);
      if (code === SPACE) columns++;
      else if (code === TAB) {
        if (spaces === -1) spaces = at - start;
        columns += 4 - (columns % 4);
      } else break;
    }
    this.columns = columns;
    this.spaces = spaces === -1 ? at - start : spaces;
    this.first = at;
    this.code = at < this.end ? text.charCodeAt(at) : -1;
  }

  get blank(): boolean {
    return this.code === -1;
  }

  // Whether its text starts after at most `most` spaces and no tab.
  indented_at_most(most: number): boolean {
    return this.code !== -1 && this.spaces <= most && this.start + this.spaces === this.first;
  }
}

// The length of the run of `code` characters at `at`.
function run_of(text: string, at: number, end: number, code: number): number {
  let run = 0;
  while (at + run < end && text.charCodeAt(at + run) === code) run++;
  return run;
}

// Whether only spaces and tabs stand from `at` to the line's end.
function rest_blank(text: string, at: number, end: number): boolean {
  for (; at < end; at++) {
    const code = text.charCodeAt(at);
    if (code !== SPACE && code !== TAB) return false;
  }
  return true;
}

// White space as the renderer's list items read it, that of String.prototype.trim: a line of only
// these is blank inside an item, and a list ends before those after its last other character,
// which are read again after it (see `leaves_paragraph`). Everywhere else a blank line holds only
// spaces and tabs (`rest_blank`), so that a line of U+00A0, U+3000 or U+FEFF is a paragraph's text.
export function is_white(code: number): boolean {
  if (code <= SPACE) return code === SPACE || (code >= TAB && code <= 13);
  if (code < 0xa0) return false;
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

// Whether only white space stands from `at` to the line's end, as a list item reads a blank line.
export function blank_in_item(text: string, at: number, end: number): boolean {
  for (; at < end; at++) if (!is_white(text.charCodeAt(at))) return false;
  return true;
}

// Whether a list that ended after `line` would leave a paragraph open on the line after it. The
// renderer ends a list before the white space after its last other character and reads that again:
// a character of it other than a space or tab starts a paragraph there, unless four spaces or a tab
// put it in indented code; a line of white space only goes on with the paragraph the line before
// left open (`before`).
function leaves_paragraph(text: string, line: Line, before: boolean): boolean {
  let at = line.end;
  while (at > line.start && is_white(text.charCodeAt(at - 1))) at--;
  if (rest_blank(text, at, line.end)) return false;
  if (at === line.start && before) return true;
  let spaces = 0;
  while (spaces < 4 && text.charCodeAt(at + spaces) === SPACE) spaces++;
  return spaces < 4 && text.charCodeAt(at + spaces) !== TAB;
}

// A fence's opening line: its mark and length, or null. A backtick fence's line holds no other
// backtick.
function fence_opening(text: string, line: Line, most = 3): Reading | null {
  if ((line.code !== BACKTICK && line.code !== TILDE) || !line.indented_at_most(most)) return null;
  const run = run_of(text, line.first, line.end, line.code);
  if (run < 3) return null;
  if (line.code === BACKTICK) for (let at = line.first + run; at < line.end; at++) if (text.charCodeAt(at) === BACKTICK) return null;
  return fence(line.code, run);
}

function closes_fence(text: string, line: Line, mark: number, length: number): boolean {
  if (line.code !== mark || !line.indented_at_most(3)) return false;
  const run = run_of(text, line.first, line.end, mark);
  return run >= length && rest_blank(text, line.first + run, line.end);
}

function is_heading(text: string, line: Line, most = 3): boolean {
  if (line.code !== 35 || !line.indented_at_most(most)) return false;
  const run = run_of(text, line.first, line.end, 35);
  if (run > 6) return false;
  const after = line.first + run;
  return after === line.end || text.charCodeAt(after) === SPACE || text.charCodeAt(after) === TAB;
}

// A thematic break: three or more of one of "-", "_" and "*", with spaces and tabs between.
function is_rule(text: string, line: Line, most = 3): boolean {
  const mark = line.code;
  if ((mark !== 45 && mark !== 95 && mark !== 42) || !line.indented_at_most(most)) return false;
  let count = 0;
  for (let at = line.first; at < line.end; at++) {
    const code = text.charCodeAt(at);
    if (code === mark) count++;
    else if (code !== SPACE && code !== TAB) return false;
  }
  return count >= 3;
}

// A list item's marker ("-", "*", "+", or up to nine digits and "." or ")") with a space, a tab or
// the line's end after it: its length, or 0. `one`: only "1" (with up to eight zeros before it).
function marker_length(text: string, line: Line, most = 3, one = false): number {
  if (!line.indented_at_most(most)) return 0;
  const at = line.first;
  let length = 0;
  if (line.code === 45 || line.code === 42 || line.code === 43) length = 1;
  else if (is_digit(line.code)) {
    let digits = 0;
    while (digits < 10 && is_digit(text.charCodeAt(at + digits))) digits++;
    const delimiter = text.charCodeAt(at + digits);
    if (digits > 9 || (delimiter !== 46 && delimiter !== 41)) return 0;
    if (one && !/^0{0,8}1$/.test(text.slice(at, at + digits))) return 0;
    length = digits + 1;
  } else return 0;
  const after = at + length;
  return after === line.end || text.charCodeAt(after) === SPACE || text.charCodeAt(after) === TAB ? length : 0;
}

// A list item that can interrupt a paragraph: a bullet or "1", and text after it.
function interrupts_paragraph_as_item(text: string, line: Line): boolean {
  const length = marker_length(text, line, 3, true);
  return length > 0 && !rest_blank(text, line.first + length, line.end);
}

function is_setext_underline(text: string, line: Line): boolean {
  if ((line.code !== 61 && line.code !== 45) || !line.indented_at_most(3)) return false;
  return rest_blank(text, line.first + run_of(text, line.first, line.end, line.code), line.end);
}

function matches(text: string, line: Line, pattern: RegExp, most = 3): RegExpExecArray | null {
  if (!line.indented_at_most(most)) return null;
  pattern.lastIndex = line.first;
  return pattern.exec(text);
}

// Whether a line may start an HTML block: "<" and a letter, "/", "!" or "?".
function may_be_html(text: string, line: Line): boolean {
  if (line.code !== 60) return false;
  const next = text.charCodeAt(line.first + 1);
  return is_letter(next) || next === 47 || next === 33 || next === 63;
}

// An HTML block that interrupts a paragraph (or a quote's, or a table's rows): one that runs to an
// end mark or a block element's tag, in lower case.
function interrupts_as_html(text: string, line: Line): boolean {
  return may_be_html(text, line) && (matches(text, line, HTML_TO_MARK_IN_PARAGRAPH) !== null || matches(text, line, HTML_BLOCK_TAG_IN_PARAGRAPH) !== null);
}

// Whether a text may define a reference link: a "[", a label that holds no other bracket and no
// blank line, and "]:", the "[" after nothing on its line but indentation, quote marks and list
// markers. Returns where each such "[" stands, in order. Read back from each "]:" to the bracket
// before it, so that no character is read twice.
function definition_starts(text: string): number[] {
  const starts: number[] = [];
  const escaped = (at: number) => {
    let slashes = 0;
    while (at - slashes - 1 >= 0 && text.charCodeAt(at - slashes - 1) === 92) slashes++;
    return slashes % 2 === 1;
  };
  for (let end = text.indexOf(']:'); end !== -1; end = text.indexOf(']:', end + 2)) {
    if (escaped(end)) continue;
    // Whether the line being read back holds more than white space, and whether it is a whole line
    // of the label (not the one that ends with "]:").
    let filled = false;
    let whole = false;
    for (let at = end - 1; at >= 0; at--) {
      const code = text.charCodeAt(at);
      if (code === 10) {
        if (whole && !filled) break;
        whole = true;
        filled = false;
        continue;
      }
      if (code !== SPACE && code !== TAB && code !== 13) filled = true;
      // "[" and "]"
      if ((code !== 91 && code !== 93) || escaped(at)) continue;
      if (code === 91 && opens_line(text, at)) starts.push(at);
      break;
    }
  }
  return starts;
}

// Whether only indentation, quote marks and list markers stand before `at` on its line.
function opens_line(text: string, at: number): boolean {
  for (let before = at - 1; before >= 0; before--) {
    const code = text.charCodeAt(before);
    if (code === 10) return true;
    if (code !== SPACE && code !== TAB && !'>*+-.)0123456789'.includes(text[before]!)) return false;
  }
  return true;
}

export function tail_start(text: string, min: number, max: number): number {
  if (text.length < min || may_define_footnotes(text)) return -1;
  // The lexer reads "\r" alone, "\u2028" and "\u2029" as line ends in some places and not in others.
  for (let at = text.indexOf('\r'); at !== -1; at = text.indexOf('\r', at + 1)) if (text[at + 1] !== '\n') return -1;
  if (text.includes('\u2028') || text.includes('\u2029')) return -1;
  try {
    return scan(text, text.length - max, text.length - min);
  } catch (error) {
    if (error instanceof Unsure) return -1;
    throw error;
  }
}

// Whether a reading holds a line as code or raw HTML, where no definition starts.
const is_raw = (r: Reading) => r.kind === 'fence' || r.kind === 'html' || r.kind === 'html_to_blank';

// Raw "<a " tags: inside one left open, the renderer links no bare address in any later block.
const LINK_OPENS = /<a /gi;
// What may be a bare address: a scheme's "://", "www." or an e-mail address's "@".
const ADDRESS = /:\/\/|www\.|@/gi;

// Where each match of a global pattern starts, in order.
function starts_of(text: string, pattern: RegExp): number[] {
  const starts: number[] = [];
  pattern.lastIndex = 0;
  for (let match; (match = pattern.exec(text)); ) starts.push(match.index);
  return starts;
}

// Where the last match of a global pattern starts, or -1.
function last_start(text: string, pattern: RegExp): number {
  let last = -1;
  pattern.lastIndex = 0;
  for (let match; (match = pattern.exec(text)); ) last = match.index;
  return last;
}

// The latest line start in [from, to] that is a cut, or -1.
function scan(text: string, from: number, to: number): number {
  const definitions = definition_starts(text);
  let next_definition = 0;
  // A link tag that may stand in text (not in code or HTML for certain) allows a cut after it only
  // where no address may follow.
  const tags = starts_of(text, LINK_OPENS);
  let next_tag = 0;
  let tag_open = false;
  const last_address = tags.length > 0 ? last_start(text, ADDRESS) : -1;
  let found = -1;
  let now: Reading[] = [START];
  let line = new Line();
  let previous = new Line();
  let has_previous = false;
  for (let start = 0; start < text.length; start = line.next) {
    const swap = previous;
    previous = line;
    line = swap;
    line.read(text, start);
    // A definition counts unless it stands in a fenced code block or an HTML block for certain.
    if (next_definition < definitions.length && definitions[next_definition]! < line.next) {
      if (!now.every(is_raw)) return -1;
      while (next_definition < definitions.length && definitions[next_definition]! < line.next) next_definition++;
    }
    if (start > to && next_definition === definitions.length) break;
    const cut = start >= from && start <= to && has_previous && previous.blank && (!tag_open || start > last_address);
    if (cut && starts_alone(text, line) && now.every((r) => ends_before(text, r, line))) found = start;
    if (next_tag < tags.length && tags[next_tag]! < line.next) {
      if (!now.every(is_raw)) tag_open = true;
      while (next_tag < tags.length && tags[next_tag]! < line.next) next_tag++;
    }
    has_previous = true;
    // Most lines have one reading before and after them.
    const only = now.length === 1 ? next_reading(text, now[0]!, line) : null;
    if (only) {
      if (only !== now[0]) now = [only];
      continue;
    }
    const after: Reading[] = [];
    for (const r of now) {
      const next = next_reading(text, r, line);
      if (next) add(after, next);
      else readings_after(text, r, line, previous, after);
    }
    if (after.length > MOST_READINGS) return next_definition === definitions.length ? found : -1;
    now = after;
  }
  return found;
}

function add(out: Reading[], r: Reading): void {
  if (!out.includes(r)) out.push(r);
}

// A line that a cut may fall before: one that starts a paragraph or a heading at the left margin,
// which reads the same at a text's start as after a blank line.
function starts_alone(text: string, line: Line): boolean {
  return line.first === line.start && (is_letter(line.code) || is_heading(text, line));
}

// Whether the line, which `starts_alone`, starts a block for certain after `r`.
function ends_before(text: string, r: Reading, line: Line): boolean {
  if (r.kind === 'start') return true;
  if (r.kind === 'item') return !r.paragraph && (ends_item(text, r.indent, line) || (r.blank && line.columns < r.indent));
  return false;
}

// Whether a line ends a list item whose lines are indented by `indent` (and does not continue it
// lazily): a fence, heading, HTML block, quote, list item or rule indented less.
function ends_item(text: string, indent: number, line: Line): boolean {
  const most = Math.min(3, indent - 1);
  if (!line.indented_at_most(most)) return false;
  return (
    line.code === 62 ||
    fence_opening(text, line, most) !== null ||
    is_heading(text, line, most) ||
    (may_be_html(text, line) && (matches(text, line, HTML_TO_MARK, most) !== null || matches(text, line, HTML_BLOCK_TAG, most) !== null)) ||
    marker_length(text, line, most) > 0 ||
    is_rule(text, line, most)
  );
}

// Characters that may start something other than a paragraph's text.
const MARKS = new Uint8Array(128);
for (const char of '`~#>*+-_<=|:0123456789') MARKS[char.charCodeAt(0)] = 1;
const is_plain = (code: number) => code >= 128 || (code > SPACE && MARKS[code] === 0);
// A line that can only be a paragraph's text: one that starts with such a character, or with a
// "<" that starts no tag.
const is_plain_line = (text: string, line: Line) => is_plain(line.code) || (line.code === 60 && !may_be_html(text, line));

// The one reading of the text after `line`, read with `r`, or null where the text allows more
// (see `readings_after`).
function next_reading(text: string, r: Reading, line: Line): Reading | null {
  switch (r.kind) {
    case 'start':
      return start(text, line);
    case 'paragraph':
      return paragraph_goes_on(text, line);
    case 'table':
      return in_table(text, line);
    case 'html_to_blank':
      return line.blank && !r.fresh ? START : HTML_TO_BLANK;
    case 'html':
      return r.close < line.next ? START : r;
    case 'fence':
      return closes_fence(text, line, r.mark, r.length) ? START : r;
    case 'quote':
      return quote_goes_on(text, line, r.lazy);
    case 'item':
      return item_goes_on(text, line, r);
  }
}

// Adds to `out` the readings of the text after `line` where `next_reading` finds more than one.
// `previous` is the line before it.
function readings_after(text: string, r: Reading, line: Line, previous: Line, out: Reading[]): void {
  if (r.kind === 'paragraph') {
    // An underline may make the paragraph a heading, or go on with it.
    if (is_setext_underline(text, line)) add(out, START);
    add(out, PARAGRAPH);
    // A line shaped as a delimiter row makes the line before it a table's header, which ends the
    // paragraph before that line: the two may be a table (where the row has a "|" or ":"), or
    // start blocks anew.
    const delimiter = delimiter_row(text, line);
    if (delimiter !== null) {
      if (/[:|]/.test(delimiter)) add(out, TABLE);
      const before = start(text, previous);
      const next = next_reading(text, before, line);
      if (next) add(out, next);
      else if (before === PARAGRAPH) add(out, PARAGRAPH);
      else readings_after(text, before, line, previous, out);
    }
    return;
  }
  if (r.kind === 'item') {
    // A line indented less than a list item's text after one that is not blank may go on with its
    // paragraph, or the list ends before it.
    const ends = ends_item(text, r.indent, line);
    if (!ends && !r.blank) add(out, item(r.indent, false, false, leaves_paragraph(text, line, false)));
    if (!r.paragraph) {
      add(out, start(text, line));
      return;
    }
    // Where the list leaves a paragraph open, the line may go on with it, or underline it, or make
    // it a table's header; a list item may go on with the list instead.
    const next = paragraph_goes_on(text, line);
    if (next) add(out, next);
    else for (const reading of [START, PARAGRAPH, TABLE]) add(out, reading);
    if (ends && marker_length(text, line) > 0) add(out, start(text, line));
    return;
  }
  // A line without ">" may go on with a quote's paragraph (a lazy line), or the quote may have
  // ended before it.
  add(out, LAZY_QUOTE);
  add(out, start(text, line));
}

// A line where a block starts.
function start(text: string, line: Line): Reading {
  if (line.blank || line.columns >= 4) return START;
  const code = line.code;
  if (is_plain_line(text, line)) return PARAGRAPH;
  const opening = fence_opening(text, line);
  if (opening) return opening;
  if (is_heading(text, line) || is_rule(text, line)) return START;
  if (code === 62) return quote_is_lazy(text, line) ? LAZY_QUOTE : QUOTE;
  const marker = marker_length(text, line);
  if (marker > 0) return start_item(text, line, marker);
  if (may_be_html(text, line)) {
    const raw = matches(text, line, HTML_TO_MARK);
    if (raw) {
      // The end mark is looked for after the opening one, on its line too; an element's end tag in
      // any case.
      const from = line.first + (raw[1] || raw[0] === '<!--' || raw[0] === '<?' ? 2 : raw[0].length);
      let close: number;
      if (raw[1]) {
        const end = new RegExp(`</${raw[1]}>`, 'ig');
        end.lastIndex = from;
        close = end.exec(text)?.index ?? -1;
      } else {
        close = text.indexOf(raw[0] === '<!--' ? '-->' : raw[0] === '<?' ? '?>' : raw[0].startsWith('<![') ? ']]>' : '>', from);
      }
      if (close === -1) close = text.length;
      return close < line.next ? START : html_until(close);
    }
    const block = matches(text, line, HTML_BLOCK_TAG);
    if (block) return block[0].endsWith('\n') ? HTML_TO_BLANK_FRESH : HTML_TO_BLANK;
    if (matches(text, line, HTML_TAG_LINE)) {
      if (HTML_TAG_LINE.lastIndex > line.end) throw new Unsure();
      return HTML_TO_BLANK;
    }
  }
  return PARAGRAPH;
}

// Whether a line of a quote leaves a paragraph that a line without ">" may continue: one with text
// after its ">" (and the one space that belongs to it).
function quote_is_lazy(text: string, line: Line): boolean {
  let at = line.first + 1;
  if (text.charCodeAt(at) === SPACE) at++;
  return !rest_blank(text, at, line.end);
}

// The first line of a list item: its lines are indented as far as its text (one column past the
// marker where that is blank or indented as code).
function start_item(text: string, line: Line, marker: number): Item {
  const bullet = line.spaces + marker;
  let columns = bullet;
  let at = line.first + marker;
  for (; at < line.end; at++) {
    const code = text.charCodeAt(at);
    if (code === SPACE) columns++;
    else if (code === TAB) columns += 4 - (columns % 4);
    else break;
  }
  const paragraph = leaves_paragraph(text, line, false);
  if (at === line.end || blank_in_item(text, at, line.end)) return item(bullet + 1, true, true, paragraph);
  const gap = columns - bullet;
  return item(bullet + (gap > 4 ? 1 : gap), false, false, paragraph);
}

// After a paragraph's line: the paragraph, or the block that interrupts it; null for a line that
// may be a setext underline or a table's delimiter row.
function paragraph_goes_on(text: string, line: Line): Reading | null {
  if (line.blank) return START;
  if (line.columns >= 4 || is_plain_line(text, line)) return PARAGRAPH;
  const interrupts =
    fence_opening(text, line) !== null ||
    is_heading(text, line) ||
    line.code === 62 ||
    interrupts_paragraph_as_item(text, line) ||
    interrupts_as_html(text, line) ||
    is_rule(text, line);
  if (interrupts) return start(text, line);
  return is_setext_underline(text, line) || delimiter_row(text, line) !== null ? null : PARAGRAPH;
}

// A line shaped as a table's delimiter row: the row, or null.
function delimiter_row(text: string, line: Line): string | null {
  const code = line.code;
  if (code !== 124 && code !== 58 && code !== 45) return null;
  return matches(text, line, TABLE_DELIMITER)?.[1] ?? null;
}

function in_table(text: string, line: Line): Reading {
  const code = line.code;
  if (is_plain_line(text, line) && line.first === line.start) return TABLE;
  // A row of spaces only ends the rows (one with a tab does not), and so does a line indented as
  // code: four spaces or a tab, and something after them.
  const tab = line.spaces <= 3 && text.charCodeAt(line.start + line.spaces) === TAB;
  const spaces_only = line.blank && !tab && !text.slice(line.start, line.end).includes('\t');
  const indented = (line.spaces >= 4 && line.start + 4 < line.end) || (tab && line.start + line.spaces + 1 < line.end);
  const ends =
    spaces_only ||
    indented ||
    fence_opening(text, line) !== null ||
    is_heading(text, line) ||
    (code === 62 && line.indented_at_most(3)) ||
    ends_rows_as_item(text, line) ||
    interrupts_as_html(text, line) ||
    is_rule(text, line);
  return ends ? start(text, line) : TABLE;
}

// A list item that ends a table's rows: a bullet or "1", with a space or tab after it.
function ends_rows_as_item(text: string, line: Line): boolean {
  const length = marker_length(text, line, 3, true);
  return length > 0 && line.first + length < line.end;
}

// After a line of a quote: the quote, or the block that starts after it; null for a line that may
// go on with its paragraph lazily, or start a block of its own.
function quote_goes_on(text: string, line: Line, lazy: boolean): Reading | null {
  if (line.code === 62 && line.indented_at_most(3)) return quote_is_lazy(text, line) ? LAZY_QUOTE : QUOTE;
  if (line.blank || !lazy) return start(text, line);
  const interrupts =
    fence_opening(text, line) !== null || is_heading(text, line) || marker_length(text, line) > 0 || interrupts_as_html(text, line) || is_rule(text, line);
  return interrupts ? start(text, line) : null;
}

// After a line of a list item: the item, or the block that starts after it; null for a line
// indented less than the item's text that may go on with its paragraph lazily, or end it, and for
// one after which the list may leave a paragraph open (see `readings_after`).
function item_goes_on(text: string, line: Line, r: Item): Reading | null {
  // An item whose first line is blank ends at a second blank line.
  if (r.empty && line.blank) return START;
  const ends = ends_item(text, r.indent, line);
  if (!ends) {
    const blank = line.blank || blank_in_item(text, line.first, line.end);
    if (blank || line.columns >= r.indent) return item(r.indent, blank, false, leaves_paragraph(text, line, r.paragraph));
    if (!r.blank) return null;
  }
  return r.paragraph ? null : start(text, line);
}
