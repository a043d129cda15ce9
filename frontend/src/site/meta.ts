import { SITE_URL } from '../env';

export interface PageMeta {
  path: string; // address on the public site, "/" for the main page
  title: string;
  description: string;
  robots: 'index, follow' | 'noindex, follow' | 'noindex';
}

const THEME_COLOUR = '#0a0a14';
const FONT_STYLES_ORIGIN = 'https://fonts.googleapis.com';
const FONT_FILES_ORIGIN = 'https://fonts.gstatic.com';
const INTER_STYLESHEET = `${FONT_STYLES_ORIGIN}/css2?family=Inter:wght@400;500;600;700&display=swap`;
const SHARE_IMAGE = '/og-image.png';

export function escape_html(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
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
    `<link rel="preconnect" href="${FONT_STYLES_ORIGIN}" />`,
    `<link rel="preconnect" href="${FONT_FILES_ORIGIN}" crossorigin="" />`,
    `<link rel="stylesheet" href="${INTER_STYLESHEET}" />`,
  ].join('\n    ');
}
