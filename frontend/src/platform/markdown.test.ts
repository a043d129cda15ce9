import { describe, expect, it } from 'vitest';
import { new_markdown_draft, render_markdown, render_markdown_draft } from './markdown';

const ALLOWED_ELEMENTS = new Set([
  'A', 'BLOCKQUOTE', 'BR', 'CODE', 'DEL', 'EM', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HR', 'IMG', 'INPUT',
  'LI', 'OL', 'P', 'PRE', 'SECTION', 'STRONG', 'SUP', 'TABLE', 'TBODY', 'TD', 'TH', 'THEAD', 'TR', 'UL',
]);

function dom(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

// Everything in rendered HTML that could run script, load a page or reach outside: unknown
// elements, event handlers, and addresses other than the allowed ones.
function faults(html: string): string[] {
  const found: string[] = [];
  for (const element of dom(html).querySelectorAll('*')) {
    if (!ALLOWED_ELEMENTS.has(element.tagName)) found.push(`element ${element.tagName}`);
    for (const attribute of element.attributes) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith('on') || name === 'style' || name === 'srcdoc' || name === 'formaction') found.push(`attribute ${name}`);
      if (name === 'href' && !/^(https?|mailto|tel):/i.test(attribute.value)) found.push(`href ${attribute.value}`);
      if (name === 'src' && !/^(https?:|data:image\/)/i.test(attribute.value)) found.push(`src ${attribute.value}`);
    }
    if (element.tagName === 'A' && element.hasAttribute('href')) {
      if (element.getAttribute('target') !== '_blank' || element.getAttribute('rel') !== 'noopener noreferrer') found.push('link without target and rel');
    }
  }
  return found;
}

describe('render_markdown keeps model output inert', () => {
  it.each([
    ['an image with an error handler', '<img src=x onerror="alert(1)">'],
    ['a script element', '<script>alert(document.cookie)</script>'],
    ['a javascript: link', '[x](javascript:alert(1))'],
    ['a javascript: link in other letter case', '[x](JaVaScRiPt:alert(1))'],
    ['an entity-encoded javascript: link', '[x](&#106;avascript:alert(1))'],
    ['a javascript: link with a tab inside', '[x](<java\tscript:alert(1)>)'],
    ['a javascript: reference link', '[x][evil]\n\n[evil]: javascript:alert(1)'],
    ['a javascript: autolink', '<javascript:alert(1)>'],
    ['a javascript: image', '![x](javascript:alert(1))'],
    ['a vbscript: link', '[x](vbscript:msgbox)'],
    ['a data: page link', '[x](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)'],
    ['a link to another host without a scheme', '[x](//evil.example/steal)'],
    ['a relative link', '[x](/?panel=settings)'],
    ['a raw link', '<a href="javascript:alert(1)">click</a>'],
    ['an SVG with a load handler', '<svg onload=alert(1)><circle r=4 /></svg>'],
    ['a frame', '<iframe src="https://evil.example"></iframe>'],
    ['a style element', '<style>body { display: none }</style>'],
    ['a form', '<form action="https://evil.example"><button formaction="javascript:alert(1)">Go</button></form>'],
    ['details with a toggle handler', '<details open ontoggle=alert(1)>x</details>'],
    ['a title that tries to leave its quotes', '[x](https://kivo.invalid "t\\" onmouseover=\\"alert(1)")'],
    ['a code fence whose language tries to leave its class', '```js" onclick="alert(1)\ncode\n```'],
    ['a meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
    ['an object', '<object data="https://evil.example/x.swf"></object>'],
    ['an HTML comment hiding markup', '<!-- <script>alert(1)</script> -->'],
  ])('%s', (_case, markdown) => {
    const html = render_markdown(markdown);
    expect(faults(html)).toEqual([]);
    expect(html).not.toMatch(/<(script|iframe|svg|style|form|object|meta|details)\b/i);
  });

  it('shows raw HTML as the text it is', () => {
    const box = dom(render_markdown('Look: <img src=x onerror=alert(1)> and <b>bold</b>'));
    expect(box.textContent?.trim()).toBe('Look: <img src=x onerror=alert(1)> and <b>bold</b>');
    expect(box.querySelector('img, b')).toBeNull();
  });
});

describe('render_markdown with the GitHub extensions', () => {
  it('renders tables with their alignment, strikethrough and task lists', () => {
    const box = dom(render_markdown('| Left | Right |\n|:--|--:|\n| a | 1 |\n\n~~old~~ new\n\n- [x] done\n- [ ] open'));
    expect([...box.querySelectorAll('th')].map((th) => [th.textContent, th.getAttribute('align')])).toEqual([
      ['Left', 'left'],
      ['Right', 'right'],
    ]);
    expect(box.querySelector('del')?.textContent).toBe('old');
    const boxes = [...box.querySelectorAll<HTMLInputElement>('li > input')];
    expect(boxes.map((b) => [b.type, b.checked, b.disabled])).toEqual([
      ['checkbox', true, true],
      ['checkbox', false, true],
    ]);
  });

  it('links bare addresses and opens every link in a new window without the opener', () => {
    const box = dom(render_markdown('See www.kivo.invalid, https://kivo.invalid/docs and [mail](mailto:hi@kivo.invalid) or [call](tel:+15550100).'));
    expect([...box.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.target, a.rel])).toEqual([
      ['http://www.kivo.invalid', '_blank', 'noopener noreferrer'],
      ['https://kivo.invalid/docs', '_blank', 'noopener noreferrer'],
      ['mailto:hi@kivo.invalid', '_blank', 'noopener noreferrer'],
      ['tel:+15550100', '_blank', 'noopener noreferrer'],
    ]);
  });

  it('numbers footnotes by their first reference and lists them at the end', () => {
    const box = dom(render_markdown('One[^b], two[^a], again[^b], none[^x].\n\n[^a]: Note *a*.\n[^b]: Note b\n  continued.\n[^unused]: Never referred to.'));
    expect([...box.querySelectorAll('sup.footnote-ref')].map((s) => s.textContent)).toEqual(['1', '2', '1']);
    expect(box.querySelector('p')?.textContent).toContain('none[^x].');
    expect([...box.querySelectorAll('section.footnotes li')].map((li) => li.innerHTML)).toEqual(['Note b continued.', 'Note <em>a</em>.']);
  });

  it('keeps footnotes of one reply out of the next', () => {
    render_markdown('A[^1]\n\n[^1]: First reply.');
    expect(render_markdown('B[^1]')).not.toContain('footnote');
  });

  it('makes fenced code a block with its language and leaves code spans inline', () => {
    const box = dom(render_markdown('```python\nprint("<b>")\n```\n\nUse `ls -la` here.'));
    const block = box.querySelector('pre > code');
    expect(block?.className).toBe('language-python');
    expect(block?.textContent).toBe('print("<b>")');
    expect(box.querySelector('p > code')?.textContent).toBe('ls -la');
  });
});

