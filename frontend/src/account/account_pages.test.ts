import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fill_page, site_files } from '../prerender/render';

const entry = (file: string) => readFileSync(resolve(import.meta.dirname, '../..', file), 'utf8');

describe('account pages', () => {
  it.each([
    { name: 'login', file: 'login.html', title: 'Sign in — Kivo', robots: 'noindex, follow' },
    { name: 'reset-password', file: 'reset-password.html', title: 'Reset your password — Kivo', robots: 'noindex' },
  ])('$name stays out of search engines and shows a spinner until its script runs', ({ name, file, title, robots }) => {
    const html = fill_page(entry(file), name);
    expect(html).toContain(`<title>${title}</title>`);
    expect(html).toContain(`<meta name="robots" content="${robots}" />`);
    expect(html).toContain('role="progressbar"');
    expect(site_files()['sitemap.xml']).not.toContain(`/${name}<`);
  });

  it('keeps the reset token out of every Referer header, before any request the head makes', () => {
    const html = fill_page(entry('reset-password.html'), 'reset-password');
    const policy = html.indexOf('<meta name="referrer" content="no-referrer" />');
    expect(policy).toBeGreaterThan(0);
    expect(policy).toBeLessThan(html.indexOf('<link'));
  });
});
