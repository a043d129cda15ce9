import { describe, expect, it } from 'vitest';
import { markdown_text } from '../test_support/markdown_texts';
import { new_markdown_draft, part_html, render_markdown, render_markdown_more, render_markdown_parts, type MarkdownPart } from './markdown';
import { apply_answer, pieces_of, type FromMarkdownWorker, type ToMarkdownWorker } from './markdown_answers';
import { markdown_jobs } from './markdown_worker';

type Answer = Extract<FromMarkdownWorker, { parts: unknown }>;

// A worker in this thread: what it is sent and what it answers are copied, as between threads.
function worker() {
  const answers: FromMarkdownWorker[] = [];
  let wake = () => {};
  const handle = markdown_jobs((message) => {
    answers.push(structuredClone(message));
    wake();
  });
  return {
    answers,
    send: (message: ToMarkdownWorker) => handle(structuredClone(message)),
    // Resolves once the job has answered for the last time.
    ended: (id: number) =>
      new Promise<void>((done) => {
        wake = () => answers.some((a) => a.id === id && ('failed' in a || ('done' in a && a.done))) && done();
        wake();
      }),
  };
}

const html = (parts: MarkdownPart[]) => parts.map(part_html).join('');
const weight = (parts: MarkdownPart[]) => parts.reduce((sum, part) => sum + (typeof part === 'string' ? part.length : pieces_of(part).join('').length), 0);

