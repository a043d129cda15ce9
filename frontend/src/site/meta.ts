import { SITE_URL } from '../env';

export interface PageMeta {
  path: string; // address on the public site, "/" for the main page
  title: string;
  description: string;
  robots: 'index, follow' | 'noindex, follow' | 'noindex';
  structured_data?: readonly object[]; // schema.org records, one JSON-LD block each
}

// The languages the site has besides English; a page in one of them lives in its folder
// (`/sv/privacy`).
export const SITE_LANGUAGES = ['de', 'es', 'fr', 'ja', 'pt', 'sv'] as const;

export function page_language(path: string): string {
  const folder = path.split('/')[1] ?? '';
  return (SITE_LANGUAGES as readonly string[]).includes(folder) ? folder : 'en';
}

// The path of the English page a language copy belongs to (itself for an English page).
export function english_path(path: string): string {
  const language = page_language(path);
  return language === 'en' ? path : path.slice(language.length + 1) || '/';
}

const THEME_COLOUR = '#0a0a14';
const SHARE_IMAGE = '/og-image.png';

export function escape_html(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// JSON for a <script> block: no "<" can close the element, no "&" or ">" can be read as markup,
// and the two line separators that old script parsers take for line ends are escaped too.
export function json_for_script(value: unknown): string {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/>/g, '\\u003e')
    .replace(/&/g, '\\u0026')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

export function canonical_url(path: string): string {
  return SITE_URL + path;
}

// The head every page shares, followed by the page's own metadata.
export function render_head(meta: PageMeta): string {
  const e = escape_html;
  const url = canonical_url(meta.path);
  const image = SITE_URL + SHARE_IMAGE;
  return [
    '<meta name="viewport" content="width=device-width, initial-scale=1" />',
    `<meta name="theme-color" content="${THEME_COLOUR}" />`,
    `<title>${e(meta.title)}</title>`,
    `<meta name="description" content="${e(meta.description)}" />`,
    `<meta name="robots" content="${meta.robots}" />`,
    `<link rel="canonical" href="${e(url)}" />`,
    `<meta property="og:type" content="website" />`,
    `<meta property="og:site_name" content="Kivo" />`,
    `<meta property="og:title" content="${e(meta.title)}" />`,
    `<meta property="og:description" content="${e(meta.description)}" />`,
    `<meta property="og:url" content="${e(url)}" />`,
    `<meta property="og:image" content="${e(image)}" />`,
    '<meta name="twitter:card" content="summary_large_image" />',
    `<meta name="twitter:title" content="${e(meta.title)}" />`,
    `<meta name="twitter:description" content="${e(meta.description)}" />`,
    `<meta name="twitter:image" content="${e(image)}" />`,
    ...(meta.structured_data ?? []).map((record) => `<script type="application/ld+json">${json_for_script(record)}</script>`),
  ].join('\n    ');
}
