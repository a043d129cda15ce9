// Markdown from a model, as HTML that is safe to put into a page that can run native commands.
// GitHub's extensions (tables, strikethrough, autolinks, task lists, footnotes) are rendered;
// raw HTML in the text is shown as text, never as markup; and the result passes an allow-list
// sanitiser, so no element, attribute or address that could run script survives. Links may go
// only to http, https, mailto and tel addresses and open in a new window without the opener.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Marked, type RendererThis, type TokenizerThis, type Tokens } from 'marked';

const ALLOWED_TAGS = [
  'a', 'blockquote', 'br', 'code', 'del', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'img', 'input',
  'li', 'ol', 'p', 'pre', 'section', 'strong', 'sup', 'table', 'tbody', 'td', 'th', 'thead', 'tr', 'ul',
];
const ALLOWED_ATTR = ['href', 'title', 'alt', 'src', 'class', 'type', 'checked', 'disabled', 'align', 'start'];
// Addresses of links and images. The sanitiser's own address rule, which it also applies to
// every other attribute value, only keeps out schemes other than these; the hook below then
// requires one of them.
const ALLOWED_URI = /^(?:(?:https?|mailto|tel):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
const LINK_ADDRESS = /^(?:https?|mailto|tel):/i;
const IMAGE_ADDRESS = /^(?:https?:|data:image\/)/i;
// What browsers ignore inside an address (so "java\tscript:" is "javascript:").
const ADDRESS_WHITESPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
// The only classes the renderer writes: a code block's language and the footnote parts.
const ALLOWED_CLASS = /^(?:language-[\w+#.-]+|footnote-ref|footnotes)$/;

export function escape_html(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// ------------------------------------------------------------------ footnotes

// Footnotes of the text being rendered: definitions by label, and the labels in the order of
// their first reference, which gives their numbers. Only this module's renderer touches them:
// `parse` starts them afresh for each text, and a parse runs through without yielding.
interface Footnotes {
  defined: Set<string>;
  order: string[];
  rendered: Map<string, string>;
}
let footnotes: Footnotes = { defined: new Set(), order: [], rendered: new Map() };

const FOOTNOTE_DEFINITION = /^\[\^([^\]\s]+)\]:[ \t]*([^\n]*(?:\n(?: {2,}|\t)[^\n]*)*)(?:\n|$)/;
const FOOTNOTE_DEFINITION_LINE = /^\[\^[^\]\s]+\]:/m;
const FOOTNOTE_REFERENCE = /^\[\^([^\]\s]+)\]/;

const footnote_definition = {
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
    return {
      type: 'footnoteDefinition',
      raw: match[0],
      label: match[1]!,
      tokens: this.lexer.inlineTokens(match[2]!.replace(/\n\s+/g, ' ')),
    };
  },
  renderer(this: RendererThis, token: Tokens.Generic) {
    footnotes.rendered.set(token.label as string, this.parser.parseInline(token.tokens ?? []));
    return '';
  },
};

const footnote_reference = {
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
    if (!footnotes.order.includes(match[1]!)) footnotes.order.push(match[1]!);
    return { type: 'footnoteReference', raw: match[0], label: match[1]! };
  },
  renderer(token: Tokens.Generic) {
    return `<sup class="footnote-ref">${footnotes.order.indexOf(token.label as string) + 1}</sup>`;
  },
};

function footnote_section(): string {
  const items = footnotes.order.filter((label) => footnotes.rendered.has(label)).map((label) => `<li>${footnotes.rendered.get(label)}</li>`);
  return items.length ? `<section class="footnotes"><ol>${items.join('')}</ol></section>` : '';
}

// ------------------------------------------------------------------ renderer

