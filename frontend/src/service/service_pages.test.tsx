import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { SITE_URL } from '../env';
import { fill_page } from '../prerender/render';
import { sitemap_xml } from '../site/site_files';
import { SERVICE_PAGES } from './service_pages';
import { StructuredData } from './service_ui';

const frontend = resolve(import.meta.dirname, '../..');

describe('service pages in the site table', () => {
  it('has an HTML entry in the build for every row', () => {
    const config = readFileSync(resolve(frontend, 'vite.config.ts'), 'utf8');
    const listed = config.match(/\/\/ The service pages[^\n]*\n\s*\.\.\.Object\.fromEntries\(\s*\[([^\]]*)\]/)?.[1] ?? '';
    const names = [...listed.matchAll(/'([^']+)'/g)].map((m) => m[1]);
    expect(names.sort()).toEqual(SERVICE_PAGES.map((p) => p.name).sort());
  });

  it.each(SERVICE_PAGES.map((p) => [p.name, p] as const))('%s is prerendered with its metadata and its own script', (name, page) => {
    const source = readFileSync(resolve(frontend, `${name}.html`), 'utf8');
    expect(source).toContain(`src="/src/service/entries/${name.replace('/', '_')}.tsx"`);
    const html = fill_page(source, name);
    expect(html).toContain(`<title>${page.meta.title}</title>`);
    expect(html).toContain(`<link rel="canonical" href="${SITE_URL}${page.meta.path}" />`);
    expect(html).not.toMatch(/<style[\s>]/);
    // The only inline scripts are data blocks for search engines.
    for (const script of html.matchAll(/<script([^>]*)>/g)) expect(script[1]).toMatch(/type="(module|application\/ld\+json)"/);
  });
});

describe('service pages in the sitemap', () => {
  const entry = (path: string) =>
    [...sitemap_xml().matchAll(/<url>([^]*?)<\/url>/g)].map((m) => m[1]!).find((body) => body.includes(`<loc>${SITE_URL}${path}</loc>`));

  it.each(['/marketplace', '/sv/marketplace', '/community', '/sv/community'])('lists %s with its English and Swedish versions', (path) => {
    const body = entry(path);
    const english = path.replace(/^\/sv/, '');
    expect(body).toContain(`hreflang="en" href="${SITE_URL}${english}"`);
    expect(body).toContain(`hreflang="sv" href="${SITE_URL}/sv${english}"`);
    expect(body).toContain(`hreflang="x-default" href="${SITE_URL}${english}"`);
  });

  it('lists the agent network pages on their own and leaves the signed-in pages out', () => {
    expect(entry('/kivonet')).not.toContain('hreflang');
    expect(entry('/kivonet/invite')).toBeDefined();
    for (const path of ['/chat', '/seller', '/sv/seller', '/admin']) expect(entry(path)).toBeUndefined();
  });
});

describe('data blocks', () => {
  it('keeps any service text inside the element and the JSON intact', () => {
    const data = { name: '</script><script>alert(1)</script>', other: '<!-- & \u2028' };
    const html = renderToString(<StructuredData data={data} />);
    const blocks = [...html.matchAll(/<script type="application\/ld\+json">([^]*?)<\/script>/g)].map((m) => m[1]!);
    expect(blocks).toHaveLength(1);
    expect(blocks[0]).not.toMatch(/[<>&\u2028]/);
    expect(JSON.parse(blocks[0]!)).toEqual(data);
  });
});