describe('render_markdown never throws', () => {
  it.each([
    ['quotes nested 2000 deep', '>'.repeat(2000) + 'deep', 'deep'],
    ['lists nested 3000 deep', '- '.repeat(3000) + 'deep', 'deep'],
    ['quotes nested 2000 deep around markup', '>'.repeat(2000) + '<img src=x onerror=alert(1)> deep', '<img src=x onerror=alert(1)> deep'],
  ])('shows %s as its escaped text', (_case, markdown, shown) => {
    const box = dom(render_markdown(markdown));
    expect(box.textContent).toContain(shown);
    expect(faults(box.innerHTML)).toEqual([]);
    expect(box.querySelector('img')).toBeNull();
  });
});

// Replies of every kind of block, with the blank lines where splitting them would go wrong.
const GROWING = [
  '# Title\n\nA paragraph with **bold**, `code` and a [link](https://kivo.invalid).\n\n- one\n- two\n\n- three, now a loose list\n\nAfter the list.\n',
  'Intro\n\n```python\ndef f():\n\n    return 1\n\n\n```\n\n    indented code\n\n    more of it\n\nText\n===\n\n> quote\nlazy line\n\n> second quote\n',
  'Before\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n1. first\n\n   still first\n2. second\n\n<!-- a comment\n\nstill the comment -->\n\n* [ ] task\n* [x] done\n\nend ~~gone~~\n',
  'Uses [the docs][d] early.\n\nMore text.\n\n[d]: https://kivo.invalid/docs\n\nAnd after.\n',
  'A note[^n] here.\n\nMore.\n\n[^n]: The note.\n',
  'Windows lines\r\n\r\n- a\r\n- b\r\n\r\nend\r\n',
  'Unclosed fence\n\n```\ncode\n\nstill code',
];

describe('render_markdown_draft, for a text that grows', () => {
  it.each(GROWING.map((text, i) => [i, text] as const))('draws reply %i at every length as the whole text would be drawn', (_i, text) => {
    for (const step of [1, 5, 23]) {
      const draft = new_markdown_draft();
      for (let end = step; end < text.length + step; end += step) {
        const shown = text.slice(0, Math.min(end, text.length));
        expect(render_markdown_draft(shown, draft), JSON.stringify(shown)).toBe(render_markdown(shown));
      }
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

  it('starts again when the text is replaced rather than grown', () => {
    const draft = new_markdown_draft();
    render_markdown_draft('First reply.\n\nIts second paragraph.', draft);
    expect(render_markdown_draft('Another reply.', draft)).toBe(render_markdown('Another reply.'));
  });

  it('never throws either', () => {
    const draft = new_markdown_draft();
    expect(dom(render_markdown_draft('Fine.\n\n' + '>'.repeat(2000) + 'deep', draft)).textContent).toContain('deep');
  });
});
