import { Lexer } from 'marked';
import { describe, expect, it, vi } from 'vitest';
import { dom, faults } from '../test_support/html_faults';
import { markdown_text, random_from, type TextKinds } from '../test_support/markdown_texts';
import { may_define_footnotes, new_markdown_draft, part_html, render_markdown, render_markdown_draft, render_markdown_more, render_markdown_parts, type MarkdownDraft, type MarkdownPart, type TablePart } from './markdown';

// Replies of every kind of block, with the blank lines where splitting them would go wrong.
const GROWING = [
  '# Title\n\nA paragraph with **bold**, `code` and a [link](https://kivo.invalid).\n\n- one\n- two\n\n- three, now a loose list\n\nAfter the list.\n',
  'Intro\n\n```python\ndef f():\n\n    return 1\n\n\n```\n\n    indented code\n\n    more of it\n\nText\n===\n\n> quote\nlazy line\n\n> second quote\n',
  'Before\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n1. first\n\n   still first\n2. second\n\n<!-- a comment\n\nstill the comment -->\n\n* [ ] task\n* [x] done\n\nend ~~gone~~\n',
  'Uses [the docs][d] early.\n\nMore text.\n\n[d]: https://kivo.invalid/docs\n\nAnd after.\n',
  'A note[^n] here.\n\nMore.\n\n[^n]: The note.\n',
  'Windows lines\r\n\r\n- a\r\n- b\r\n\r\nend\r\n',
  'Unclosed fence\n\n```\ncode\n\nstill code',
  // Code blocks and tables that grow a piece at a time, and what ends them.
  'Text right before\n  ```js title\n  one\n    two\n three\n\n\tfour\n  ``` \nText right after\n\n~~~~\n~~~\n```\n<b>x</b>\n\n~~~~~\n',
  '```\n``` not a fence\n````\n\n```\n\n\n',
  'Para\n| a | b |\n|:-|-:|\n| 1 | **2** |\n| 3\n| 4 | 5 | 6 |\n# Heading\n| x |\n|---|\n| y |\n\n| p | q |\n|---|---|\n| <i>r</i> | `s` |\nlazy row\n> quote\n',
  '- item\n\n  ```\n  in the list\n  ```\n\n| not | a table |\n|---|\n| row |\n',
  // Long paragraphs, with marks that reach over line ends and lines that end them.
  `${'Plain words on a line\nwith **bold** and `code`\n'.repeat(12)}then *a mark\nthat ends* later, a [link\nover lines](https://kivo.invalid)\n  and an indented line\n${'more words\n'.repeat(20)}1. a list\nends it\n\n${'Text\n'.repeat(60)}Now a heading\n===\n\n${'Line\n'.repeat(60)}| a | b |\n|---|---|\n| c | d |\n\n${'Hard break  \nand \\\nmore '.repeat(20)}\n`,
  // Blocks without a blank line between them, and long lists and quotes that grow a piece at a time.
  `${[1, 2, 3].map((n) => `## Part ${n}\nText of *part ${n}*,\non two lines.\n- a point\n- [ ] a task\n1. a step\n2) another list\n> a quote\n`).join('')}Last words.\n`,
  // A tight list made loose late, by a blank line that a line of U+3000 is to a list item, with a
  // number that is no item's; a loose list that goes on tight, with a raw link tag, a bare address
  // and a definition in its items.
  `Steps:\n${Array.from({ length: 24 }, (_, n) => `${n + 1}. Step *${n + 1}*\n`).join('')}    - nested\n25. Step\n25.5 is a number, not an item\n26. Now loose\n\u3000\n    still the item\n# After\n` +
    `- [ ] a task, then a blank line\n\n${Array.from({ length: 20 }, (_, n) => `- item ${n} of [d]\n`).join('')}- a <a href="x">tag\n- https://kivo.invalid/bare\n- [d]: https://kivo.invalid/d\n- last\n`,
  // Quotes, one with its marks indented, holding quotes, and one going on lazily.
  `${'> A quoted line with *marks*\n'.repeat(12)}> - an item\n> - another\n>\n> \`\`\`\n> code\n> \`\`\`\n> > nested\n> > more\n> Setext\n> ===\nlazy line\n> back\n\n` +
    `${'  > Quoted words, with *marks*\n'.repeat(10)}  > > nested\n  > > more\n  > back\n  > > again\n\nAfter.\n`,
];

