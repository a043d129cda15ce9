// Where a long finished text's last blocks can be read apart from the rest, so that the worker
// draws them first.
import { may_define_footnotes } from './markdown_footnotes';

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
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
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
