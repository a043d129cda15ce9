import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fill_page, site_files } from './render';
import { PAGES_LAST_MODIFIED } from '../site/site_files';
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
    expect(html).toContain('family=Inter:wght@400;500;600;700&display=swap');
    // Inline styles would need nonces in the desktop; the pages must not have any.
    expect(html).not.toMatch(/<style[\s>]/);
    expect(html).not.toContain('<!--kivo-');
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

  it('lists the main page in the sitemap but not the 404 page', () => {
    const sitemap = files['sitemap.xml'];
    expect(sitemap).toContain(`<lastmod>${PAGES_LAST_MODIFIED}</lastmod>`);
    expect(sitemap).toMatch(/<loc>https?:\/\/[^<]+\/<\/loc>/);
    expect(sitemap).not.toContain('/404');
  });

  it('gives the full crawler file everything the short one has', () => {
    expect(files['llms-full.txt'].startsWith(files['llms.txt'])).toBe(true);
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