describe('render_markdown_draft, for a text that grows', () => {
  it.each(GROWING.map((text, i) => [i, text] as const))('draws reply %i at every length as the whole text would be drawn', (_i, text) => {
    for (const step of [1, 5, 23]) {
      // Open code blocks and tables closing their lines in pieces of any size, or not at all.
      for (const piece of [1, 12, 4096]) {
        const draft = new_markdown_draft();
        for (let end = step; end < text.length + step; end += step) {
          const shown = text.slice(0, Math.min(end, text.length));
          expect(render_markdown_draft(shown, draft, piece), JSON.stringify(shown)).toBe(render_markdown(shown));
        }
      }
    }
  });

  it('grows an open code block, table or long paragraph by what arrived: its lines so far stay as they were drawn', () => {
    const pieces_of = (part: MarkdownPart | undefined) => (typeof part !== 'object' ? [] : part.kind === 'table' ? part.bodies : part.chunks);
    for (const [head, line] of [
      ['```ts\n', 'const value = 1;\n'],
      ['| a | b |\n|---|---|\n', '| cell | *two* |\n'],
      ['', 'Words with **bold** and `code` on a line.\n'],
    ] as const) {
      const draft = new_markdown_draft();
      let text = 'Intro.\n\n' + head;
      let before: MarkdownPart[] = [];
      for (let n = 0; n < 2000; n++) {
        text += line;
        const parts = render_markdown_parts(text, draft);
        expect(parts.length).toBe(2);
        // A paragraph is parsed whole until it is long.
        if (typeof parts[1] === 'string') expect(text.length).toBeLessThan(2 * 4096);
        const pieces = pieces_of(parts[1]);
        const earlier = pieces_of(before[1]);
        // Every piece but the open last one is the very same text as before.
        for (let i = 0; i < earlier.length - 1; i++) expect(pieces[i]).toBe(earlier[i]);
        before = parts;
      }
      const pieces = pieces_of(before[1]);
      // The open piece, drawn again as text arrives, stays small however long the block grows.
      expect(pieces.at(-1)!.length * 3).toBeLessThan(pieces.reduce((sum, piece) => sum + piece.length, 0));
      expect(before.map(part_html).join('')).toBe(render_markdown(text));
    }
  });

  it.each<[string, string]>([
    [
      'footnotes referred to before and after their definitions, renumbered as definitions arrive',
      'One[^b] and two[^a].\n\n| col | note |\n|---|---|\n| x | see[^c] |\n\n[^a]: Note *a* with a [link][l].\n\nThree[^a], four[^c], none[^x], /[^a-z]+/.\n\n> Quoted[^q]\n>\n> [^q]: In a quote.\n\n- item[^b]\n\n- [^c]: In a list.\n\n[^b]: Note b\n  continued.\n\n[l]: https://kivo.invalid/l\n\nAfter[^b].\n',
    ],
    [
      'reference definitions before, after and twice, one arriving over several frames',
      '[early]: https://kivo.invalid/early "Early"\n\nSee [early], [late][], [Late Label] and [missing].\n\n' +
        `${'A long paragraph line with [late] in it\n'.repeat(30)}\n` +
        '| a | b |\n|---|---|\n| [early] | [late] |\n\n```\n[late]: not a definition\n```\n\n' +
        '> [late label]: https://kivo.invalid/quoted-label-that-is-long\n\n[late]: https://kivo.invalid/a/rather/long/address/that/takes/a/while "The title"\n[late]: https://kivo.invalid/second\n\nThe end [late].\n',
    ],
  ])('draws %s at every length as the whole text would be drawn', (_case, text) => {
    for (const step of [1, 7, 64]) {
      const draft = new_markdown_draft();
      for (let end = step; end < text.length + step; end += step) {
        const shown = text.slice(0, Math.min(end, text.length));
        expect(render_markdown_draft(shown, draft, 12), JSON.stringify(shown)).toBe(render_markdown(shown));
      }
    }
  });

  it('keeps the closed blocks of a text with definitions until another definition arrives', () => {
    for (const [head, block, definition] of [
      ['Intro[^a].\n\n[^a]: The note.\n\n', (n: number) => `Paragraph ${n} refers[^a] to it.\n\n`, '[^b]: Another note.\n\n'],
      ['Intro [x].\n\n[x]: https://kivo.invalid/x\n\n', (n: number) => `Paragraph ${n} links [x] and [y].\n\n`, '[y]: https://kivo.invalid/y\n\n'],
    ] as const) {
      const draft = new_markdown_draft();
      let text = head;
      render_markdown_parts(text, draft);
      const first = render_markdown_parts(text + 'Open', draft)[0];
      for (let n = 0; n < 50; n++) {
        text += block(n);
        expect(render_markdown_parts(text + 'Open', draft)[0]).toBe(first);
      }
      expect(draft.closed).toBe(text);
      text += definition;
      const parts = render_markdown_parts(text + 'Open', draft);
      expect(parts.map(part_html).join('')).toBe(render_markdown(text + 'Open'));
      const again = render_markdown_parts(text + 'Open more', draft);
      expect(again[0]).toBe(parts[0]);
      expect(again.map(part_html).join('')).toBe(render_markdown(text + 'Open more'));
    }
  });

  it('keeps the blocks a blank line has closed and parses only the last one again', () => {
    const draft = new_markdown_draft();
    const blocks = Array.from({ length: 50 }, (_, n) => `Paragraph ${n} with *emphasis*.\n\n`);
    let text = '';
    for (const block of blocks) {
      text += block;
      render_markdown_draft(text + 'The open paragraph', draft);
    }
    expect(draft.closed).toBe(text);
    expect(render_markdown_draft(text + 'The open paragraph, longer', draft)).toBe(render_markdown(text + 'The open paragraph, longer'));
  });

  it.each([
    ['a shorter one', 'Another reply.'],
    ['a longer one with another start', 'First reply!\n\nIts second paragraph.\n\nAnd a third.'],
    ['one with its first line ends as "\\r\\n"', 'First reply.\r\n\r\nIts second paragraph.\r\n\r\nAnd a third.'],
    ['one that defines a footnote the first one refers to', 'First reply[^1].\n\nIts second paragraph.\n\n[^1]: A note.'],
  ])('starts again when the text is replaced rather than grown: by %s', (_case, next) => {
    const draft = new_markdown_draft();
    render_markdown_draft('First reply[^1].\n\nIts second paragraph.\n\nAnd', draft);
    expect(render_markdown_draft(next, draft)).toBe(render_markdown(next));
  });

  it('never throws either', () => {
    const draft = new_markdown_draft();
    expect(dom(render_markdown_draft('Fine.\n\n' + '>'.repeat(2000) + 'deep', draft)).textContent).toContain('deep');
  });

  it('keeps hostile markup inert in the pieces of a code block, table or paragraph', () => {
    const attack = '<img src=x onerror=alert(1)> [x](javascript:alert(1)) <script>alert(2)</script>';
    for (const text of [
      `\`\`\`html\n${`${attack}\n`.repeat(40)}\`\`\`\n`,
      `| a | b |\n|---|---|\n${`| ${attack} | <svg onload=alert(3)> |\n`.repeat(40)}`,
      `${`Words\n${attack}\n`.repeat(40)}`,
    ]) {
      const draft = new_markdown_draft();
      for (let end = 7; end < text.length + 7; end += 7) {
        const parts = render_markdown_parts(text.slice(0, end), draft, 1);
        const html = parts.map(part_html).join('');
        expect(faults(html)).toEqual([]);
        expect(html).not.toMatch(/<(script|svg|img)\b/i);
      }
    }
  });
});

