// Safe HTML. The renderer writes every element and attribute itself and escapes all text, so its
// output is safe by construction. A strict linear check confirms that, element by element, against
// an allow-list; HTML that fails it (which the renderer should never write) goes through a full
// sanitiser instead. Sanitising every reply through a parsed document cost more than parsing the
// Markdown itself.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';

const ALLOWED_TAGS = [
  'a', 'blockquote', 'br', 'code', 'del', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'img', 'input',
  'li', 'ol', 'p', 'pre', 'section', 'strong', 'sup', 'table', 'tbody', 'td', 'th', 'thead', 'tr', 'ul',
];
const ALLOWED_ATTR = ['href', 'title', 'alt', 'src', 'class', 'type', 'checked', 'disabled', 'align', 'start'];
// Addresses of links and images. The sanitiser's own address rule, which it also applies to
// every other attribute value, only keeps out schemes other than these; the hook below then
// requires one of them.
const ALLOWED_URI = /^(?:(?:https?|mailto|tel|blob):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
const LINK_ADDRESS = /^(?:https?|mailto|tel):/i;
// The page's own origin, where it is a web one: the Markdown worker has the page's.
function own_origin(): string | null {
  const origin = (globalThis as { location?: { origin?: unknown } }).location?.origin;
  return typeof origin === 'string' && /^https?:\/\/[^/]+$/.test(origin) ? origin : null;
}
const OWN_ORIGIN = own_origin();
export const IMAGE_ADDRESS = new RegExp(`^(?:data:image\\/|blob:${OWN_ORIGIN ? `|${OWN_ORIGIN.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/` : ''})`, 'i');
// What browsers ignore inside an address (so "java\tscript:" is "javascript:").
const ADDRESS_WHITESPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
// The only classes the renderer writes: a code block's language and the footnote parts.
const ALLOWED_CLASS = /^(?:language-[\w+#.-]+|footnote-ref|footnotes)$/;

export function escape_html(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// An address as the renderer writes it into an attribute, or null where it may not go. Encoding
// first turns whitespace and control characters into "%xx", so a scheme hidden by them (or by an
// entity) no longer reads as an allowed one and is refused.
export function attribute_address(href: string, allowed: RegExp): string | null {
  let encoded: string;
  try {
    encoded = encodeURI(href).replace(/%25/g, '%');
  } catch {
    return null;
  }
  return allowed.test(encoded) ? escape_html(encoded) : null;
}

// A link to `href` around `html`; one to an address that may not be linked is its text alone.
export function link_html(href: string, html: string, title: string | null | undefined): string {
  const address = attribute_address(href, LINK_ADDRESS);
  if (address === null) return `<a>${html}</a>`;
  return `<a href="${address}"${title ? ` title="${escape_html(title)}"` : ''} target="_blank" rel="noopener noreferrer">${html}</a>`;
}

let purifier: Purifier | null = null;

function sanitiser(): Purifier {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  // Images the page would not load, with their addresses: each becomes a link, as the renderer
  // writes it, once its attributes are checked.
  const blocked = new WeakMap<Node, string>();
  instance.addHook('uponSanitizeElement', (node) => {
    if (node.nodeName !== 'IMG') return;
    const src = ((node as Element).getAttribute('src') ?? '').replace(ADDRESS_WHITESPACE, '');
    if (!IMAGE_ADDRESS.test(src)) blocked.set(node, src);
  });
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
    const src = blocked.get(node);
    if (src !== undefined) {
      const link = node.ownerDocument.createElement('a');
      link.textContent = node.getAttribute('alt') || src;
      if (LINK_ADDRESS.test(src)) {
        link.setAttribute('href', src);
        if (node.hasAttribute('title')) link.setAttribute('title', node.getAttribute('title')!);
        link.setAttribute('target', '_blank');
        link.setAttribute('rel', 'noopener noreferrer');
      }
      node.replaceWith(link);
      return;
    }
    // Only the renderer's task-list boxes, which cannot be changed.
    if (node.tagName === 'INPUT' && (node.getAttribute('type') !== 'checkbox' || !node.hasAttribute('disabled'))) node.remove();
  });
  purifier = instance;
  return instance;
}

// The attributes the renderer writes, by element, each with the values it may have.
const ANY = /^/;
const KNOWN_ATTRIBUTES: Record<string, Record<string, RegExp>> = {
  a: { href: LINK_ADDRESS, title: ANY, target: /^_blank$/, rel: /^noopener noreferrer$/ },
  img: { src: IMAGE_ADDRESS, alt: ANY, title: ANY },
  input: { checked: /^$/, disabled: /^$/, type: /^checkbox$/ },
  code: { class: ALLOWED_CLASS },
  sup: { class: ALLOWED_CLASS },
  section: { class: ALLOWED_CLASS },
  th: { align: /^(?:left|center|right)$/ },
  td: { align: /^(?:left|center|right)$/ },
  ol: { start: /^\d{1,9}$/ },
};
const KNOWN_TAGS = new Set(ALLOWED_TAGS);
// One tag as the renderer writes it: a lower-case name, attributes with a double-quoted value
// each (values are escaped, so they hold no quote), single spaces.
const TAG = /<(\/?)([a-z][a-z0-9]*)((?: [a-z]+="[^"]*")*)>/y;
const ATTRIBUTE = / ([a-z]+)="([^"]*)"/g;

// Whether HTML is made only of allowed elements with allowed attributes and values, with every
// "<" in text escaped, so that the browser reads exactly the elements seen here. Anything else
// (other spellings of the same markup included) fails. Linear in the length of the HTML.
export function is_known_safe_html(html: string): boolean {
  for (let at = html.indexOf('<'); at !== -1; at = html.indexOf('<', at)) {
    TAG.lastIndex = at;
    const tag = TAG.exec(html);
    if (!tag || !KNOWN_TAGS.has(tag[2]!)) return false;
    at = TAG.lastIndex;
    if (!tag[3]) {
      if (tag[2] === 'input') return false;
      continue;
    }
    const known = KNOWN_ATTRIBUTES[tag[2]!];
    if (tag[1] || !known) return false;
    const seen = new Set<string>();
    for (const [, name, value] of tag[3].matchAll(ATTRIBUTE)) {
      const rule = Object.hasOwn(known, name!) ? known[name!] : undefined;
      if (!rule || seen.has(name!) || !rule.test(value!)) return false;
      seen.add(name!);
    }
    if (tag[2] === 'a' && seen.has('href') && !(seen.has('target') && seen.has('rel'))) return false;
    if (tag[2] === 'input' && !(seen.has('type') && seen.has('disabled'))) return false;
  }
  return true;
}

// Set where HTML failed the check with no page at hand for the sanitiser (in a worker): what was
// rendered then is incomplete, and the text must be rendered in the page instead.
let page_needed = false;

// Whether a rendering since the last call needed the page's sanitiser; clears the flag.
export function take_page_needed(): boolean {
  const needed = page_needed;
  page_needed = false;
  return needed;
}

// HTML made safe: as it is where the check above passes, else through the sanitiser.
export function sanitise_html(html: string): string {
  if (is_known_safe_html(html)) return html;
  if (typeof window === 'undefined') {
    page_needed = true;
    return '';
  }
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
