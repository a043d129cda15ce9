import { describe, expect, it } from 'vitest';
import { render_markdown, tail_start } from './markdown';

describe('tail_start, where the last blocks of a long text read the same apart', () => {
  const FILLER = 'A paragraph with *marks* and a [link](https://kivo.invalid).\n\n'.repeat(20);
  const LAST = 'The last words, **marked**.\n';
  const cut = (text: string) => tail_start(text, 5, 10_000);
  const halves = (text: string, at: number) => render_markdown(text.slice(0, at)) + render_markdown(text.slice(at));

  it.each<[string, string, string]>([
    ['a heading after a list', '- a\n- b\n  - c\n\n', '## Last\n'],
    ['a paragraph after a loose list', '1. a\n\n2. b\n\n', LAST],
    ['a paragraph after a quote', '> quoted\n> more\n\n', LAST],
    ['a paragraph after a table', '| a | b |\n|---|--:|\n| 1 | 2 |\n\n', LAST],
    ['a paragraph after indented code', '    code\n\n    more\n\n', LAST],
    ['a paragraph after a fence with blank lines and "#" lines in it', '```sh\n# one\n\n# two\n\nword\n```\n\n', LAST],
    ['a paragraph after a fence closed by a longer one', '~~~~\n~~~\n\nin it\n~~~~~\n\n', LAST],
    ['a paragraph after one with "<" and "```" inside its lines', 'Compare a < b, or ``` in a line.\n\n', LAST],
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

  it.each<[string, string]>([
    ['a reference is defined', `${FILLER}${LAST}\n[link]: https://kivo.invalid/x\n`],
    ['a reference is defined in a list item', `${FILLER}- [link]: https://kivo.invalid/x\n\n${LAST}`],
    ['a reference is defined with its label over two lines', `${FILLER}[two\nlines]: https://kivo.invalid/x\n\n${LAST}`],
    ['a footnote is defined', `${FILLER}${LAST}[^1]\n\n[^1]: The note.\n`],
    ['an HTML block may run past blank lines', `<details>\n\n${FILLER}</details>\n\n${LAST}`],
    ['a fence stands in a quote', `${FILLER}> \`\`\`\n> code\n\n${LAST}`],
    ['a "```" has a "`" after it', `${FILLER}\`\`\` a\`b\n\n${LAST}`],
    ['lines end with "\\r\\n"', `${FILLER}${LAST}`.replace(/\n/g, '\r\n')],
    ['the text is shorter than the least tail', 'Short.'],
  ])('finds none where %s', (_case, text) => {
    expect(cut(text)).toBe(-1);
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
