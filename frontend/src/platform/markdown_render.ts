// The renderer: Markdown with GitHub's extensions as safe HTML, every element and attribute
// written by it (markdown_sanitise.ts), footnotes read where a text may define them.
import { Marked, type RendererThis, type Tokens } from 'marked';
import { footnote_definition, footnote_reference, footnote_section, may_define_footnotes, no_footnotes, use_footnotes } from './markdown_footnotes';
import { attribute_address, escape_html, IMAGE_ADDRESS, link_html, plain_text_html, sanitise_html } from './markdown_sanitise';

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
  // Text after a raw "<pre>" or "<script>" comes unescaped from the lexer, as it would go into
  // such an element; here that element is text, so its content is too.
  text(token: Tokens.Text | Tokens.Escape) {
    return 'escaped' in token && token.escaped && !('tokens' in token && token.tokens) ? escape_html(token.text) : false;
  },
  link(this: RendererThis, token: Tokens.Link) {
    return link_html(token.href, this.parser.parseInline(token.tokens), token.title);
  },
  image(this: RendererThis, token: Tokens.Image) {
    const alt = escape_html(token.tokens ? this.parser.parseInline(token.tokens, this.parser.textRenderer) : token.text);
    const address = attribute_address(token.href, IMAGE_ADDRESS);
    // One the page would not load is its alt text (else its address), linked to its address.
    if (address === null) return link_html(token.href, alt || escape_html(token.href), token.title);
    const title = token.title ? ` title="${escape_html(token.title)}"` : '';
    return `<img src="${address}" alt="${alt}"${title}>`;
  },
};
export const markdown = new Marked({ gfm: true, extensions: [footnote_definition, footnote_reference], renderer });
// For text that defines no footnotes.
const markdown_plain = new Marked({ gfm: true, renderer });

// The renderer a growing text is read with: `markdown` where it may define footnotes. Set for each
// call on a draft, which runs through without yielding.
export let active = markdown_plain;

export function read_footnotes(notes: boolean): void {
  active = notes ? markdown : markdown_plain;
}

function parse(text: string): string {
  if (!may_define_footnotes(text)) return markdown_plain.parse(text, { async: false }) as string;
  use_footnotes(no_footnotes());
  return (markdown.parse(text, { async: false }) as string) + footnote_section();
}

// A text with footnotes, in parts of about `size` characters of its source each, the footnote list
// the last: definitions can stand anywhere, so the text is read whole, but its parts are drawn and
// laid out apart. Their join is what `render_markdown` gives.
export function footnoted_parts(text: string, size: number): string[] {
  use_footnotes(no_footnotes());
  const tokens = markdown.lexer(text);
  const html: string[] = [];
  for (let from = 0; from < tokens.length; ) {
    let to = from;
    for (let length = 0; to < tokens.length && length < size; to++) length += tokens[to]!.raw.length;
    html.push(markdown.parser(tokens.slice(from, to)) as string);
    from = to;
  }
  html.push(footnote_section());
  return html.filter((part) => part !== '').map(sanitise_html);
}

// Never throws: whatever cannot be rendered is shown as plain text.
export function render_markdown(text: string): string {
  try {
    return sanitise_html(parse(text));
  } catch {
    return plain_text_html(text);
  }
}
