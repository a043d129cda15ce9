import { renderToString } from 'preact-render-to-string';
import { escape_html, page_language, render_head } from '../site/meta';
import { SITE_PAGES, site_page } from '../site/pages';
import { llms_full_txt, llms_txt, robots_txt, sitemap_xml } from '../site/site_files';
import { CANVAS_PAGE_HTML } from '../chat/canvas_page';

export const HEAD_MARK = '<!--kivo-head-->';
export const BODY_MARK = '<!--kivo-body-->';

// Fills a built page with the shared head and the page's static body. The opening <html> tag
// is written here so every page carries the same class and its own language; the page's name
// goes on its root element, where a shared entry's script finds it.
export function fill_page(html: string, name: string): string {
  const page = site_page(name);
  const Body = page.body;
  if (!html.includes(HEAD_MARK) || !html.includes(BODY_MARK)) {
    throw new Error(`page ${name} lacks its head or body mark`);
  }
  // Replaced through functions, so a "$" in the page's text is never read as a pattern.
  const head = render_head(page.meta);
  const body = renderToString(<Body />);
  return html
    .replace(/<html[^>]*>/, `<html lang="${page_language(page.meta.path)}" class="dark">`)
    .replace('<div id="app">', `<div id="app" data-page="${escape_html(name)}">`)
    .replace(HEAD_MARK, () => head)
    .replace(BODY_MARK, () => body);
}

// Every page the export writes: its file name below out/ without ".html", the HTML entry Vite
// built it from, and the module that entry loads for it (when it shares the entry).
export function site_pages(): Array<{ name: string; entry: string; module: string | null }> {
  return SITE_PAGES.map((page) => ({ name: page.name, entry: page.entry ?? page.name, module: page.module ?? null }));
}

export function site_files(): Record<string, string> {
  return {
    'robots.txt': robots_txt(),
    'sitemap.xml': sitemap_xml(),
    'llms.txt': llms_txt(),
    'llms-full.txt': llms_full_txt(),
    // The canvas frame's page, outside the site's shared head and script.
    'canvas.html': CANVAS_PAGE_HTML,
  };
}
