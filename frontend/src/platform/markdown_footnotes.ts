// Footnotes: the extension that reads their definitions and references, and the list drawn
// at the end of a text.
import type { RendererThis, Tokens, TokenizerThis } from 'marked';

// Footnotes of the text being rendered: definitions by label, and the labels in the order of
// their first reference, which gives their numbers. Only the renderer touches them:
// `parse` starts them afresh for each text, and a parse runs through without yielding.
// `in_link`: whether the text of the definitions read so far leaves a raw link tag open, inside
// which no bare address is linked; each definition's text is read as the definition is, before the
// inline text of any other block (see `read_with`).
export interface Footnotes {
  defined: Set<string>;
  order: Map<string, number>; // label -> number
  rendered: Map<string, string>;
  in_link: boolean;
}
export const no_footnotes = (): Footnotes => ({ defined: new Set(), order: new Map(), rendered: new Map(), in_link: false });
export let footnotes: Footnotes = no_footnotes();
// Where the inline text of the other blocks, read after all blocks, starts inside a raw link tag:
// null where the last definition leaves one, as in a whole text; set for a draft reading the text
// after closed blocks whose inline text holds a raw link tag of its own.
let others_in_link: boolean | null = null;

// Those a parse is about to read and write, and where its other inline text starts.
export function use_footnotes(notes: Footnotes, in_link: boolean | null = null): void {
  footnotes = notes;
  others_in_link = in_link;
}

const FOOTNOTE_DEFINITION = /^\[\^([^\]\s]+)\]:[ \t]*([^\n]*(?:\n(?: {2,}|\t)[^\n]*)*)(?:\n|$)/;
const FOOTNOTE_DEFINITION_LINE = /^\[\^[^\]\s]+\]:/m;
const FOOTNOTE_REFERENCE = /^\[\^([^\]\s]+)\]/;

// Whether a text may define a footnote: somewhere in it "[^", a label (no "]" or white space) and
// "]:". One without cannot have footnotes at all (a reference without a definition is plain
// text), so it skips their tokenizers, which are tried at every block and every "[", and is
// rendered in pieces like any other. Read back from each "]:" to the "]" or white space before
// it, so that no character is read twice: a text of many "[^" costs no more than its length.
// `from`: where a "]:" is first looked for (the text before it holds none that counts).
export function may_define_footnotes(text: string, from = 0): boolean {
  for (let end = text.indexOf(']:', Math.max(from, 0)); end !== -1; end = text.indexOf(']:', end + 2)) {
    for (let at = end - 1; at > 0; at--) {
      const code = text.charCodeAt(at);
      // "]" (93), or white space: none among the printable ASCII characters.
      if (code === 93 || ((code <= 32 || code >= 127) && /\s/.test(text[at]!))) break;
      if (code === 94 && text.charCodeAt(at - 1) === 91 && at + 1 < end) return true;
    }
  }
  return false;
}

export const footnote_definition = {
  name: 'footnoteDefinition',
  level: 'block' as const,
  // Where a definition could cut the paragraph that starts `src`: only up to the paragraph's end
  // (a blank line), so that finding it costs no more than the paragraph itself.
  start: (src: string) => {
    const blank = /\n[ \t]*\n/.exec(src);
    return FOOTNOTE_DEFINITION_LINE.exec(blank ? src.slice(0, blank.index) : src)?.index;
  },
  tokenizer(this: TokenizerThis, src: string) {
    const match = FOOTNOTE_DEFINITION.exec(src);
    if (!match) return undefined;
    footnotes.defined.add(match[1]!);
    // Between blocks, the lexer's link state is the one the other blocks' inline text is read from
    // once all blocks are read.
    const { state } = this.lexer;
    state.inLink = footnotes.in_link;
    const tokens = this.lexer.inlineTokens(match[2]!.replace(/\n\s+/g, ' '));
    footnotes.in_link = state.inLink;
    state.inLink = others_in_link ?? footnotes.in_link;
    return { type: 'footnoteDefinition', raw: match[0], label: match[1]!, tokens };
  },
  renderer(this: RendererThis, token: Tokens.Generic) {
    footnotes.rendered.set(token.label as string, this.parser.parseInline(token.tokens ?? []));
    return '';
  },
};

export const footnote_reference = {
  name: 'footnoteReference',
  level: 'inline' as const,
  // No start: inline text already ends before every "[", where this tokenizer is tried first.
  // Searching the rest of the paragraph for "[^" at every piece of it made a text of many "["
  // take time in the square of its length.
  tokenizer(src: string) {
    const match = FOOTNOTE_REFERENCE.exec(src);
    // Inline text is read after every block, so all definitions are known here; a reference
    // without one stays plain text, as on GitHub.
    if (!match || !footnotes.defined.has(match[1]!)) return undefined;
    if (!footnotes.order.has(match[1]!)) footnotes.order.set(match[1]!, footnotes.order.size + 1);
    return { type: 'footnoteReference', raw: match[0], label: match[1]! };
  },
  renderer(token: Tokens.Generic) {
    return `<sup class="footnote-ref">${footnotes.order.get(token.label as string)}</sup>`;
  },
};

export function footnote_section(): string {
  const items = [...footnotes.order.keys()].filter((label) => footnotes.rendered.has(label)).map((label) => `<li>${footnotes.rendered.get(label)}</li>`);
  return items.length ? `<section class="footnotes"><ol>${items.join('')}</ol></section>` : '';
}
