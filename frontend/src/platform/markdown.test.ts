import { describe, expect, it } from 'vitest';
import { render_markdown } from './markdown';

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