const code_points = (text: string) => [...text].map((char) => `U+${char.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`).join('');

// A reply streamed in pieces, then finished as the message view finishes it: the HTML of the
// blocks the draft has closed after each piece, and the finished parts' HTML.
function stream(pieces: string[], piece?: number): { closed: string[]; finished: string } {
  const draft = new_markdown_draft();
  const closed: string[] = [];
  let text = '';
  for (const next of pieces) {
    text += next;
    render_markdown_parts(text, draft, piece);
    closed.push(draft.parts.map(part_html).join(''));
  }
  return { closed, finished: finish(text, draft) };
}

function finish(text: string, draft: MarkdownDraft): string {
  let step = render_markdown_more(text, draft, 300);
  while (!step.done) step = render_markdown_more(text, draft, 300);
  return step.parts.map(part_html).join('');
}

describe('a streamed reply', () => {
  // Token streams often send an item's number apart from its dot.
  it.each<[string, string[]]>([
    ['a loose numbered list', ['1', '. First step', '\n\n2', '. Second step', '\n\n3', '. Third step', '\n\nThe end.']],
    ['one with ")" and numbers of two digits', ['9) Ninth', '\n\n1', '0', ') Tenth', '\n\n11', ') Eleventh\n\nAfter it.']],
    ['one whose numbers come with their indentation', ['1. One\n\n  ', '2', '. Two\n\n   ', '3', '. Three']],
    ['a list of items with code', ['1. Install:\n\n   ```sh\n   npm i\n   ```\n\n2', '. Run:\n\n   ```sh\n   npm start\n   ```\n\n', '3', '. Done.']],
  ])('keeps %s whole when numbers arrive apart from their dots', (_case, pieces) => {
    const whole = render_markdown(pieces.join(''));
    expect(dom(whole).querySelectorAll('ol').length).toBe(1);
    for (const piece of [undefined, 1]) {
      const { closed, finished } = stream(pieces, piece);
      closed.forEach((html, i) => expect(whole.startsWith(html), `after piece ${i}: ${html}`).toBe(true));
      expect(finished).toBe(whole);
    }
  });

  // Lines of white space that the blocks read as text and a list item as blank lines.
  const SPACE_LINES = ['\u00a0', '\u2003', '\u3000', '\ufeff'];
  const without_blank_lines = (text: string) => text.replace(/(?:\r?\n[ \t]*)+(?=\r?\n)/g, '');

  const generated = (kinds: TextKinds) => (seed: number) => markdown_text(seed, 500 + (seed % 6) * 500, kinds);

  // Lines that tell blocks apart where no blank line stands between them: of text, one long enough
  // to draw a paragraph in pieces, ones that go on with a paragraph and keep it from being a setext
  // heading's text ("|", items no list starts with), tags' lines that end a paragraph and that do
  // not, underlines and delimiter rows.
  const LINES = ['Text a b', '|', '2. x', '0) x', '<f>', '<x-y a="1">', '<div>', '---', '-', '|-|', 'Long words of a paragraph '.repeat(12)];
  // Random lines of those, with blank lines in every other text.
  function random_lines(seed: number): string {
    const r = random_from(seed * 7919);
    const lines: string[] = [];
    for (let n = 5 + Math.floor(r() * 40); n > 0; n--) lines.push(seed % 2 === 0 && r() < 0.2 ? '' : LINES[Math.floor(r() * LINES.length)]!);
    return `${lines.join('\n')}\n`;
  }

  // Generated texts of lists and quotes holding fences, HTML blocks of every kind, setext
  // headings, tables, definitions and "\r\n" line ends, in pieces of 1 to 60 characters: as they
  // are, with lines of white space other than spaces and tabs, and without blank lines too; and
  // texts of random lines.
  it.each<[string, number, (seed: number) => string]>([
    ['as generated', 150, generated({})],
    ['with lines of other white space', 150, generated({ unicode_blanks: true })],
    ['without blank lines, with lines of other white space', 150, (seed) => without_blank_lines(generated({ unicode_blanks: true })(seed))],
    ['of random lines that tell blocks apart', 300, random_lines],
  ])('closes only blocks that later text leaves as they are, and finishes as the whole text draws: texts %s', (_case, seeds, text_of) => {
    const wrong: string[] = [];
    for (let seed = 1; seed <= seeds; seed++) {
      const r = random_from(seed);
      const text = text_of(seed);
      const pieces: string[] = [];
      for (let at = 0; at < text.length; ) {
        const next = at + 1 + Math.floor(r() * (r() < 0.6 ? 4 : 60));
        pieces.push(text.slice(at, next));
        at = next;
      }
      const whole = render_markdown(text);
      // A later definition may change blocks closed before it.
      const defines = may_define_footnotes(text) || text.includes(']:');
      for (const piece of [undefined, 1]) {
        const { closed, finished } = stream(pieces, piece);
        const at = defines ? -1 : closed.findIndex((html) => !whole.startsWith(html));
        if (at !== -1) wrong.push(`seed ${seed}: closed after piece ${at}`);
        if (finished !== whole) wrong.push(`seed ${seed}: finished`);
      }
    }
    expect(wrong).toEqual([]);
  });

  // A reply streamed faster than the page draws it closes much text at once: its closed blocks are
  // drawn in parts of about 16 kB of source each, which join to what the text draws whole.
  it('draws much text closed at once in several parts that join to the whole text', () => {
    const wrong: string[] = [];
    let parts = 0;
    for (let seed = 1; seed <= 24; seed++) {
      const text = markdown_text(seed, 60_000 + (seed % 4) * 20_000, { unicode_blanks: seed % 3 === 0 });
      const half = Math.floor(text.length / 2);
      const whole = render_markdown(text);
      const draft = new_markdown_draft();
      render_markdown_parts(text.slice(0, half), draft);
      const closed = draft.parts.map(part_html).join('');
      const defines = may_define_footnotes(text) || text.includes(']:');
      if (!defines && !whole.startsWith(closed)) wrong.push(`seed ${seed}: closed`);
      parts = Math.max(parts, draft.parts.length);
      render_markdown_parts(text, draft);
      if (finish(text, draft) !== whole) wrong.push(`seed ${seed}: finished`);
    }
    expect(wrong).toEqual([]);
    expect(parts).toBeGreaterThan(1);
  });

  // Each case holds a block that the pieces after the first change: one that a line read as blank
  // by a list item but as text by the blocks goes on with, a paragraph that a line ends only with
  // the line after it (together they read as a table's head), a paragraph that an underline
  // further on makes a heading, past a line that ends a paragraph but not a heading's text; or a
  // paragraph before a block that reads otherwise alone: a tag's line that, after a paragraph, is a
  // setext heading's text or a table's head, and alone an HTML block. A long paragraph is drawn in
  // pieces (with pieces of 1 character) from the first piece on.
  const LONG = 'Words of a paragraph long enough to be drawn in pieces.\n'.repeat(12);
  it.each<[string, string[]]>([
    ...SPACE_LINES.flatMap((space): [string, string[]][] => [
      [`a list, a blank line, a line of ${code_points(space)} and an item's line`, ['- m\n\n' + space + '\n', '  e']],
      [`a list, a line of ${code_points(space)} and an item's line`, ['- m\n' + space + '\n', '  e\n\nAfter.\n']],
    ]),
    ['a quote whose list goes on after a line of U+3000', ['> - m\n\u3000\n', '  e\n', 'After.\n']],
    ['a paragraph and a line that reads as a table\'s head with a line arriving', ['Text\n2) item\n-', ' x\n', 'After.\n']],
    ['a long paragraph and a line that reads as a table\'s head with a line arriving', [LONG, '2) item\n-', ' x\n', 'After.\n']],
    ['a long paragraph, a list item with a tab after its marker, a line and an underline', [LONG, '-\tx\ny\n', '===\n', 'After.\n']],
    ['a paragraph, a tag\'s line and an underline', ['|\nw\n<f>\n---\n']],
    ['a paragraph with an item\'s line that starts no list, a tag\'s line and an underline', ['=\n0) \n<r>\n---\n']],
    ['a long paragraph, a tag\'s line and an underline', [`|\n${LONG}`, '<f>\n---\n', 'After.\n']],
    ['a long paragraph, a tag\'s line and a table\'s delimiter row', [LONG, '<x-y>\n|---|\n', '| a |\n', 'After.\n']],
  ])('closes no block that later pieces change: %s', (_case, pieces) => {
    const whole = render_markdown(pieces.join(''));
    for (const piece of [undefined, 1]) {
      const { closed, finished } = stream(pieces, piece);
      closed.forEach((html, i) => expect(whole.startsWith(html), `after piece ${i}: ${html}`).toBe(true));
      expect(finished).toBe(whole);
    }
  });

  // Raw link tags left open, inside which no bare address is linked, and footnotes whose text holds
  // addresses: the renderer reads each footnote's text as it reads the definition, before the inline
  // text of any other block, and that after all blocks, from where the last definition left a tag.
  it.each<[string, string[]]>([
    ['a raw link tag, then a footnote whose text holds an address', ['A <a href="x">\n\nNote[^1].\n\n', '[^1]: See https://k.invalid/z\n']],
    [
      'a footnote that leaves a raw link tag open, then addresses before and after a closing tag',
      ['[^1]: Open <a href="x"> here\n\n', 'See https://k.invalid/a and note[^1].\n\n', 'More https://k.invalid/b </a> https://k.invalid/c\n'],
    ],
    [
      'footnotes in a list item and a quote, one opening a tag and a later one closing it, among tags in the text',
      [
        'Intro https://k.invalid/0\n\nA <a href="x">\n\n- item[^2] https://k.invalid/1\n- [^2]: In a list https://k.invalid/2\n\n',
        '> [^3]: Quoted <a href="y"> https://k.invalid/3\n\nRef[^3] https://k.invalid/4\n\n',
        '[^4]: closes </a> https://k.invalid/5\n\nEnd https://k.invalid/6 [^4]\n',
      ],
    ],
    [
      'footnotes opening and closing a tag by turns after blocks with addresses, one taking a reference into itself outside a tag',
      ['Lead https://k.invalid/x[^2], www.k.invalid and me@k.invalid[^1].\n\n', 'B https://k.invalid/b[^1]\n\n', '[^1]: opens <a href="x">\n', '[^2]: closes </a>\n', '[^3]: opens <a href="y">\n\n', 'After https://k.invalid/c\n'],
    ],
    [
      'a footnote\'s definition opening a tag inside a fence, which defines nothing, then one outside it',
      ['A https://k.invalid/a\n\n```\n[^1]: <a href="x">\n```\n\n', '[^1]: real <a href="x">\n\nB https://k.invalid/b[^1]\n'],
    ],
    [
      'blocks closed with footnotes\' definitions, their addresses read from where later definitions leave a tag',
      ['[^1]: one https://k.invalid/1\n\nA https://k.invalid/a[^1]\n\n', '[^2]: <a href="x">\n\n', 'B https://k.invalid/b[^2]\n\n[^3]: </a>\n\n', 'C https://k.invalid/c[^3]\n'],
    ],
    [
      'a footnote whose text refers to one defined after it, in blocks read again from where a later definition leaves a tag',
      ['[^1]: one see[^2]\n\nA https://k.invalid/a[^1]\n\n', '[^2]: two\n\n', 'B[^2]\n\n', '[^3]: <a href="x">\n'],
    ],
    [
      'a raw link tag that a later reference definition puts in a link\'s text, before blocks with addresses',
      ['[<a href="x">][r] https://k.invalid/a\n\n', 'Then https://k.invalid/b\n\n', '[r]: https://k.invalid/r\n'],
    ],
    [
      'a raw link tag that an address read outside a tag takes out of a link\'s text, then a footnote opening one',
      ['A https://k.invalid/[<a href="x">](y) https://k.invalid/q\n\nB https://k.invalid/b\n\n', '[^1]: <a href="z">\n'],
    ],
  ])('draws %s as the whole text after each piece, and finishes as it', (_case, pieces) => {
    for (const piece of [undefined, 1]) {
      const draft = new_markdown_draft();
      let text = '';
      for (const next of pieces) {
        text += next;
        expect(render_markdown_parts(text, draft, piece).map(part_html).join(''), JSON.stringify(text)).toBe(render_markdown(text));
      }
      expect(finish(text, draft)).toBe(render_markdown(text));
    }
  });

  // Generated texts of blocks with bare addresses, raw link tags (some in a link's text, one a
  // reference definition makes a link), footnote references (some right after an address, which
  // takes them in outside a tag) and footnotes' definitions that open or close a tag (some in a list
  // item, a quote or a fence), in pieces of 1 to 40 characters. The first block's address is linked
  // or not as the definitions of the text so far leave a tag: in many texts that changes more than
  // once as they stream.
  it('draws texts whose footnotes open and close raw link tags as the whole text after each piece, and finishes as it', () => {
    const BITS = [' https://k.invalid/a', ' www.k.invalid', ' me@k.invalid', ' <a href="x">', ' </a>', ' [<a href="y">](z)', ' [<a href="y">][r]', ' [r]', ' *em*'];
    const wrong: string[] = [];
    let turned = 0;
    let footnoted = 0;
    for (let seed = 1; seed <= 150; seed++) {
      const r = random_from(seed * 104729);
      const pick = <T,>(items: readonly T[]) => items[Math.floor(r() * items.length)]!;
      let notes = 0;
      // A reference to a footnote defined before or after it, or never.
      const label = () => `[^${1 + Math.floor(r() * (notes + 2))}]`;
      const words = (refs = true) => Array.from({ length: 1 + Math.floor(r() * 4) }, () => (r() < 0.4 ? `${pick(BITS)}${refs && r() < 0.3 ? label() : ''}` : refs && r() < 0.2 ? ` see${label()}` : ' word')).join('');
      const note = () => `[^${++notes}]: Note${pick(['', ' <a href="n">', ' </a>'])}${words(false)}`;
      let text = 'Lead https://k.invalid/lead';
      for (let n = 4 + Math.floor(r() * 12); n > 0; n--) {
        const block = pick<() => string>([() => `Text${words()}`, () => `## Head${words()}`, note, note, note, () => `- item${words()}\n- ${note()}`, () => `> ${note()}`, () => `\`\`\`\n${note()}\n\`\`\``, () => '[r]: https://k.invalid/r']);
        text += pick(['\n\n', '\n\n', '\n']) + block();
      }
      text += '\n';
      const draft = new_markdown_draft();
      let linked: boolean | undefined;
      let turns = 0;
      for (let at = 0; at < text.length; ) {
        at = Math.min(text.length, at + 1 + Math.floor(r() * 40));
        const shown = text.slice(0, at);
        const whole = render_markdown(shown);
        if (render_markdown_parts(shown, draft).map(part_html).join('') !== whole) wrong.push(`seed ${seed}: ${JSON.stringify(shown)}`);
        const lead = whole.includes('href="https://k.invalid/lead"');
        if (linked !== undefined && lead !== linked) turns++;
        linked = lead;
      }
      if (finish(text, draft) !== render_markdown(text)) wrong.push(`seed ${seed}: finished`);
      if (turns > 1) turned++;
      if (render_markdown(text).includes('class="footnotes"')) footnoted++;
    }
    expect(wrong).toEqual([]);
    // Texts where the first address changed more than once, and that draw footnotes.
    expect(turned).toBeGreaterThan(60);
    expect(footnoted).toBeGreaterThan(60);
  });

  it('draws a table whose head, a tag\'s line, makes a table only after a paragraph as the whole text at every length', () => {
    const text = `Para\n<x-y>\n|---|\n${'| a row |\n'.repeat(40)}\nAfter.\n`;
    expect(dom(render_markdown(text)).querySelectorAll('tr').length).toBe(41);
    for (const piece of [1, 12]) {
      const draft = new_markdown_draft();
      for (let end = 7; end < text.length + 7; end += 7) {
        const shown = text.slice(0, end);
        expect(render_markdown_draft(shown, draft, piece), JSON.stringify(shown)).toBe(render_markdown(shown));
      }
      expect(finish(text, draft)).toBe(render_markdown(text));
    }
  });

  // Replies without blank lines (and a list with one, loose), grown 1 kB at a time: each piece
  // reads about what it adds, not the text before it (the lexer's work is counted).
  it.each<[string, (n: number) => string]>([
    ['headings, text and lists', (n) => `## Part ${n}\nText of part ${n},\non two lines.\n- a point\n- another\n1. a step\n2. a second\n`],
    ['one tight numbered list', (n) => `${n}. Step ${n}: run \`tool-${n}\` with **care**.\n`],
    ['one numbered list, loose by a blank line after its first item', (n) => `${n}. Step ${n}: run \`tool-${n}\` with **care**.\n${n === 1 ? '\n' : ''}`],
    ['one quote', (n) => `> Quoted line ${n}, with *marks* and \`code\`.\n`],
  ])('reads each piece of %s once, or about', (_case, lines) => {
    let text = '';
    for (let n = 1; text.length < 120 * 1024; n++) text += lines(n);
    const lex = vi.spyOn(Lexer.prototype, 'lex');
    try {
      const draft = new_markdown_draft();
      let most = 0;
      for (let end = 1024; end < text.length; end += 1024) {
        lex.mockClear();
        render_markdown_parts(text.slice(0, end), draft);
        most = Math.max(most, lex.mock.calls.reduce((sum, [source]) => sum + source.length, 0));
      }
      // Pieces of lines closed at 4 kB, 1 kB a step: the whole text read at each step would be 120 kB.
      expect(most).toBeLessThan(16 * 1024);
    } finally {
      lex.mockRestore();
    }
  });

  // Footnotes are defined where a model puts them, one a line at the reply's end after a list:
  // the blocks closed before them stay as they were drawn as the definitions come, and as the last
  // line comes (closed with the list, the definitions would make the draft read it all again).
  it('reads a reply whose footnotes are defined at its end without reading it again whole', () => {
    const words = 'Text of the part, on one line with *marks* and more words. '.repeat(5);
    let text = '';
    let n = 1;
    for (; text.length < 80 * 1024; n++) text += `## Part ${n} See the note[^${n}].\n\n${words}\n\n- a point\n- another\n\n`;
    text += `${Array.from({ length: n - 1 }, (_, i) => `[^${i + 1}]: Note ${i + 1}, with a *mark*.`).join('\n')}\n\nThe last words.\n`;
    const lex = vi.spyOn(Lexer.prototype, 'lex');
    try {
      const draft = new_markdown_draft();
      let most = 0;
      for (let end = 1024; end < text.length + 1024; end += 1024) {
        lex.mockClear();
        render_markdown_parts(text.slice(0, end), draft);
        most = Math.max(most, lex.mock.calls.reduce((sum, [source]) => sum + source.length, 0));
      }
      expect(finish(text, draft)).toBe(render_markdown(text));
      // Each step draws again the sections whose notes it defines, and reads the definitions so
      // far; the whole text read again would be all of it.
      expect(most).toBeLessThan(text.length / 3);
    } finally {
      lex.mockRestore();
    }
  });

  // Footnotes defined one a line at a reply's end whose text opens and closes a raw link tag by
  // turns, after sections with bare addresses: at each line the sections are read from another
  // link state, and their addresses linked or not. Each is read once from each state, not once a
  // line: after the first line, a line reads the definitions so far and the section that refers to
  // its note. So too where each section defines a note of its own.
  it.each<[string, (n: number) => string, (n: number) => string]>([
    ['sections referring to the notes', (n) => `## Part ${n}\n\nText with an address, https://kivo.invalid/${n}, and a note[^${n}].\n\n`, (n) => `[^${n}]`],
    ['sections defining notes of their own', (n) => `## Part ${n}\n\nText with an address, https://kivo.invalid/${n}, and a note[^${n}].\n\n[^${n}]: Its note.\n\n`, (n) => `[^end${n}]`],
  ])('reads a reply of %s whose footnotes open and close a raw link tag by turns without reading it again at each turn', (_case, section, label) => {
    let text = '';
    for (let n = 1; text.length < 40 * 1024; n++) text += section(n);
    const lex = vi.spyOn(Lexer.prototype, 'lex');
    try {
      const draft = new_markdown_draft();
      for (let end = 1024; end < text.length; end += 1024) render_markdown_parts(text.slice(0, end), draft);
      const read: number[] = [];
      for (let n = 1; n <= 60; n++) {
        text += `${label(n)}: Note ${n} ${n % 2 ? '<a href="x">' : '</a>'}\n`;
        lex.mockClear();
        const html = render_markdown_parts(text, draft).map(part_html).join('');
        read.push(lex.mock.calls.reduce((sum, [source]) => sum + source.length, 0));
        expect(html, `line ${n}`).toBe(render_markdown(text));
        expect(html.includes('href="https://kivo.invalid/1"'), `line ${n}`).toBe(n % 2 === 0);
      }
      expect(finish(text, draft)).toBe(render_markdown(text));
      expect(Math.max(...read.slice(1))).toBeLessThan(text.length / 8);
    } finally {
      lex.mockRestore();
    }
  });
});

