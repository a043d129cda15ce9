import { getHeapStatistics, setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { long_markdown_text, markdown_text, type TextKinds } from '../test_support/markdown_texts';
import { render_markdown, tail_start } from './markdown';
import { is_white } from './markdown_tail';

const halves = (text: string, at: number) => render_markdown(text.slice(0, at)) + render_markdown(text.slice(at));

const FILLER = 'A paragraph with *marks* and a [link](https://kivo.invalid).\n\n'.repeat(20);
const LAST = 'The last words, **marked**.\n';

describe('tail_start, where the last blocks of a long text read the same apart', () => {
  const cut = (text: string) => tail_start(text, 5, 10_000);

  it.each<[string, string, string]>([
    ['a heading after a list', '- a\n- b\n  - c\n\n', '## Last\n'],
    ['a paragraph after a loose list', '1. a\n\n2. b\n\n', LAST],
    ['a paragraph after a quote', '> quoted\n> more\n\n', LAST],
    ['a paragraph after a table', '| a | b |\n|---|--:|\n| 1 | 2 |\n\n', LAST],
    ['a paragraph after indented code', '    code\n\n    more\n\n', LAST],
    ['a paragraph after a fence with blank lines and "#" lines in it', '```sh\n# one\n\n# two\n\nword\n```\n\n', LAST],
    ['a paragraph after a fence closed by a longer one', '~~~~\n~~~\n\nin it\n~~~~~\n\n', LAST],
    ['a paragraph after one with "<" and "```" inside its lines', 'Compare a < b, or ``` in a line.\n\n', LAST],
    ['a paragraph after a quote that holds a fence left open', '> ```\n> code\n\n', LAST],
    ['a paragraph after a list item that holds a fence', '1. Step\n   ```sh\n   npm i\n   ```\n\n', LAST],
    ['a paragraph after an HTML block of a block tag', '<details>\n<summary>More</summary>\n\n', LAST],
    ['a paragraph after a comment over blank lines', '<!-- one\n\n# two\n-->\n\n', LAST],
    ['a paragraph after "```" with a "`" after it', '``` a`b\n\n', LAST],
    ['a paragraph after a code block in which a reference seems defined', '```ts\ninterface Map {\n  [key: string]: number;\n}\n```\n\n', LAST],
  ])('cuts before %s, and the two halves draw as the whole', (_case, before, last) => {
    const text = `${FILLER}${before}${last}`;
    const at = cut(text);
    expect(text.slice(at)).toBe(last);
    expect(halves(text, at)).toBe(render_markdown(text));
  });

  it('never cuts inside a fence, though one is left open', () => {
    const text = `${FILLER}\`\`\`\ncode\n\n# comment\n\nWords\n`;
    const at = cut(text);
    expect(at).toBeGreaterThan(0);
    expect(at).toBeLessThan(text.indexOf('```'));
    expect(halves(text, at)).toBe(render_markdown(text));
  });

  // Texts whose last line only seems to start a block after a blank line: each is cut before that
  // line, where the halves draw as the whole.
  it.each<[string, string]>([
    ['a fence opened on a list marker, its closer inside it and another after it', '* ```\n  ~~~\n~~~\n\n'],
    ['a fence closed by a line indented less than its item, which opens another', '1. Step\n   ```sh\n   npm i\n  ```\n\n'],
    ['a fence in a list item after a line that makes the paragraph before it a table header', 'Para\n3. Item\n   -\n\n   ````ts\ncode\n````\n\n'],
    ['a fence after a tag in capitals, which goes on with a paragraph', 'Para\n<DIV>\n```\n\n'],
    ['a fence after a tag at a line\'s end, whose block takes the blank line after it', '<details\n\n```\n\nText\n```\n\n'],
    ['a comment that runs on past blank lines', '<!-- one\n\n'],
    ['a fence opened after a blank line of a tab in a table', '| a |\n|---|\n| 1 |\n\t\n```\n\n'],
  ])('does not cut before the last line after %s', (_case, before) => {
    const text = `${FILLER}${before}${LAST}`;
    const at = cut(text);
    expect(at).toBeGreaterThan(0);
    expect(text.slice(at)).not.toBe(LAST);
    expect(halves(text, at)).toBe(render_markdown(text));
  });

  // A line of white space other than spaces and tabs is blank inside a list item, and the list
  // ends before it where a line indented less follows: the renderer reads it again after the
  // list, as a paragraph that the lines after it may go on with.
  it.each<[string, string, string]>([
    ['a line of U+00A0 after an item, a tag and a fence', '- item\n\u00a0\n<n>\n```\n\n', 'The last paragraph.\n'],
    ['a line of U+00A0 after an item, code and a fence after an item', '1.   b\n\u00a0\n    ~\n2.\n   ~~~\n\n', LAST],
    ['a line of U+00A0 after an empty item, and a tag after an item', '+\n\u00a0\n9.\n   <style\n\n', LAST],
    ['a line of U+3000 after an item, a tag in capitals and a fence', '- item\n\u3000\n<DIV>\n```\n\n', LAST],
    ['a line of U+2003 and one of U+FEFF after an item, a tag and a fence', '* item\n\u2003\n\ufeff\n<n>\n```\n\n', LAST],
    ['U+00A0 at the end of an item\'s heading, a tag and a fence', '- # heading\u00a0\n<DIV>\n```\n\n', LAST],
    ['U+3000 after an empty item\'s marker, a tag and a fence', '- \u3000\n<n>\n```\n\n', LAST],
    ['a line of form feed after an item, a tag and a fence', '- item\n\f\n<n>\n```\n\n', LAST],
  ])('does not cut before the last line where the list leaves %s', (_case, before, last) => {
    const text = `${FILLER}${before}${last}`;
    const at = cut(text);
    expect(text.slice(at)).not.toBe(last);
    if (at !== -1) expect(halves(text, at)).toBe(render_markdown(text));
  });

  it('reads as blank in a list item the white space the renderer trims there, and only that', () => {
    const differ: number[] = [];
    for (let code = 0; code < 0x10000; code++) if (is_white(code) !== (String.fromCharCode(code).trim() === '')) differ.push(code);
    expect(differ).toEqual([]);
  });

  // Replies in Japanese and Chinese hold lines of U+3000 between and inside their blocks.
  it.each<[string, string]>([
    ['a line of U+3000 in a list item, its text going on after it', '- 項目\n\u3000\n  続き\n\n'],
    ['a line of U+3000 after a list, then a blank line', '1. 項目\n\u3000\n\n'],
    ['lines of a paragraph ending in U+3000 and a line of it', '本文\u3000\n\u3000\n本文\n\n'],
    ['a line indented as code by four spaces and U+3000 after a list, and a tag holding a fence', '- 項目\n    \u3000\n<x-y>\n```\n\n'],
  ])('cuts before the last paragraph after %s', (_case, before) => {
    const text = `${FILLER}${before}${LAST}`;
    const at = cut(text);
    expect(text.slice(at)).toBe(LAST);
    expect(halves(text, at)).toBe(render_markdown(text));
  });

  it.each<[string, string]>([
    ['a reference is defined', `${FILLER}${LAST}\n[link]: https://kivo.invalid/x\n`],
    ['a reference is defined in a list item', `${FILLER}- [link]: https://kivo.invalid/x\n\n${LAST}`],
    ['a reference is defined in a quote in a list item', `${FILLER}- > [link]: https://kivo.invalid/x\n\n${LAST}`],
    ['a reference is defined with its label over two lines', `${FILLER}[two\nlines]: https://kivo.invalid/x\n\n${LAST}`],
    ['a reference is defined with a label of 1200 characters', `${FILLER}[${'x'.repeat(1200)}]: https://kivo.invalid/x\n\n${LAST}`],
    ['a reference is defined in a list item\'s code block', `${FILLER}1. Step\n   \`\`\`\n   [link]: https://kivo.invalid/x\n   \`\`\`\n\n${LAST}`],
    ['a footnote is defined', `${FILLER}${LAST}[^1]\n\n[^1]: The note.\n`],
    ['a line ends with "\\r" alone', `${FILLER}${LAST}`.replace('\n\n', '\r\r')],
    ['the text is shorter than the least tail', 'Short.'],
  ])('finds none where %s', (_case, text) => {
    expect(cut(text)).toBe(-1);
  });

  it('cuts a text of "\\r\\n" line ends where it cuts it with "\\n" ones', () => {
    const text = `${FILLER}1. Step\n   \`\`\`sh\n   npm i\n   \`\`\`\n\n${LAST}`;
    const crlf = text.replace(/\n/g, '\r\n');
    const at = cut(crlf);
    expect(crlf.slice(at)).toBe(LAST.replace(/\n/g, '\r\n'));
    expect(halves(crlf, at)).toBe(render_markdown(crlf));
  });

  it('takes the latest cut at least `min` and at most `max` before the end', () => {
    const text = Array.from({ length: 100 }, (_, n) => `## Section ${n}\n\nWords ${n}.\n`).join('\n');
    const at = tail_start(text, 100, 400);
    expect(text.length - at).toBeGreaterThanOrEqual(100);
    // The next line that starts a block is less than `min` before the end.
    expect(text.length - at).toBeLessThan(100 + 20);
    expect(halves(text, at)).toBe(render_markdown(text));
    expect(tail_start(text, 100, 20)).toBe(-1);
  });
});

// Generated texts of lists and quotes holding fences, HTML blocks of every kind, setext headings,
// tables, definitions and "\r\n" line ends, 1 to 6 kB each, with a last part of 128 B to 2 kB;
// some with lines of white space other than spaces and tabs.
describe('tail_start on generated texts', () => {
  const size = (seed: number) => 1000 + (seed % 6) * 1000;

  it.each<[string, number, TextKinds]>([
    ['', 3000, {}],
    [' with lines of U+00A0, U+2003, U+3000 and U+FEFF', 2000, { unicode_blanks: true }],
  ])('cuts a text%s only where its halves draw as the whole', (_kinds, count, kinds) => {
    const wrong: number[] = [];
    for (let seed = 1; seed <= count; seed++) {
      const text = markdown_text(seed, size(seed), kinds);
      const at = tail_start(text, 128, 2048);
      if (at !== -1 && halves(text, at) !== render_markdown(text)) wrong.push(seed);
    }
    expect(wrong).toEqual([]);
  });

  it.each<[string, TextKinds]>([
    ['', { plain: true }],
    [', some with lines of U+00A0, U+2003, U+3000 and U+FEFF in paragraphs,', { plain: true, unicode_blanks: true }],
  ])('cuts every text of headings, paragraphs and fences%s at the line\'s start', (_kinds, kinds) => {
    const wrong: number[] = [];
    for (let seed = 1; seed <= 300; seed++) {
      const text = markdown_text(seed, size(seed), kinds);
      const at = tail_start(text, 128, 2048);
      if (at === -1 || halves(text, at) !== render_markdown(text)) wrong.push(seed);
    }
    expect(wrong).toEqual([]);
  });
});

// Long texts made of generated parts, 20 to 60 kB each, with a last part of 1 to 8 kB: the scan
// jumps toward their end where it may, and goes back where its guesses cannot tell.
describe('tail_start on long generated texts', () => {
  it.each<[string, TextKinds]>([
    ['', {}],
    [' with lines of U+00A0, U+2003, U+3000 and U+FEFF', { unicode_blanks: true }],
  ])('cuts a text%s where reading every line cuts it, and its halves draw as the whole', (_kinds, kinds) => {
    const wrong: number[] = [];
    for (let seed = 1; seed <= 150; seed++) {
      const text = long_markdown_text(seed, 20_000 + (seed % 5) * 10_000, kinds);
      const at = tail_start(text, 1024, 8192);
      if (at !== tail_start(text, 1024, 8192, true) || (at !== -1 && halves(text, at) !== render_markdown(text))) wrong.push(seed);
    }
    expect(wrong).toEqual([]);
  });
});

// The work of the string and pattern searches made while `run` runs: the characters they look
// through, and how many lines were read (each with a search for its end).
function count_work(run: () => void): { characters: number; lines: number } {
  const { indexOf, lastIndexOf } = String.prototype;
  const { exec } = RegExp.prototype;
  const work = { characters: 0, lines: 0 };
  String.prototype.indexOf = function (this: string, needle: string, from = 0) {
    const at = indexOf.call(this, needle, from);
    if (needle === '\n') work.lines++;
    work.characters += (at === -1 ? this.length : at + needle.length) - Math.max(from, 0);
    return at;
  } as typeof indexOf;
  String.prototype.lastIndexOf = function (this: string, needle: string, from = Infinity) {
    const at = lastIndexOf.call(this, needle, from);
    work.characters += Math.min(Math.max(from, 0), this.length) - Math.max(at, 0);
    return at;
  } as typeof lastIndexOf;
  RegExp.prototype.exec = function (this: RegExp, input: string) {
    const from = this.global || this.sticky ? this.lastIndex : 0;
    const match = exec.call(this, input);
    // A sticky pattern looks only where it stands.
    work.characters += this.sticky ? (match?.[0].length ?? 1) : (match ? match.index + match[0].length : input.length) - from;
    return match;
  };
  try {
    run();
  } finally {
    String.prototype.indexOf = indexOf;
    String.prototype.lastIndexOf = lastIndexOf;
    RegExp.prototype.exec = exec;
  }
  return work;
}

describe('tail_start, in time in proportion to the text', () => {
  // Every line "<!--" (or "<pre>", "<?") may open a block that only the end mark near the text's
  // end closes: read as the start of a block, or as ending the list item before it.
  it.each<[string, string]>([
    ['<!--', '-->'],
    ['<pre>', '</pre>'],
    ['<?', '?>'],
  ])('looks for the end mark of the blocks "%s" opens once, not from each of them', (opening, end) => {
    const text = `${`- a\n<x-y>\n${opening}\n\nText after it.\n\n`.repeat(2000)}${end}\n\n${LAST}`;
    for (const every_line of [false, true]) {
      let at = -1;
      const { characters } = count_work(() => (at = tail_start(text, 5, text.length, every_line)));
      expect(characters).toBeLessThan(20 * text.length);
      expect(text.slice(at)).toBe(LAST);
    }
  });

  // Prose a model writes with a code block every 4 kB whose line "[name: string]: number;" may
  // define a link: each is a place the scan must read exactly and jumps toward, with guesses taken
  // from the lines it looks for ahead (fences' lines of three marks and of more, "<"). With a
  // fence of "~" in each, whose lines swap the guesses (one without text after its marks closes
  // one fence and opens another), and a comment; in a fence of four marks, before which every line
  // is read ahead; and lines of four and of five marks each kB, where the guesses never tell and
  // the scan reads every line after reading them ahead.
  const PROSE = 'The model explains what the code does, with *marks*, `code` and a [link](https://kivo.invalid/x), sentence after sentence.\n\n';
  const every_4_kb = (block: string) => `${PROSE.repeat(Math.ceil(4096 / PROSE.length))}${block}`;
  const TYPESCRIPT = '```ts\ninterface Counts {\n  [name: string]: number;\n}\n```\n\n';
  it.each<[string, string]>([
    ['a TypeScript block every 4 kB', every_4_kb(TYPESCRIPT)],
    ['a TypeScript block, a "~~~" block and a comment every 4 kB', every_4_kb(`${TYPESCRIPT}~~~\ntext\n~~~\n\n<!-- a comment -->\n\n`)],
    ['a TypeScript block in a fence of four every 4 kB', every_4_kb(TYPESCRIPT.replaceAll('```', '````'))],
    ['"````" and "~~~~~" lines and a paragraph every kB', `${'````\n~~~~~\n'.repeat(93)}\nWords between them.\n\n`],
  ])('reads text a model writes in time in proportion to it, at most about twice reading every line: %s', (_case, part) => {
    const text = part.repeat(Math.ceil((1024 * 1024) / part.length));
    const cuts: number[] = [];
    const [near_end, every] = [false, true].map((every_line) => count_work(() => cuts.push(tail_start(text, 8 * 1024, 64 * 1024, every_line))));
    expect(cuts[0]).not.toBe(-1);
    expect(cuts[0]).toBe(cuts[1]);
    // Where it must read every line, after reading them ahead for its guesses, it does about twice
    // the work of reading every line, and never more.
    expect(near_end!.characters).toBeLessThan(2 * every!.characters);
    expect(near_end!.lines).toBeLessThan(2.5 * every!.lines);
  });

  it('reads only lines near the end of a long text where it can tell what may be open there', () => {
    const section = (n: number) =>
      `## Step ${n}\n\nWords about step ${n}, with *marks* and \`code\`.\n\n- a point\n- another\n\n\`\`\`ts\nconst step = ${n};\n\`\`\`\n\n| a | b |\n|---|---|\n| ${n} | x |\n\n> A remark.\n\n`;
    const text = Array.from({ length: 3000 }, (_, n) => section(n)).join('');
    let at = -1;
    const { lines } = count_work(() => (at = tail_start(text, 8 * 1024, 64 * 1024)));
    expect(at).not.toBe(-1);
    expect(lines).toBeLessThan(text.split('\n').length / 4);
  });
});

// A worker finds the cuts of many long replies in its life: of each, it keeps nothing once it has
// answered (the heap after a full collection tells, whatever holds it).
describe('tail_start, once it has answered', () => {
  setFlagsFromString('--expose-gc');
  const collect = runInNewContext('gc') as () => void;
  const heap = () => {
    collect();
    return getHeapStatistics().used_heap_size;
  };
  const MB = 1024 * 1024;
  // 2 MB of blocks read line by line, each a reading of its own: comments over lines, each ending
  // at a mark of its own, and fences of many lengths and list items among them; shifted by `n`
  // lines, so that no two texts' comments end at the same places.
  const blocks = Array.from({ length: 40 }, (_, n) => `${'<!--\nA comment\n-->\n\n'.repeat(20)}${'`'.repeat(3 + n)}\ncode\n${'`'.repeat(3 + n)}\n\n${' '.repeat(n % 4)}- item\n\n`).join('');
  const text_of = (n: number) => `${'Text.\n\n'.repeat(n + 1)}${blocks.repeat(Math.ceil((2 * MB) / blocks.length))}The end.\n`;
  // A text far longer than what may be held of it, whose cut is found near its end, after a
  // comment that a pattern reads (the engine keeps the subject of the last match).
  const long_text = (words: string) => `${`${words}\n\n`.repeat((32 * MB) / (words.length + 2))}<!-- a note -->\n\nThe end.\n`;
  // The cut of a text made and let go of in a frame of its own, so that no frame of the test
  // holds it while the heap is measured.
  const cut_of = (make: () => string, min: number, every_line = false) => tail_start(make(), min, 8192, every_line);
  // What a call threw, as text: the error holds the frames it was thrown through.
  const thrown_by = (run: () => unknown) => {
    try {
      run();
      return '';
    } catch (error) {
      return String(error);
    }
  };

  it('holds neither the text nor what it read of it, after an answer or a throw', () => {
    cut_of(() => text_of(0).slice(0, 64 * 1024), 5, true);
    const grown: number[] = [];
    let before = heap();
    const measure = () => {
      const now = heap();
      grown.push(now - before);
      before = now;
    };
    for (let n = 0; n < 10; n++) expect(cut_of(() => text_of(n), 5, true)).not.toBe(-1);
    measure();
    expect(cut_of(() => long_text('Words of a paragraph.'), 5)).not.toBe(-1);
    measure();
    // One whose reading throws at its tenth line.
    const { indexOf } = String.prototype;
    let lines = 0;
    String.prototype.indexOf = function (this: string, ...args: Parameters<typeof indexOf>) {
      if (args[0] === '\n' && ++lines === 10) throw new RangeError('out of memory');
      return indexOf.apply(this, args);
    } as typeof indexOf;
    try {
      expect(thrown_by(() => cut_of(() => long_text('Other words.'), 5))).toBe('RangeError: out of memory');
    } finally {
      String.prototype.indexOf = indexOf;
    }
    measure();
    expect(lines).toBe(10);
    for (const bytes of grown) expect(bytes).toBeLessThan(8 * MB);
  });
});
