// Where a long finished text's last blocks can be read apart from the rest, so that the worker
// draws them first. The renderer reads blocks line by line: a fenced code block or an HTML block
// of the kinds that run to an end mark can hold any later line, so a line starts a block only if
// every such block before it is closed, and that depends on which lines before it stand in list
// items and quotes. The scan reads each line as the renderer does; where the text allows more
// than one reading (a line that may or may not continue a list item lazily, say), it follows all
// of them, and a line is a cut only where every reading starts a block there. A line is read by
// its first characters, and each end mark of an HTML block looked for once, so that the scan costs
// the length of the text; of a long text it mostly reads only the end (see `Scan`).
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

// Each reading once, so that the readings of a line are a set of objects: those of a text are
// kept only while its cut is looked for (see `forget`).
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
  return opens_fence(text, line, run) ? fence(line.code, run) : null;
}

// Whether a line of a fence's mark, `run` of them at its first character, opens a fence.
function opens_fence(text: string, line: Line, run: number): boolean {
  if (run < 3) return false;
  if (line.code === BACKTICK) for (let at = line.first + run; at < line.end; at++) if (text.charCodeAt(at) === BACKTICK) return false;
  return true;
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

// `every_line`: read every line from the text's start, jumping over none (tests compare the two).
export function tail_start(text: string, min: number, max: number, every_line = false): number {
  try {
    return find_cut(text, min, max, every_line);
  } finally {
    forget();
  }
}

// Lets go of what was kept of a text while its cut was looked for: the readings made for it and the
// places found in it, and the text, which the engine also keeps as the subject of the last pattern
// that matched (`RegExp.input`), so that a worker keeps nothing of a long reply once it answered.
const NOTHING = /(?:)/;
function forget(): void {
  fences.clear();
  html_blocks.clear();
  items.length = 0;
  end_marks.reset('');
  NOTHING.exec('');
}

function find_cut(text: string, min: number, max: number, every_line: boolean): number {
  if (text.length < min || may_define_footnotes(text)) return -1;
  // The lexer reads "\r" alone, "\u2028" and "\u2029" as line ends in some places and not in others.
  for (let at = text.indexOf('\r'); at !== -1; at = text.indexOf('\r', at + 1)) if (text[at + 1] !== '\n') return -1;
  if (text.includes('\u2028') || text.includes('\u2029')) return -1;
  const from = text.length - max;
  const to = text.length - min;
  // A cut stands after a blank line; looked for from `to` back, where one usually stands.
  if (after_blank(text, to, from, false) === -1) return -1;
  end_marks.reset(text);
  try {
    const definitions = definition_starts(text);
    const cut = new Scan(text, from, to, definitions, every_line).run();
    // A link tag matters only where no cut is found after the last address.
    const tag = next_link_tag(text, 0);
    if (cut === -1 || tag === -1) return cut;
    const last = last_address(text);
    return cut > last ? cut : new Scan(text, from, to, definitions, every_line, last, tag).run();
  } catch (error) {
    if (error instanceof Unsure) return -1;
    throw error;
  }
}

// Whether a reading holds a line as code or raw HTML, where no definition starts.
const is_raw = (r: Reading) => r.kind === 'fence' || r.kind === 'html' || r.kind === 'html_to_blank';

// Where the next raw "<a " tag (in any case) starts at or after `from`, or -1: inside one left
// open, the renderer links no bare address in any later block.
function next_link_tag(text: string, from: number): number {
  for (let at = text.indexOf('<', from); at !== -1; at = text.indexOf('<', at + 1)) {
    if ((text.charCodeAt(at + 1) | 0x20) === 97 && text.charCodeAt(at + 2) === SPACE) return at;
  }
  return -1;
}

// Where a global pattern next matches at or after `from`, or -1.
function next_match(text: string, pattern: RegExp, from: number): number {
  pattern.lastIndex = from;
  return pattern.exec(text)?.index ?? -1;
}

// Where the last bare address may start: a scheme's "://", "www." in any case, or an e-mail
// address's "@"; -1 if nowhere. Looked for in stretches back from the text's end, each 4 times
// the one before.
const WWW = /www\./gi;
function last_address(text: string): number {
  for (let size = 64; ; size *= 4) {
    const from = Math.max(text.length - size, 0);
    let found = -1;
    for (const mark of ['://', '@']) for (let at = text.indexOf(mark, from); at !== -1; at = text.indexOf(mark, at + 1)) found = Math.max(found, at);
    for (let at = next_match(text, WWW, from); at !== -1; at = next_match(text, WWW, at + 1)) found = Math.max(found, at);
    if (found !== -1 || from === 0) return found;
  }
}

// Where the line that ends at the line end `n` starts, if it holds only spaces (and tabs, where
// `tabs`), before a "\r"; -1 if it holds anything else.
function blank_before(text: string, n: number, tabs: boolean): number {
  let at = n > 0 && text.charCodeAt(n - 1) === 13 ? n - 1 : n;
  for (let code; at > 0 && ((code = text.charCodeAt(at - 1)) === SPACE || (tabs && code === TAB)); ) at--;
  return at === 0 || text.charCodeAt(at - 1) === 10 ? at : -1;
}

// The latest line in [floor, x] that starts alone after a blank line (see `starts_alone`), looked
// for from `x` back; -1 if none. `sync`: one where a scan may begin without reading the text before
// it, after which every reading but a fenced code block's or an HTML block's that runs to an end
// mark starts a block there: the blank line holds spaces only (a table's rows go on after one with
// a tab), and the line before it is not a tag's name alone (whose block holds the blank line).
function after_blank(text: string, x: number, floor: number, sync: boolean): number {
  const line = new Line();
  // The last line end before `at` that a line at `floor` or after follows, or -1. Looking back for
  // one costs far more than looking forward, so it never looks back past the first of them.
  const first = text.indexOf('\n', Math.max(floor - 1, 0));
  const line_end_before = (at: number) => (first !== -1 && first < at ? text.lastIndexOf('\n', at - 1) : -1);
  for (let n = line_end_before(x); n !== -1; n = line_end_before(n)) {
    const code = text.charCodeAt(n + 1);
    if (!is_letter(code) && code !== 35) continue;
    const blank = blank_before(text, n, !sync);
    if (blank === -1) continue;
    line.read(text, n + 1);
    if (!starts_alone(text, line)) continue;
    if (sync && blank > 0) {
      line.read(text, blank >= 2 ? text.lastIndexOf('\n', blank - 2) + 1 : 0);
      if (may_be_html(text, line) && matches(text, line, HTML_BLOCK_TAG)?.[0].endsWith('\n')) continue;
    }
    return n + 1;
  }
  return -1;
}

// The end marks of the blocks that run to one, and the lines a jump's guesses are taken from (see
// `Scan.guesses`): each kind is looked for again only past where it was last found, and never past
// where it was last missed, so that however many blocks open before one mark, or jumps start
// before one line, looking for them costs a pass over the text for each kind.
class EndMarks {
  text = '';
  private readonly last = new Map<string, [from: number, at: number]>();
  // The lines that close fences, by their mark and length.
  private readonly fence_ends = new Map<string, RegExp>();

  reset(text: string): void {
    this.text = text;
    this.last.clear();
    this.fence_ends.clear();
  }

  // Where the first mark of a kind stands at or after `from`, or -1: "-->", "?>", "]]>", ">" or
  // "<"; an element's name for its end tag in any case; a fence's mark and length for a line that
  // closes it; one of LINES for the start of such a line.
  next(kind: string, from: number): number {
    const last = this.last.get(kind);
    if (last && from >= last[0] && (last[1] === -1 || from <= last[1])) return last[1];
    const pattern = END_TAGS.get(kind) ?? LINES.get(kind) ?? this.fence_ends.get(kind);
    const at = pattern ? next_match(this.text, pattern, from) : this.text.indexOf(kind, from);
    this.last.set(kind, [from, at]);
    return at;
  }

  // Where the line that closes a fence of `mark` and `length` stands at or after `from`, or -1.
  fence_end(mark: number, length: number, from: number): number {
    const kind = String.fromCharCode(mark).repeat(length);
    if (!this.fence_ends.has(kind)) this.fence_ends.set(kind, new RegExp(`^ {0,3}${kind}+[ \\t]*\\r?$`, 'gm'));
    return this.next(kind, from);
  }
}
const END_TAGS = new Map(['script', 'pre', 'style', 'textarea'].map((name) => [name, new RegExp(`</${name}>`, 'gi')]));
// Those of the text being scanned.
const end_marks = new EndMarks();

// Whether one of the readings is an HTML block whose end stands at or after `to`.
function html_past(readings: Reading[], to: number): boolean {
  for (const r of readings) if (r.kind === 'html' && r.close >= to) return true;
  return false;
}

// Whether a reading at `from` holds every line from there to `to`: a block whose end stands at or
// after it.
function runs_past(r: Reading, from: number, to: number): boolean {
  if (r.kind === 'html') return r.close >= to;
  if (r.kind !== 'fence') return false;
  const end = end_marks.fence_end(r.mark, r.length, from);
  return end === -1 || end >= to;
}

// Where an HTML block that `opening` (a match of HTML_TO_MARK, `element` its element's name) opens
// at `first` ends: at the first end mark after the opening, on its line too, or the text's end.
function html_end(opening: string, element: string | undefined, first: number): number {
  const from = first + (element || opening === '<!--' || opening === '<?' ? 2 : opening.length);
  const kind = element ? element.toLowerCase() : opening === '<!--' ? '-->' : opening === '<?' ? '?>' : opening.startsWith('<![') ? ']]>' : '>';
  const at = end_marks.next(kind, from);
  return at === -1 ? end_marks.text.length : at;
}

// Lines that may open or close a fenced code block of "`" and of "~", and those of one longer than
// three.
const LINES = new Map([
  ['``` line', /^ {0,3}```/gm],
  ['~~~ line', /^ {0,3}~~~/gm],
  ['long fence line', /^ {0,3}(?:````|~~~~)/gm],
]);

// How far before the next place it must read as the scan from the text's start would the scan may
// begin instead, at first (see `Scan.jump`), and how much reading that must save at least.
const LEAD = 256;
const LEAST_JUMP = 1024;

// What the scan answers where what it read under guesses could not tell: it goes back to where it
// jumped from (see `Scan.fail`).
const GO_BACK = -2;

// The scan at the start of a line, as a jump left it.
interface Saved {
  start: number;
  line: number; // where the line before starts, or -1
  now: Reading[];
  found: number;
  doubt: number;
  window_read: boolean;
  next_definition: number;
  next_tag: number;
  tag_open: boolean;
}

// The lines a jump from `start` toward `target` may land on, the nearest to the target first, each
// with its guesses (null where they are too many); `next`: the one to try.
interface Plan {
  start: number;
  target: number;
  landings: { at: number; guesses: Reading[] | null }[];
  next: number;
}

// The latest line start in [from, to] that is a cut, or -1. The scan reads the text from its
// start, but a stretch it need not read line by line it jumps over, to a line where it knows the
// readings that may hold (see `after_blank`): it guesses them, a set that holds those of the scan
// from the text's start and maybe more, and reads on. A cut under every guess is one, and the
// readings after it are exact again, as they are wherever the guesses come to one; a definition
// or a link tag in raw text under every guess stands in raw text. Where the guesses cannot tell,
// the scan goes back to where it jumped from and jumps over less, or reads every line.
class Scan {
  private line = new Line();
  private previous = new Line();
  private has_previous = false;
  private now: Reading[] = [START];
  private found = -1;
  // Whether the readings are guesses.
  private guessing = false;
  // The latest line in [from, to] read under guesses, or jumped over, that may be a cut: one found
  // after it is the latest for certain.
  private doubt = -1;
  // Whether no cut is looked for any more: the scan is past `to`, or a block runs past it.
  private window_read = false;
  private next_definition = 0;
  // A link tag that may stand in text (not in code or HTML for certain) allows a cut after it only
  // after `last_address`, the last place an address may stand (`next_tag`: the next tag to read,
  // -1 where none matters).
  private tag_open = false;
  private saved: Saved | null = null;
  private plan: Plan | null = null;
  // No jump is tried before this.
  private hold = 0;

  constructor(
    private readonly text: string,
    private readonly from: number,
    private readonly to: number,
    private readonly definitions: number[],
    every_line: boolean,
    private readonly last_address = -1,
    private next_tag = -1,
  ) {
    if (every_line) this.hold = Infinity;
  }

  run(): number {
    for (let start = 0; ; start = this.fail()) {
      try {
        const cut = this.read_from(start);
        if (cut !== GO_BACK) return cut;
      } catch (error) {
        // The scan could not tell how the renderer reads a line under a guess.
        if (!(error instanceof Unsure) || !this.guessing) throw error;
      }
    }
  }

  // Reads the lines from `start` on, with the readings and the lines before it the fields hold
  // (kept in variables while it reads), and returns the cut.
  private read_from(start: number): number {
    const { text, definitions } = this;
    let { now, line, previous, has_previous } = this;
    for (;;) {
      if (start >= text.length) {
        return !this.window_read && this.doubt > this.found ? GO_BACK : this.found;
      }
      // Guesses that have not come to one by the place the jump was toward may never (fences of a
      // mark with no other text on their lines swap them at each): read on under them, the scan
      // would read up to the text's end from each jump.
      if (this.guessing && start > this.plan!.target) return GO_BACK;
      if (!this.guessing && start >= this.hold && this.doubt <= this.found) {
        Object.assign(this, { now, line, previous, has_previous });
        start = this.jump(start);
        ({ now, line, previous, has_previous } = this);
      }
      const swap = previous;
      previous = line;
      line = swap;
      line.read(text, start);
      // A definition counts unless it stands in a fenced code block or an HTML block for certain.
      if (this.next_definition < definitions.length && definitions[this.next_definition]! < line.next) {
        if (!now.every(is_raw)) return this.guessing ? GO_BACK : -1;
        while (this.next_definition < definitions.length && definitions[this.next_definition]! < line.next) this.next_definition++;
      }
      if (start > this.to && !this.window_read) {
        if (this.doubt > this.found) return GO_BACK;
        this.window_read = true;
      }
      if (this.window_read && this.next_definition === definitions.length) return this.found;
      if (!this.window_read) {
        if (start >= this.from && has_previous && previous.blank && (!this.tag_open || start > this.last_address) && starts_alone(text, line)) {
          if (now.every((r) => ends_before(text, r, line))) this.found = start;
          else if (this.guessing) this.doubt = start;
        }
        if (this.next_tag !== -1 && this.next_tag < line.next) {
          if (!now.every(is_raw)) {
            if (this.guessing) return GO_BACK;
            this.tag_open = true;
            this.next_tag = -1;
          } else this.next_tag = next_link_tag(text, line.next);
        }
      }
      has_previous = true;
      // Most lines have one reading before and after them.
      const only = now.length === 1 ? next_reading(text, now[0]!, line) : null;
      if (only) {
        if (only === now[0]) {
          start = line.next;
          continue;
        }
        now = [only];
      } else {
        const after: Reading[] = [];
        for (const r of now) {
          const next = next_reading(text, r, line);
          if (next) add(after, next);
          else readings_after(text, r, line, previous, after);
        }
        if (after.length > MOST_READINGS) {
          if (this.guessing || this.doubt > this.found) return GO_BACK;
          return this.next_definition === definitions.length ? this.found : -1;
        }
        now = after;
      }
      if (now.length === 1) this.guessing = false;
      // An HTML block that runs past `to` for certain leaves no cut after it.
      if (!this.guessing && !this.window_read && html_past(now, this.to)) {
        if (this.doubt > this.found) return GO_BACK;
        this.window_read = true;
        if (this.next_definition === definitions.length) return this.found;
      }
      start = line.next;
    }
  }

  // At `start`, where the readings are exact, jumps toward the next place the scan must read
  // exactly (a definition, a link tag that matters, or `to`) where that saves reading enough: to
  // the next line its plan holds whose guesses are few, and, while cuts are looked for, leave no
  // block open past `to`. Returns where the scan goes on.
  private jump(start: number): number {
    const target = Math.min(
      this.next_definition < this.definitions.length ? this.definitions[this.next_definition]! : Infinity,
      this.window_read ? Infinity : this.to,
      this.window_read || this.next_tag === -1 ? Infinity : this.next_tag,
    );
    if (this.plan?.start !== start || this.plan.target !== target) this.plan = this.make_plan(start, target);
    const plan = this.plan;
    for (; plan.next < plan.landings.length; plan.next++) {
      const { at, guesses } = plan.landings[plan.next]!;
      if (!guesses) continue;
      this.saved = {
        start,
        line: this.has_previous ? this.line.start : -1,
        now: this.now,
        found: this.found,
        doubt: this.doubt,
        window_read: this.window_read,
        next_definition: this.next_definition,
        next_tag: this.next_tag,
        tag_open: this.tag_open,
      };
      // The blank line before the landing is the line before it.
      this.line.read(this.text, blank_before(this.text, at - 1, false));
      this.has_previous = true;
      this.now = guesses;
      this.guessing = guesses.length > 1;
      if (!this.window_read && at > this.from) this.doubt = Math.max(this.doubt, Math.min(at, this.to + 1) - 1);
      return at;
    }
    this.hold = target + 1;
    return start;
  }

  // Goes back to where the last jump left from, to try the next landing; returns where the scan
  // goes on.
  private fail(): number {
    const saved = this.saved!;
    if (saved.line !== -1) this.line.read(this.text, saved.line);
    this.has_previous = saved.line !== -1;
    this.now = saved.now;
    this.found = saved.found;
    this.doubt = saved.doubt;
    this.window_read = saved.window_read;
    this.next_definition = saved.next_definition;
    this.next_tag = saved.next_tag;
    this.tag_open = saved.tag_open;
    this.guessing = false;
    this.plan!.next++;
    return saved.start;
  }

  // The lines a jump from `start` toward `target` may land on: the latest line `after_blank`
  // finds LEAD before the target, then 4 times as far, and so on while what is left to read is at
  // most an eighth of what is jumped over, so that jumps whose guesses cannot tell cost a sixth of
  // reading every line at most; and the guesses at each (see `guesses`), taken in one pass over the
  // lines between.
  private make_plan(start: number, target: number): Plan {
    const plan: Plan = { start, target, landings: [], next: 0 };
    for (let lead = LEAD, below = Infinity; ; lead *= 4) {
      const x = Math.min(target - lead, below - 1);
      const at = x - start >= LEAST_JUMP ? after_blank(this.text, x, start + LEAST_JUMP, true) : -1;
      if (at === -1 || target - at > (at - start) / 8) break;
      plan.landings.push({ at, guesses: null });
      below = at;
    }
    if (plan.landings.length > 0) this.guesses(start, plan.landings, this.window_read ? Infinity : this.to);
    return plan;
  }

  // The guesses at each landing, from the readings at `start`: a block starts there, or one of the
  // fenced code blocks and HTML blocks that run to an end mark that may be open there goes on,
  // those open at `start` and those a line between may open that no line after it closes. Each
  // landing's are null where they are too many, or where one may run past `to`, so that no cut
  // would be found for certain until they are one: `to` is the end of the range cuts are looked for
  // in while they are.
  private guesses(start: number, landings: Plan['landings'], to: number): void {
    const text = this.text;
    // The lengths of the fences of "`" and of "~" that may be open, and where the HTML blocks end.
    const fences_open: [number[], number[]] = [[], []];
    const ends = new Set<number>();
    for (const r of this.now) {
      if (r.kind === 'fence') open_fence(fences_open[r.mark === BACKTICK ? 0 : 1], r.length);
      else if (r.kind === 'html') ends.add(r.close);
    }
    // Where no line up to the farthest landing is a fence's longer than three, any line of a fence's
    // mark may leave one of three open after it, whatever it closes (one that closes a fence may
    // open another), and no line closes a longer one: the pass reads only the lines that may open
    // an HTML block, where "<!", "<?", or "<" and the first letter of "pre", "script", "style" or
    // "textarea" in any case follows up to three spaces.
    const far = landings[0]!.at;
    const long_fence = end_marks.next('long fence line', start);
    const short = long_fence === -1 || long_fence >= far;
    const fence_lines = short ? [end_marks.next('``` line', start), end_marks.next('~~~ line', start)] : [];
    // Reads the next line from `from` on that the pass reads into `line`: where its start is
    // returned, before the farthest landing (no line after it changes the guesses), or -1. Where a
    // long fence stands, every line is read: each may be a fence's.
    const line = new Line();
    const next_line = (from: number): number => {
      if (!short) {
        for (let at = from; at < far; at = line.next) {
          line.read(text, at);
          if ((line.code === BACKTICK || line.code === TILDE || line.code === 60) && line.indented_at_most(3)) return at;
        }
        return -1;
      }
      for (let at = end_marks.next('<', from); at !== -1 && at < far; at = end_marks.next('<', at + 1)) {
        const after = text.charCodeAt(at + 1) | 0x20;
        if (after !== 33 && after !== 63 && after !== 112 && after !== 115 && after !== 116) continue;
        let line_start = at;
        while (at - line_start < 3 && text.charCodeAt(line_start - 1) === SPACE) line_start--;
        if (line_start === 0 || text.charCodeAt(line_start - 1) === 10) {
          line.read(text, line_start);
          return line_start;
        }
      }
      return -1;
    };
    // The landings nearest `start` are passed first.
    let next = landings.length - 1;
    const take = (landing: { at: number; guesses: Reading[] | null }) => {
      for (const [mark, at] of fence_lines.entries()) if (at !== -1 && at < landing.at) open_fence(fences_open[mark]!, 3);
      const out: Reading[] = [START];
      for (const length of fences_open[0]) out.push(fence(BACKTICK, length));
      for (const length of fences_open[1]) out.push(fence(TILDE, length));
      for (const end of ends) if (end >= landing.at) out.push(html_until(end));
      landing.guesses = out.length > MOST_READINGS || (to !== Infinity && out.some((r) => runs_past(r, landing.at, to))) ? null : out;
    };
    for (let at = next_line(start); next >= 0 && at !== -1; at = next_line(line.next)) {
      while (next >= 0 && landings[next]!.at <= at) take(landings[next--]!);
      if (line.code === 60) {
        const raw = matches(text, line, HTML_TO_MARK);
        if (!raw) continue;
        const end = html_end(raw[0], raw[1], line.first);
        // A block that runs past `to` is a guess at every landing after it.
        if (end >= to) return;
        ends.add(end);
        continue;
      }
      // A line of a fence's mark closes those not longer, and may open one.
      const run = run_of(text, line.first, line.end, line.code);
      if (run < 3) continue;
      const lengths = fences_open[line.code === BACKTICK ? 0 : 1];
      if (rest_blank(text, line.first + run, line.end)) close_fences(lengths, run);
      if (opens_fence(text, line, run)) open_fence(lengths, run);
    }
    while (next >= 0) take(landings[next--]!);
  }
}

// The lengths of the fences of one mark that may be open, each once, the longest first: one more,
// and those a line of `run` marks closes.
function open_fence(lengths: number[], length: number): void {
  let at = lengths.length;
  while (at > 0 && lengths[at - 1]! < length) at--;
  if (at > 0 && lengths[at - 1] === length) return;
  if (at === lengths.length) lengths.push(length);
  else lengths.splice(at, 0, length);
}
function close_fences(lengths: number[], run: number): void {
  while (lengths.length > 0 && lengths[lengths.length - 1]! <= run) lengths.pop();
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
      const close = html_end(raw[0], raw[1], line.first);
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