const renderer = {
  // Raw HTML is text.
  html(token: Tokens.HTML | Tokens.Tag) {
    const text = escape_html(token.text);
    return 'block' in token && token.block ? `<p>${text}</p>` : text;
  },
  code(token: Tokens.Code) {
    const lang = /^[\w+#.-]+/.exec(token.lang ?? '')?.[0];
    const text = escape_html(token.text);
    return `<pre><code${lang ? ` class="language-${lang}"` : ''}>${text}</code></pre>\n`;
  },
};
const markdown = new Marked({ gfm: true, extensions: [footnote_definition, footnote_reference], renderer });
// Text without "[^" has no footnotes; it skips their tokenizers, which are tried at every block
// and every "[".
const markdown_plain = new Marked({ gfm: true, renderer });

let purifier: Purifier | null = null;

function sanitiser(): Purifier {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('uponSanitizeAttribute', (_node, data) => {
    const value = data.attrValue.replace(ADDRESS_WHITESPACE, '');
    if (data.attrName === 'class' && !ALLOWED_CLASS.test(data.attrValue)) data.keepAttr = false;
    if (data.attrName === 'href' && !LINK_ADDRESS.test(value)) data.keepAttr = false;
    if (data.attrName === 'src' && !IMAGE_ADDRESS.test(value)) data.keepAttr = false;
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName === 'A' && node.hasAttribute('href')) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
    // Only the renderer's task-list boxes, which cannot be changed.
    if (node.tagName === 'INPUT' && (node.getAttribute('type') !== 'checkbox' || !node.hasAttribute('disabled'))) node.remove();
  });
  purifier = instance;
  return instance;
}

function sanitise(html: string): string {
  return sanitiser().sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOWED_URI_REGEXP: ALLOWED_URI,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}

// What is shown of a text the renderer cannot handle (nesting deep enough to exhaust the stack,
// say): the text itself, escaped, with its line breaks.
export function plain_text_html(text: string): string {
  return `<p>${escape_html(text).replace(/\r?\n/g, '<br>')}</p>`;
}

function parse(text: string): string {
  if (!text.includes('[^')) return markdown_plain.parse(text, { async: false }) as string;
  footnotes = { defined: new Set(), order: [], rendered: new Map() };
  return (markdown.parse(text, { async: false }) as string) + footnote_section();
}

// Never throws: whatever cannot be rendered is shown as plain text.
export function render_markdown(text: string): string {
  try {
    return sanitise(parse(text));
  } catch {
    return plain_text_html(text);
  }
}

// ------------------------------------------------------------------ growing text

// A reply drawn while it streams. The blocks before the last blank line that separates two
// blocks are closed: text arriving later cannot change them, so their HTML is kept and only the
// blocks after it are parsed again. Definitions (of references or footnotes) can change blocks
// above them; a text with any is rendered whole each time.
export interface MarkdownDraft {
  closed: string; // the source of the closed blocks, a prefix of the text
  parts: string[]; // their HTML, sanitised, in the pieces it was closed in
}

export function new_markdown_draft(): MarkdownDraft {
  return { closed: '', parts: [] };
}

export function render_markdown_draft(text: string, draft: MarkdownDraft): string {
  return render_markdown_parts(text, draft).join('');
}

const ENDS_WITH_BLANK_LINE = /\n[ \t]*\n$/;

// The HTML of a growing text in pieces: those of the closed blocks, unchanged from one call to
// the next, then that of the open ones.
export function render_markdown_parts(text: string, draft: MarkdownDraft): string[] {
  if (!text.startsWith(draft.closed) || text.includes('[^')) {
    draft.closed = '';
    draft.parts = [];
    if (text.includes('[^')) return [render_markdown(text)];
  }
  const open = text.slice(draft.closed.length);
  try {
    const tokens = markdown_plain.lexer(open);
    if (Object.keys(tokens.links).length > 0) {
      draft.closed = '';
      draft.parts = [];
      return [render_markdown(text)];
    }
    // The last token that is not a blank line stays open; the closed ones end at a blank line.
    let last = tokens.length - 1;
    while (last >= 0 && tokens[last]!.type === 'space') last--;
    let cut = 0;
    let length = 0;
    for (let i = 0; i < last; i++) {
      const token = tokens[i]!;
      // The lexer reads "\r\n" as "\n": where its tokens no longer spell the text, nothing more
      // is closed.
      if (!open.startsWith(token.raw, length)) break;
      length += token.raw.length;
      if (token.type === 'space' || ENDS_WITH_BLANK_LINE.test(token.raw)) cut = i + 1;
    }
    if (cut > 0) {
      const closed = tokens.slice(0, cut).reduce((sum, token) => sum + token.raw.length, 0);
      draft.parts.push(sanitise(markdown_plain.parser(tokens.slice(0, cut)) as string));
      draft.closed += open.slice(0, closed);
    }
    return [...draft.parts, sanitise(markdown_plain.parser(tokens.slice(cut)) as string)];
  } catch {
    draft.closed = '';
    draft.parts = [];
    return [plain_text_html(text)];
  }
}