describe('the Markdown worker', () => {
  it.each<[string, string]>([
    ['an ordinary reply', Array.from({ length: 300 }, (_, n) => `## Part ${n}\n\nText *${n}* with a [link](https://kivo.invalid/${n}).\n\n- a\n- b\n`).join('\n')],
    ['one long code block', `Intro\n\n\`\`\`ts\n${'const a = "<b>";\n'.repeat(3000)}\`\`\`\n\nAfter.\n`],
    ['one long table', `| a | b |\n|---|--:|\n${'| x <i>y</i> | *z* |\n'.repeat(2000)}\nAfter.\n`],
    ['one long paragraph', 'Words with **bold** and `code` that go on.\n'.repeat(2000)],
    ['a reference definition at the end', `${'Para [x].\n\n'.repeat(300)}[x]: https://kivo.invalid\n`],
    ['a text that ends inside a fence', `Start\n\n${'Line.\n\n'.repeat(200)}\`\`\`\n${'code\n'.repeat(500)}`],
  ])('renders %s from where the page handed it over as the page would', async (_case, text) => {
    // The page draws the first piece, then hands the rest over with its draft.
    const draft = new_markdown_draft();
    const first = render_markdown_more(text, draft, 300);
    expect(first.done).toBe(false);
    const w = worker();
    w.send({ start: { id: 7, text, draft: { ...draft, whole: null }, budget: 500 } });
    await w.ended(7);

    let parts = first.parts;
    let sent = 0;
    for (const [i, answer] of (w.answers as Answer[]).entries()) {
      expect(answer.id).toBe(7);
      expect(answer.done).toBe(i === w.answers.length - 1);
      const before = parts;
      parts = apply_answer(parts, answer);
      // What was closed stays as the page has it.
      expect(parts.slice(0, answer.from)).toEqual(before.slice(0, answer.from));
      sent += weight(answer.parts);
    }
    expect(html(parts)).toBe(render_markdown(text));
    // A block that grows is sent by what it gained, not whole again with each answer.
    expect(sent).toBeLessThan(2 * weight(parts) + 1000);
  });

  it.each<[string, string, boolean]>([
    ['an ordinary reply', '', true],
    ['one that defines a reference', '\n\n[x]: https://kivo.invalid/x\n', false],
  ])('sends the last blocks of %s read from its start first where they read the same apart', async (_case, end, apart) => {
    const text = `${Array.from({ length: 2000 }, (_, n) => `## Part ${n}\n\nText *${n}* with [a link][x].\n`).join('\n')}${end}`;
    const w = worker();
    w.send({ start: { id: 3, text, draft: null, budget: 4096 } });
    await w.ended(3);
    const [first, ...rest] = w.answers;
    let tail: MarkdownPart[] = [];
    if (apart) {
      expect(first).toEqual({ id: 3, tail: expect.any(Array), at: expect.any(Number) });
      const { tail: parts, at } = first as Extract<FromMarkdownWorker, { tail: unknown }>;
      expect(text.length - at).toBeGreaterThanOrEqual(8 * 1024);
      expect(html(parts)).toBe(render_markdown(text.slice(at)));
      tail = parts;
    }
    const answers = (apart ? rest : w.answers) as Answer[];
    expect(answers.every((answer) => 'parts' in answer)).toBe(true);
    const head = answers.reduce<MarkdownPart[]>((parts, answer) => apply_answer(parts, answer), []);
    expect(html(head) + html(tail)).toBe(render_markdown(text));
  });

  it('sends the last blocks of every job before the rest of any', async () => {
    const text = (word: string) => Array.from({ length: 2000 }, (_, n) => `## ${word} ${n}\n\nText ${n}.\n`).join('\n');
    const w = worker();
    w.send({ start: { id: 1, text: text('One'), draft: null, budget: 4096 } });
    w.send({ start: { id: 2, text: text('Two'), draft: null, budget: 4096 } });
    await w.ended(2);
    const order = w.answers.map((a) => `${a.id} ${'tail' in a ? 'tail' : 'parts'}`);
    expect(order.slice(0, 3)).toEqual(['1 tail', '2 tail', '1 parts']);
    expect(order.lastIndexOf('1 parts')).toBeLessThan(order.indexOf('2 parts'));
  });

  it('runs jobs in the order they came, and drops one cancelled before it ends', async () => {
    const text = (word: string) => Array.from({ length: 200 }, (_, n) => `${word} ${n}\n`).join('\n');
    const w = worker();
    for (const [id, word] of [[1, 'One'], [2, 'Two'], [3, 'Three']] as const) {
      w.send({ start: { id, text: text(word), draft: new_markdown_draft(), budget: 200 } });
    }
    w.send({ cancel: 2 });
    await w.ended(3);
    const ids = w.answers.map((a) => a.id);
    expect(ids).not.toContain(2);
    expect(ids.lastIndexOf(1)).toBeLessThan(ids.indexOf(3));
    const last = w.answers.filter((a): a is Answer => a.id === 3 && 'parts' in a);
    expect(html(last.reduce<MarkdownPart[]>((parts, answer) => apply_answer(parts, answer), []))).toBe(render_markdown(text('Three')));
  });

  // Generated texts of lists and quotes holding fences, HTML blocks of every kind, setext
  // headings, tables, definitions and "\r\n" line ends, half of them with lines of U+00A0, U+2003,
  // U+3000 and U+FEFF, their last part of 128 B to 2 kB sent first where it reads the same apart.
  it('sends the parts of generated texts, their last blocks first where it can, that join to the whole text drawn at once', () => {
    const wrong: number[] = [];
    let tails = 0;
    for (let seed = 1; seed <= 400; seed++) {
      const text = markdown_text(seed, 1000 + (seed % 6) * 1000, { unicode_blanks: seed % 2 === 0 });
      const answers: FromMarkdownWorker[] = [];
      const turns: (() => void)[] = [];
      const handle = markdown_jobs((message) => answers.push(structuredClone(message)), (turn) => turns.push(turn), [128, 2048]);
      handle({ start: { id: 1, text, draft: null, budget: 300 } });
      while (turns.length > 0) turns.shift()!();
      let head: MarkdownPart[] = [];
      let tail: MarkdownPart[] = [];
      for (const answer of answers) {
        if ('tail' in answer) {
          tail = answer.tail;
          tails++;
        } else if ('parts' in answer) head = apply_answer(head, answer);
      }
      if (answers.some((answer) => 'failed' in answer) || html(head) + html(tail) !== render_markdown(text)) wrong.push(seed);
    }
    expect(wrong).toEqual([]);
    // Many of them are cut, so that the last blocks are sent first.
    expect(tails).toBeGreaterThan(50);
  });

  // The same texts streamed in pieces of up to 60 characters, then finished as the page finishes a
  // long one: a first piece of it drawn on the page, the rest in the worker from there.
  it('finishes streamed generated texts from their drafts as the whole texts draw', () => {
    const wrong: number[] = [];
    for (let seed = 1; seed <= 150; seed++) {
      const text = markdown_text(seed, 1000 + (seed % 6) * 1000, { unicode_blanks: seed % 2 === 0 });
      const draft = new_markdown_draft();
      for (let end = 1 + (seed % 60); end < text.length; end += 1 + ((end * 7) % 60)) render_markdown_parts(text.slice(0, end), draft);
      const first = render_markdown_more(text, draft, 100);
      let parts = first.parts;
      if (!first.done) {
        const answers: FromMarkdownWorker[] = [];
        const turns: (() => void)[] = [];
        const handle = markdown_jobs((message) => answers.push(structuredClone(message)), (turn) => turns.push(turn), [128, 2048]);
        handle({ start: { id: 1, text, draft: structuredClone({ ...draft, whole: null, seen: '', crlf: false }), budget: 300 } });
        while (turns.length > 0) turns.shift()!();
        for (const answer of answers) if ('parts' in answer) parts = apply_answer(parts, answer);
        if (answers.some((answer) => 'failed' in answer)) parts = [];
      }
      if (html(parts) !== render_markdown(text)) wrong.push(seed);
    }
    expect(wrong).toEqual([]);
  });
});

