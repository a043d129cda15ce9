import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fill_page, site_files, site_pages } from './render';
import { PAGES_LAST_MODIFIED } from '../site/site_files';
import { json_for_script, page_language, render_head } from '../site/meta';
import { SITE_PAGES } from '../site/pages';
import { address_base } from '../env';

const source = (file: string) => readFileSync(resolve(import.meta.dirname, '../..', file), 'utf8');

describe('fill_page', () => {
  const cases = [
    { name: 'index', file: 'index.html', robots: 'index, follow', title: 'Kivo — Your own AI', body: 'class="splash-word">kivo<' },
    { name: '404', file: '404.html', robots: 'noindex', title: '404: This page could not be found.', body: 'This page could not be found.' },
  ];
  it.each(cases)('$name carries the shared frame and its own metadata', ({ name, file, robots, title, body }) => {
    const html = fill_page(source(file), name);
    expect(html).toContain('<html lang="en" class="dark">');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1" />');
    expect(html).toContain('<meta name="theme-color" content="#0a0a14" />');
    expect(html).toContain(`<meta name="robots" content="${robots}" />`);
    expect(html).toContain(`<title>${title}</title>`);
    expect(html).toContain(body);
    // The faces come with the page's own style sheets; the head asks no font service.
    expect(html).not.toMatch(/fonts\.googleapis|fonts\.gstatic|fontshare/);
    // Inline styles would need nonces in the desktop; the pages must not have any.
    expect(html).not.toMatch(/<style[\s>]/);
    expect(html).not.toContain('<!--kivo-');
  });

  it('writes the page language on <html> and the page name on the root element', () => {
    const template = source('marketing.html');
    expect(fill_page(template, 'privacy')).toContain('<html lang="en" class="dark">');
    expect(fill_page(template, 'privacy')).toContain('<div id="app" data-page="privacy">');
    expect(page_language('/sv/privacy')).toBe('sv');
    expect(page_language('/svelte')).toBe('en');
    expect(page_language('/')).toBe('en');
  });

  it('refuses a page without its marks rather than shipping it empty', () => {
    expect(() => fill_page('<html><head></head><body></body></html>', 'index')).toThrow(/lacks its head or body mark/);
  });
});

describe('site files', () => {
  const files = site_files();

  it('keeps crawlers out of the service paths and points at the sitemap', () => {
    const robots = files['robots.txt'];
    for (const path of ['/admin', '/api/', '/chat', '/login', '/messaging', '/reset-password', '/seller']) {
      expect(robots).toContain(`Disallow: ${path}\n`);
    }
    expect(robots).toContain('Allow: /llms.txt');
    expect(robots).toMatch(/Sitemap: https?:\/\/\S+\/sitemap\.xml/);
  });

  it('lists every listed page in the sitemap, the main page among them, but not the 404 page nor what crawlers are kept from', () => {
    const sitemap = files['sitemap.xml'];
    expect(sitemap).toContain(`<lastmod>${PAGES_LAST_MODIFIED}</lastmod>`);
    const locs = [...sitemap.matchAll(/<loc>https?:\/\/[^/<]+([^<]*)<\/loc>/g)].map((m) => m[1] || '/');
    const disallowed = [...files['robots.txt'].matchAll(/^Disallow: (.+)$/gm)].map((m) => m[1]!);
    const crawlable = (path: string) => !disallowed.some((rule) => path.startsWith(rule));
    expect(locs).toHaveLength(66);
    expect(locs.sort()).toEqual(SITE_PAGES.filter((p) => p.listed && crawlable(p.meta.path)).map((p) => p.meta.path).sort());
    expect(locs).not.toContain('/messaging');
    expect(locs).toContain('/');
    expect(sitemap).not.toContain('/404');
  });

  it('gives the full crawler file everything the short one has', () => {
    expect(files['llms-full.txt'].startsWith(files['llms.txt'])).toBe(true);
  });
});

describe('structured data', () => {
  const hostile = 'Ends here</script><script>alert(1)</script> & <!-- \u2028\u2029 "quoted"';

  it('cannot close its script element or hide markup, and parses back to the same value', () => {
    const text = json_for_script({ name: hostile, list: [hostile] });
    expect(text).not.toMatch(/[<>&\u2028\u2029]/);
    expect(JSON.parse(text)).toEqual({ name: hostile, list: [hostile] });
  });

  it('goes into the head as JSON-LD blocks, one per record', () => {
    const head = render_head({ path: '/x', title: 't', description: 'd', robots: 'index, follow', structured_data: [{ a: hostile }, { b: 1 }] });
    const blocks = [...head.matchAll(/<script type="application\/ld\+json">([^]*?)<\/script>/g)].map((m) => JSON.parse(m[1]!));
    expect(blocks).toEqual([{ a: hostile }, { b: 1 }]);
  });
});

describe('the page list the export writes', () => {
  it('names every page once, with the entry each is built from', () => {
    const pages = site_pages();
    expect(new Set(pages.map((p) => p.name)).size).toBe(pages.length);
    expect(pages.find((p) => p.name === 'index')).toEqual({ name: 'index', entry: 'index', module: null });
    expect(pages.find((p) => p.name === 'privacy')).toEqual({ name: 'privacy', entry: 'marketing', module: 'src/marketing/pages/privacy.tsx' });
  });
});

describe('build reproducibility', () => {
  afterEach(() => vi.useRealTimers());

  it('writes the same site files on any day', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2027-03-04T05:06:07Z'));
    const one = site_files();
    vi.setSystemTime(new Date('2031-11-12T13:14:15Z'));
    expect(site_files()).toEqual(one);
  });
});

describe('address settings', () => {
  it.each([
    ['https://api.example.com', 'https://api.example.com'],
    ['https://api.example.com/', 'https://api.example.com'],
    ['https://example.com/kivo//', 'https://example.com/kivo'],
  ])('%s is read as %s', (setting, base) => {
    expect(address_base(setting) + '/api/auth/me').toBe(`${base}/api/auth/me`);
  });
});
