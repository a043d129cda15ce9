import { describe, expect, it } from 'vitest';
import { dom, faults } from '../test_support/html_faults';
import { is_known_safe_html, may_define_footnotes, render_markdown, sanitise_html } from './markdown';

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
    ['a tag left open after a raw pre', 'a <pre> <img src=x onerror=alert(1)// b'],
    ['a tag left open after a raw script', 'x <script> a < b <img src=x onerror=alert(1) </script>'],
    ['a block of raw pre with a tag left open', '<pre>\n\n<img src=x onerror=alert(1)//'],
    ['MathML hiding a style element', '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>'],
    ['SVG inside a foreign object', '<svg><foreignObject><iframe srcdoc="<script>alert(1)</script>"></iframe></foreignObject></svg>'],
    ['an image whose text tries to leave its alt', '![x" onerror="alert(1)](https://kivo.invalid/x.png)'],
    ['an image whose address tries to leave its src', '![x](<https://kivo.invalid/x.png" onerror="alert(1)>)'],
    ['an entity-encoded javascript: image', '![x](&#106;avascript:alert(1))'],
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

// HTML that is not exactly what the renderer writes: each must fail the check, and what the
// sanitiser makes of it must still be inert.
describe('sanitise_html', () => {
  it.each([
    ['an event handler', '<p onclick="alert(1)">x</p>'],
    ['an element off the list', '<svg><script>alert(1)</script></svg>'],
    ['an unquoted attribute', '<img src=x onerror=alert(1)>'],
    ['a single-quoted attribute', "<a href='javascript:alert(1)' target=\"_blank\" rel=\"noopener noreferrer\">x</a>"],
    ['a javascript: link', '<a href="javascript:alert(1)" target="_blank" rel="noopener noreferrer">x</a>'],
    ['an entity-encoded scheme', '<a href="java&#115;cript:alert(1)" target="_blank" rel="noopener noreferrer">x</a>'],
    ['a second href', '<a href="https://kivo.invalid" href="javascript:alert(1)" target="_blank" rel="noopener noreferrer">x</a>'],
    ['a link without target and rel', '<a href="https://kivo.invalid">x</a>'],
    ['a data: page as an image', '<img src="data:text/html,<script>alert(1)</script>" alt="">'],
    ['a text box', '<input type="text" disabled="">'],
    ['a box that can be changed', '<input type="checkbox">'],
    ['an upper-case element', '<IMG SRC="x" ONERROR="alert(1)">'],
    ['a slash between attributes', '<img/src="x"/onerror="alert(1)">'],
    ['a line break before an attribute', '<p\nonclick="alert(1)">x</p>'],
    ['a comment', '<!-- x --><p>y</p>'],
    ['an attribute on a closing tag', '<p>x</p onclick="alert(1)">'],
    ['a class of its own', '<code class="x-evil">x</code>'],
    ['a bare "<" before a name', '<p>a <b</p>'],
    ['an image on another host', '<img src="https://kivo.invalid/x.png" alt="x" onerror="alert(1)">'],
  ])('sanitises %s', (_case, html) => {
    expect(is_known_safe_html(html)).toBe(false);
    expect(faults(sanitise_html(html))).toEqual([]);
    expect(sanitise_html(html)).not.toMatch(/<(script|svg|iframe)\b|onerror|onclick|javascript:/i);
  });

  it('draws an image the page would not load as its alt text linked to its address, and keeps those it would', () => {
    const html = sanitise_html(
      `<p><img src="https://kivo.invalid/a.png" alt="A" title="T"><img src="ftp://kivo.invalid/b.png" alt="B"><img src="/c.png"><i>!</i>` +
        `<img src="data:image/png;base64,AA" alt="D"><img src="blob:${location.origin}/1" alt="E"><img src="${location.origin}/f.png" alt="F"></p>`,
    );
    expect(html).toBe(
      '<p><a href="https://kivo.invalid/a.png" title="T" target="_blank" rel="noopener noreferrer">A</a><a>B</a><a>/c.png</a>!' +
        `<img src="data:image/png;base64,AA" alt="D"><img src="blob:${location.origin}/1" alt="E"><img src="${location.origin}/f.png" alt="F"></p>`,
    );
  });

  it('passes what the renderer writes as it is, every kind of block included', () => {
    const reply = [
      '# Title', '', 'Text with **bold**, _em_, ~~del~~, `code <b>`, a [link](https://kivo.invalid/?a=1&b=2 "it\'s") and www.kivo.invalid.',
      'A line break  ', 'here, <b>raw</b> &copy; &#60;x&#62; and ![pic](https://kivo.invalid/p.png "t") ![bad](javascript:x) [bad](javascript:x).',
      '', '3. three', '4. four', '', '- [x] done', '- [ ] open', '', '| L | C | R |', '|:--|:-:|--:|', '| 1 | 2 | 3 |', '',
      '```js', 'let a = "<x>";', '```', '', '> quote', '', '---', '', 'Note[^n].', '', '[^n]: The *note*.',
    ].join('\n');
    const html = render_markdown(reply);
    expect(is_known_safe_html(html)).toBe(true);
    expect(sanitise_html(html)).toBe(html);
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

  it.each([
    ['a definition', 'x[^a]\n\n[^a]: note', true],
    ['a definition in a quote', '> x[^a]\n>\n> [^a]: note', true],
    ['a definition in a list', '- x[^a]\n\n- [^a]: note', true],
    ['a label holding "["', 'x[^a[b]\n\n[^a[b]: note', true],
    ['a regular expression in prose', 'Match it with /[^a-z]+/, /[^\\s]+/ or [^ab]x]: none of them defines a note.', false],
    ['an empty label', '[^]: nothing', false],
    ['a label with a space', '[^a b]: nothing', false],
    ['many "[^" and "]:" without a label between', `${'[^'.repeat(100000)} ]: ${']:'.repeat(100000)}`, false],
  ])('tells whether a text may define footnotes: %s', (_case, text, defines) => {
    expect(may_define_footnotes(text)).toBe(defines);
  });

  it('keeps a "[^" that defines nothing as text, and footnotes defined in quotes and lists', () => {
    expect(render_markdown('Use [^a-z] or [^ab], [^ab] here.')).toBe('<p>Use [^a-z] or [^ab], [^ab] here.</p>\n');
    for (const text of ['> x[^a]\n>\n> [^a]: note', '- x[^a]\n\n- [^a]: note']) {
      const box = dom(render_markdown(text));
      expect(box.querySelector('sup.footnote-ref')?.textContent).toBe('1');
      expect(box.querySelector('section.footnotes li')?.textContent).toBe('note');
    }
  });

  it.each([
    ['an image on another host', '![A *pic*](https://kivo.invalid/p.png "T")', '<a href="https://kivo.invalid/p.png" title="T" target="_blank" rel="noopener noreferrer">A pic</a>'],
    ['one without alt text', '![](http://kivo.invalid/p.png)', '<a href="http://kivo.invalid/p.png" target="_blank" rel="noopener noreferrer">http://kivo.invalid/p.png</a>'],
    ['one at an address that may not be linked', '![x](javascript:alert(1))', '<a>x</a>'],
    ['a relative one', '![x](/icons/a.png)', '<a>x</a>'],
    ['a data image', '![x](data:image/png;base64,AAAA)', '<img src="data:image/png;base64,AAAA" alt="x">'],
    ['a blob image', '![x](blob:https://kivo.invalid/1-2)', '<img src="blob:https://kivo.invalid/1-2" alt="x">'],
    ['one of the page\'s own origin', `![x](${location.origin}/a.png "T")`, `<img src="${location.origin}/a.png" alt="x" title="T">`],
  ])('draws only images the page may load; others as their alt text linked to their address: %s', (_case, text, html) => {
    expect(render_markdown(text)).toBe(`<p>${html}</p>\n`);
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