describe('render_markdown_more, for a long finished text', () => {
  // Draws a text piece by piece as the message view does, and checks each step shows only
  // closed blocks of the text, in order, and the last the whole text.
  function draw_in_pieces(text: string, budget: number): MarkdownPart[][] {
    const draft = new_markdown_draft();
    const steps: MarkdownPart[][] = [];
    for (;;) {
      const { parts, done } = render_markdown_more(text, draft, budget);
      steps.push(parts);
      if (done) return steps;
      expect(steps.length).toBeLessThan(text.length);
    }
  }
  const html = (parts: MarkdownPart[]) => parts.map(part_html).join('');
  const pieces_of = (part: MarkdownPart) => (typeof part === 'string' ? [] : part.kind === 'table' ? part.bodies : part.chunks);
  // Whether a step keeps what the step before drew: the same parts, but for the last, which may
  // be a block in pieces that has more of them now.
  function keeps(before: MarkdownPart[], after: MarkdownPart[]): boolean {
    return before.every((part, i) => {
      const next = after[i];
      if (part === next || typeof part === 'string' || typeof next !== 'object' || i !== before.length - 1) return part === next;
      const b = next.kind === part.kind ? pieces_of(next) : [];
      return pieces_of(part).every((piece, j) => piece === b[j]);
    });
  }

  it.each<[string, string]>([
    ...GROWING.map((text, i): [string, string] => [`reply ${i}`, text]),
    ['many blocks', Array.from({ length: 40 }, (_, n) => `## Part ${n}\n\nText *${n}*.\n\n- a\n- b\n`).join('\n')],
    ['one long code block among paragraphs', `Intro\n\n\`\`\`\n${'line\n\n'.repeat(60)}\`\`\`\n\nAfter.\n`],
    ['a definition at the end', `${'Para [x].\n\n'.repeat(30)}[x]: https://kivo.invalid\n`],
    ['a long table between paragraphs', `Intro\n\n| a | b |\n|---|:-:|\n${'| x | *y* |\n'.repeat(80)}\nAfter.\n`],
    [
      'footnotes among many blocks',
      Array.from({ length: 300 }, (_, n) => `## Part ${n}\n\nText with a note[^${n % 7}] and [^missing].\n`).join('\n') +
        `\n${Array.from({ length: 7 }, (_, n) => `[^${n}]: Note *${n}*.`).join('\n')}\n\nAfter.\n`,
    ],
  ])('draws %s as the whole text would be drawn', (_case, text) => {
    for (const budget of [1, 7, 40]) {
      const steps = draw_in_pieces(text, budget);
      expect(html(steps.at(-1)!), `budget ${budget}`).toBe(render_markdown(text));
      for (let i = 1; i < steps.length - 1; i++) expect(keeps(steps[i - 1]!, steps[i]!), `step ${i}`).toBe(true);
    }
  });

  it('draws a text that replaced the one it was drawing as that text, from its start', () => {
    const first = Array.from({ length: 40 }, (_, n) => `Paragraph ${n} of the first text.\n`).join('\n');
    for (const second of [
      first.replace('Paragraph 1 ', 'Changed 1 '),
      `${first}\nMore[^a].\n\n[^a]: A note.\n`,
      first.slice(0, 300),
    ]) {
      const draft = new_markdown_draft();
      render_markdown_more(first, draft, 100);
      render_markdown_more(first, draft, 100);
      let step = render_markdown_more(second, draft, 100);
      while (!step.done) step = render_markdown_more(second, draft, 100);
      expect(html(step.parts)).toBe(render_markdown(second));
    }
  });

  it('reads a quote longer than the budget in pieces that double, so its steps stay few', () => {
    const text = `${'> words of one quote\n'.repeat(5000)}\nAfter.\n`;
    const steps = draw_in_pieces(text, 100);
    expect(steps.length).toBeLessThan(20);
    expect(html(steps.at(-1)!)).toBe(render_markdown(text));
  });

  it.each([
    ['code block', `\`\`\`\n${'code line\n'.repeat(5000)}\`\`\`\n\nAfter.\n`],
    ['table', `| a | b |\n|---|---|\n${'| c | d |\n'.repeat(5000)}\nAfter.\n`],
    ['paragraph', `${'Words of a paragraph with **bold** and `code`.\n'.repeat(2000)}\nAfter.\n`],
  ])('draws a %s longer than the budget a budget of lines at a time, from its first lines on', (_case, text) => {
    const steps = draw_in_pieces(text, 1000);
    expect(steps.length).toBeGreaterThan(30);
    expect(html(steps[0]!)).toMatch(/^<(pre|table|p)>/);
    expect(html(steps[0]!).length).toBeLessThan(4000);
    expect(html(steps.at(-1)!)).toBe(render_markdown(text));
  });

  it('shows a text nested too deep for the renderer as its text', () => {
    const text = 'Fine.\n\n'.repeat(50) + '>'.repeat(3000) + 'deep\n\nafter';
    expect(dom(html(draw_in_pieces(text, 20).at(-1)!)).textContent).toContain('deep');
  });
});

