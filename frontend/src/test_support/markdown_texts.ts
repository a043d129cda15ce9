// Markdown texts made from a seed, for tests that compare ways of rendering the same text: blocks
// of every kind, nested in list items and quotes, with the lines that tell them apart shifted,
// left open or doubled (fences closed by another mark or indented less than their item, HTML
// blocks that run past blank lines, lazy lines, setext underlines, definitions), and line ends
// of "\r\n" in some texts; where asked, lines of white space that a list item reads as blank and
// other blocks as text.

import { markdown } from '../platform/markdown_render';

// A generator of numbers in [0, 1) from a seed (mulberry32).
export function random_from(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Random = () => number;
const pick = <T>(r: Random, items: readonly T[]): T => items[Math.floor(r() * items.length)]!;
const chance = (r: Random, p: number) => r() < p;
const between = (r: Random, low: number, high: number) => low + Math.floor(r() * (high - low + 1));

const WORDS = ['alpha', 'beta', 'Gamma', 'delta', 'step', 'run', 'the', 'code', 'with', 'npm', 'install', 'value', 'end', 'Note'];
const INLINE = ['*em*', '**strong**', '`code`', '[link](https://kivo.invalid/x)', '<span>', 'a < b', '~~old~~', 'x_y', '[ref]', '2.', '#tag', '<a href="x">', '</a>', 'https://kivo.invalid/y', 'www.kivo.invalid', 'me@kivo.invalid'];

// Lines that may go on with a paragraph, or turn it into something else, or end it.
const PARAGRAPH_TURNS = ['2', '10', '1)', '-', '*', '+', '   -', '--', ':--', '| a | b |', '3. text', '1. text', '- text', '<x-y>', '<DIV>', '    indented', '> quoted', '===', '```', '~~~ x', 'closed* mark', 'end` code', 'then] (x)', '[ref]: /x'];

// What may end a line of a paragraph: marks left open, spaces, a backslash, a tag begun.
const LINE_ENDS = [' *open', ' **open', ' `open', ' [open', ' ~~open', '  ', ' \\', ' <span', ' _x'];

// Marks in a plain text: no raw link tag, inside which no bare address would be linked.
const PLAIN_INLINE = INLINE.filter((mark) => !mark.includes('a>') && !mark.startsWith('<a '));

function words(r: Random, count = between(r, 2, 9), inline = INLINE): string {
  const out: string[] = [];
  for (let i = 0; i < count; i++) out.push(chance(r, 0.15) ? pick(r, inline) : pick(r, WORDS));
  return out.join(' ');
}

// A line that starts with a letter, so that it reads as text wherever it stands.
const text_line = (r: Random, inline = INLINE) => `${pick(r, ['Text', 'More', 'And', 'then', 'So'])} ${words(r, between(r, 2, 9), inline)}`;

export interface TextKinds {
  // Only headings, paragraphs and fenced code at the line's start, each fence closed and followed
  // by a paragraph.
  plain?: boolean;
  // Whether it may define references and footnotes (a definition anywhere keeps a text whole).
  definitions?: boolean;
  // Lines of white space other than spaces and tabs where blank lines stand (in a plain text,
  // among the lines of a paragraph), and such white space at the end of lines of text.
  unicode_blanks?: boolean;
}

// U+00A0, U+2003, U+3000 and U+FEFF, alone, doubled, after spaces and indented as code.
const UNICODE_BLANKS = ['\u00a0', '\u2003', '\u3000', '\ufeff', '\u3000\u3000', ' \u00a0', '\u00a0\t', '    \u2003'];

// A blank line of `choices`, or one of those lines.
const blank_line = (r: Random, kinds: TextKinds, choices: readonly string[]) => (kinds.unicode_blanks && chance(r, 0.3) ? pick(r, UNICODE_BLANKS) : pick(r, choices));

function fence_block(r: Random, depth: number): string[] {
  const mark = pick(r, ['`', '~']);
  const length = between(r, 3, 5);
  const indent = ' '.repeat(chance(r, 0.7) ? 0 : between(r, 1, 3));
  const info = pick(r, ['', 'sh', 'ts', 'js title', mark === '~' ? 'a`b' : 'py']);
  const lines = [`${indent}${mark.repeat(length)}${info}`];
  for (let i = between(r, 1, 5); i > 0; i--) {
    lines.push(
      pick(r, [
        words(r),
        '',
        `  ${words(r)}`,
        `${mark === '`' ? '~~~' : '```'}`,
        `${mark.repeat(length - 1)}`,
        `${mark.repeat(length)} not a close`,
        `    ${mark.repeat(length)}`,
        '<div>',
        '# not a heading',
        depth > 0 ? text_line(r) : '- not a list',
      ]),
    );
  }
  if (chance(r, 0.85)) lines.push(`${' '.repeat(between(r, 0, 3))}${mark.repeat(length + (chance(r, 0.2) ? 1 : 0))}${chance(r, 0.2) ? ' ' : ''}`);
  return lines;
}

function html_block(r: Random): string[] {
  const body = () => (chance(r, 0.3) ? '' : words(r));
  switch (between(r, 0, 9)) {
    case 0: {
      const tag = pick(r, ['script', 'pre', 'style', 'textarea', 'PRE']);
      const lines = [`<${tag}>${chance(r, 0.2) ? 'x' : ''}`, body(), '', body()];
      if (chance(r, 0.8)) lines.push(`${words(r, 1)} </${chance(r, 0.5) ? tag : tag.toLowerCase()}> after`);
      return lines;
    }
    case 1: {
      const lines = [`<!-- ${body()}`, '', body()];
      if (chance(r, 0.8)) lines.push('-->');
      return lines;
    }
    case 2:
      return chance(r, 0.5) ? ['<!-->', body()] : ['<?php', '', 'echo 1;', chance(r, 0.8) ? '?>' : 'no end'];
    case 3:
      return ['<!DOCTYPE', '', chance(r, 0.8) ? 'html>' : 'html'];
    case 4:
      return ['<![CDATA[', '', body(), chance(r, 0.8) ? ']]>' : ''];
    case 5:
      return [pick(r, ['<div>', '<DIV class="a">', '</table>', '<details', '<section/>']), body(), chance(r, 0.3) ? '```' : body()];
    case 6:
      return [pick(r, ['<custom-tag a="b">', '</custom-tag>', '<x-y>', '<span>', '<a href="x">']), body(), chance(r, 0.3) ? '```' : body()];
    case 7:
      return [`${text_line(r)} <b>`, pick(r, ['<custom-tag>', '<div>', '<!-- x', '```'])];
    case 8:
      return ['<pre>x</pre>', body()];
    default:
      return [pick(r, ['<', '< div>', '<3 this', '<!', '<?']), body()];
  }
}

function table_block(r: Random): string[] {
  const columns = between(r, 1, 3);
  const row = () => `| ${Array.from({ length: columns }, () => words(r, 1)).join(' | ')} |`;
  const lines = [row(), `|${Array.from({ length: chance(r, 0.85) ? columns : columns + 1 }, () => pick(r, ['---', ':--', '--:', ':-:'])).join('|')}|`];
  for (let i = between(r, 0, 3); i > 0; i--) lines.push(pick(r, [row(), row(), '\t', '2. not a list', '<x-y>', `    ${words(r)}`, words(r)]));
  return lines;
}

function definition_block(r: Random): string[] {
  const label = pick(r, ['ref', 'Ref', 'a b', 'x'.repeat(1200), 'two\nlines', '^note']);
  return [`[${label}]: https://kivo.invalid/${between(r, 0, 9)}${chance(r, 0.3) ? ' "title"' : ''}`];
}

// Lines of an item or quote's content, with what stands before them on each line.
function nest(lines: string[], first: string, rest: string, lazy: (line: string) => boolean): string[] {
  return lines.map((line, i) => (i === 0 ? first + line : line === '' ? rest.trimEnd() : lazy(line) ? line : rest + line));
}

function list_block(r: Random, depth: number, kinds: TextKinds): string[] {
  const ordered = chance(r, 0.5);
  const delimiter = pick(r, ['.', ')']);
  const bullet = pick(r, ['-', '*', '+']);
  let number = pick(r, [1, 1, 2, 9, 10]);
  const lines: string[] = [];
  for (let i = between(r, 1, 3); i > 0; i--) {
    const marker = `${' '.repeat(chance(r, 0.8) ? 0 : between(r, 1, 3))}${ordered ? `${number++}${delimiter}` : bullet}`;
    const gap = pick(r, [' ', ' ', ' ', '  ', '   ', '    ', '     ', '\t']);
    const indent = ' '.repeat(marker.length + (gap === '\t' ? 4 - (marker.length % 4) : gap.length > 4 ? 1 : gap.length));
    let content = blocks(r, depth + 1, between(r, 1, 3), kinds);
    // A fence on the marker's line, an empty item, or its text.
    if (chance(r, 0.2)) content = [...fence_block(r, depth + 1), ...content];
    if (chance(r, 0.05)) content = ['', ...content];
    const shift = chance(r, 0.2) ? indent.slice(between(r, 1, indent.length)) : indent;
    lines.push(...nest(content, `${marker}${content[0] === '' ? '' : gap}`, shift, () => chance(r, 0.1)));
    if (chance(r, 0.4)) lines.push(blank_line(r, kinds, ['', '', '  ', '\t']));
  }
  return lines;
}

function quote_block(r: Random, depth: number, kinds: TextKinds): string[] {
  const content = blocks(r, depth + 1, between(r, 1, 3), kinds);
  const mark = pick(r, ['> ', '> ', '>', '  > ']);
  return nest(content, mark, mark, () => chance(r, 0.15));
}

function block(r: Random, depth: number, kinds: TextKinds): string[] {
  if (kinds.plain) {
    switch (between(r, 0, 3)) {
      case 0:
        return [`${'#'.repeat(between(r, 1, 6))} ${words(r, between(r, 2, 9), PLAIN_INLINE)}`];
      case 1: {
        const mark = pick(r, ['```', '~~~~']);
        return [`${mark}${pick(r, ['', 'ts'])}`, ...Array.from({ length: between(r, 1, 4) }, () => pick(r, [words(r), '', '# comment'])), mark, '', text_line(r, PLAIN_INLINE)];
      }
      default:
        return Array.from({ length: between(r, 1, 3) }, (_, i) => (i > 0 && kinds.unicode_blanks && chance(r, 0.3) ? pick(r, UNICODE_BLANKS) : text_line(r, PLAIN_INLINE)));
    }
  }
  const nested = depth < 3;
  const roll = r();
  // Paragraphs, some long enough to be drawn in pieces while they stream, with marks that reach
  // over line ends.
  if (roll < 0.22) {
    return Array.from({ length: chance(r, 0.2) ? between(r, 5, 14) : between(r, 1, 4) }, (_, i) =>
      i > 0 && chance(r, 0.15) ? pick(r, PARAGRAPH_TURNS) : `${text_line(r)}${chance(r, 0.1) ? pick(r, kinds.unicode_blanks ? [...LINE_ENDS, ...UNICODE_BLANKS] : LINE_ENDS) : ''}`,
    );
  }
  if (roll < 0.3) return [`${'#'.repeat(between(r, 1, 6))}${pick(r, [' ', ' ', ''])}${words(r)}`];
  if (roll < 0.36) return [text_line(r), pick(r, ['===', '---', '-', '--', '= =', ' ==='])];
  if (roll < 0.5) return fence_block(r, depth);
  if (roll < 0.54) return [`    ${words(r)}`, '', `\t${words(r)}`];
  if (roll < 0.66 && nested) return list_block(r, depth, kinds);
  if (roll < 0.74 && nested) return quote_block(r, depth, kinds);
  if (roll < 0.84) return html_block(r);
  if (roll < 0.9) return table_block(r);
  if (roll < 0.93) return [pick(r, ['---', '***', '___', '- - -'])];
  if (roll < 0.95 && kinds.definitions) return definition_block(r);
  return [text_line(r)];
}

function blocks(r: Random, depth: number, count: number, kinds: TextKinds = {}): string[] {
  const lines: string[] = [];
  for (let i = 0; i < count; i++) {
    if (i > 0) lines.push(...(kinds.plain || chance(r, 0.85) ? [blank_line(r, kinds, ['', '', '', '  '])] : chance(r, 0.5) ? [] : ['\t']));
    lines.push(...block(r, depth, kinds));
  }
  return lines;
}

// A text of at least `size` characters, made from `seed`; one in four may define references and
// footnotes unless `kinds` says.
export function markdown_text(seed: number, size: number, kinds: TextKinds = {}): string {
  const r = random_from(seed);
  kinds = { definitions: chance(r, 0.25), ...kinds };
  const lines: string[] = [];
  let length = 0;
  while (length < size) {
    const more = blocks(r, 0, 1, kinds);
    if (lines.length > 0) lines.push(kinds.plain ? '' : blank_line(r, kinds, ['', '', '', '  ', '\t']));
    lines.push(...more);
    length += more.reduce((sum, line) => sum + line.length + 1, 1);
  }
  const text = lines.join('\n') + (chance(r, 0.5) ? '\n' : '');
  return !kinds.plain && chance(r, 0.1) ? text.replace(/\n/g, '\r\n') : text;
}

// A long text of parts `markdown_text` makes, some plain, the others mostly with every block closed
// at their end, none defining references (a definition anywhere keeps a text whole): many places
// where its last blocks may be cut off, and many lines before them.
export function long_markdown_text(seed: number, size: number, kinds: TextKinds = {}): string {
  const r = random_from(seed);
  const parts: string[] = [];
  for (let length = 0; length < size; ) {
    const plain = chance(r, 0.8);
    // Most of the other parts close every block they open.
    const close = !plain && chance(r, 0.9);
    let part = '';
    for (let tries = 0; tries < 10 && (part === '' || (close && !closed(part))); tries++) {
      part = markdown_text(between(r, 1, 1_000_000), between(r, 200, 3000), { ...kinds, definitions: false, plain });
    }
    // No raw link tag, after which a bare address anywhere would keep every cut before it.
    parts.push(part.replaceAll('<a ', '<b '));
    length += part.length + 2;
  }
  return parts.join(chance(r, 0.8) ? '\n\n' : '\n');
}

// Whether a paragraph after a text stands alone: every block of the text is closed.
function closed(text: string): boolean {
  const last = markdown.lexer(`${text}\n\nEnd.\n`).at(-1);
  return last?.type === 'paragraph' && last.raw === 'End.\n';
}
