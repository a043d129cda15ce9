import { renderToString } from 'preact-render-to-string';
import { render_head } from '../site/meta';
import { site_page } from '../site/pages';
import { llms_full_txt, llms_txt, robots_txt, sitemap_xml } from '../site/site_files';
import { CANVAS_PAGE_HTML } from '../chat/canvas_page';

export const HEAD_MARK = '<!--kivo-head-->';
export const BODY_MARK = '<!--kivo-body-->';

// Fills a built page with the shared head and the page's static body. The opening <html> tag
// is written here so every page carries the same language and class.
export function fill_page(html: string, name: string): string {
  const page = site_page(name);
  const Body = page.body;
  if (!html.includes(HEAD_MARK) || !html.includes(BODY_MARK)) {
    throw new Error(`page ${name} lacks its head or body mark`);
  }
  return html
    .replace(/<html[^>]*>/, '<html lang="en" class="dark">')
    .replace(HEAD_MARK, render_head(page.meta))
    .replace(BODY_MARK, renderToString(<Body />));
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