describe('a long table', () => {
  // Rows with marks and link targets, which do not show, and one long name after the rows that
  // set the columns.
  const row = (n: number) =>
    `| ${n} | **name** ${n === 150 ? 'longer than any name before it' : n} | [a link](https://kivo.invalid/${'x'.repeat(n % 50)}) | ${'word '.repeat(n % 13)}|\n`;
  const table = (rows: number) => `Intro.\n\n| # | Name | Link | Words |\n|--:|---|:-:|---|\n${Array.from({ length: rows }, (_, n) => row(n)).join('')}\nAfter.\n`;
  // Row numbers up to 99 (3 at least), "name 99", "a link", 12 words (40 at most).
  const COLUMNS = [3, 7, 6, 40];
  const table_of = (parts: MarkdownPart[]) => parts.find((part): part is TablePart => typeof part === 'object' && part.kind === 'table');
  const rows_in = (html: string) => html.split('</tr>\n').length - 1;

  // The table part of each drawing of a text: streamed a step at a time with pieces of some size,
  // or finished and drawn a budget at a time.
  function drawings(text: string, how: { step: number; piece?: number } | { budget: number }): { parts: MarkdownPart[]; table: TablePart | undefined }[] {
    const draft = new_markdown_draft();
    const drawn = [];
    if ('step' in how) {
      for (let end = how.step; end < text.length + how.step; end += how.step) {
        const parts = render_markdown_parts(text.slice(0, end), draft, how.piece);
        drawn.push({ parts, table: table_of(parts) });
      }
    } else {
      for (let done = false; !done; ) {
        const step = render_markdown_more(text, draft, how.budget);
        drawn.push({ parts: step.parts, table: table_of(step.parts) });
        done = step.done;
      }
    }
    return drawn;
  }

  it.each([
    ['streamed', { step: 97 }],
    ['streamed in small pieces', { step: 61, piece: 1 }],
    ['drawn in small budgets', { budget: 1000 }],
    ['drawn in the first budget of a long reply', { budget: 24 * 1024 }],
    ['drawn in one budget', { budget: 1024 * 1024 }],
  ])('%s, keeps one set of column widths from the moment it is long, in batches of a few rows', (_case, how) => {
    const text = table(400);
    const drawn = drawings(text, how);
    const last = drawn.at(-1)!;
    expect(last.parts.map(part_html).join('')).toBe(render_markdown(text));
    expect(last.table?.columns).toEqual(COLUMNS);
    // Columns, once set, never change: the table's layout changes at most once as it grows.
    const first = drawn.findIndex(({ table }) => table?.columns);
    for (const { table } of drawn.slice(first)) expect(table?.columns).toEqual(COLUMNS);
    // While streamed, a table has them exactly when it has more than 200 rows.
    if ('step' in how) for (const { table } of drawn) if (table) expect(table.columns !== undefined, String(rows_in(table.bodies.join('')))).toBe(rows_in(table.bodies.join('')) > 200);
    // Its rows after the 200th come in batches of at most 64.
    let rows = 0;
    for (const body of last.table!.bodies) {
      if (rows >= 200) expect(rows_in(body)).toBeLessThanOrEqual(64);
      rows += rows_in(body);
    }
    expect(rows).toBe(400);
  });

  it.each([
    [200, undefined],
    [201, COLUMNS],
  ])('with %i rows, has column widths: %j', (rows, columns) => {
    for (const how of [{ step: 211 }, { budget: 1000 }, { budget: 1024 * 1024 }]) {
      const last = drawings(table(rows), how).at(-1)!;
      expect(last.table?.columns, JSON.stringify(how)).toEqual(columns);
    }
  });
});
