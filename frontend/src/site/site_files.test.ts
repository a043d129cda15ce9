import { describe, expect, it } from 'vitest';
import { robots_txt, sitemap_xml } from './site_files';

describe('sitemap', () => {
  it('lists 66 addresses, none that the robots file keeps crawlers out of', () => {
    const locs = [...sitemap_xml().matchAll(/<loc>https?:\/\/[^/<]+([^<]*)<\/loc>/g)].map((m) => m[1] || '/');
    const disallowed = [...robots_txt().matchAll(/^Disallow: (.+)$/gm)].map((m) => m[1]!);
    expect(locs).toHaveLength(66);
    for (const path of locs) expect(disallowed.filter((rule) => path.startsWith(rule)), path).toEqual([]);
  });
});
