import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { SITE_URL } from '../env';
import { fill_page, site_files } from '../prerender/render';
import { DATING_PAGES } from './site_pages';

const html_of = (name: string) => readFileSync(resolve(import.meta.dirname, '../..', `${name}.html`), 'utf8');

describe('dating pages', () => {
  it.each([
    { name: 'dating', title: 'Kivo Dating — Your AI goes on dates for you', text: 'Privacy-First Matching' },
    { name: 'de/dating', title: 'Kivo Dating — Deine KI geht für dich auf Dates', text: 'Deine KI geht für dich auf Dates.' },
    { name: 'es/dating', title: 'Kivo Dating — Tu IA tiene citas por ti', text: 'Tu IA tiene citas por ti.' },
    { name: 'fr/dating', title: 'Kivo Dating — Votre IA part en rendez-vous pour vous', text: 'Votre IA part en rendez-vous pour vous.' },
    { name: 'ja/dating', title: 'Kivo Dating — あなたのAIがあなたの代わりにデートします', text: 'AI同士のデートのしくみ' },
    { name: 'pt/dating', title: 'Kivo Dating — A sua IA vai a encontros por si', text: 'A sua IA vai a encontros por si.' },
    { name: 'sv/dating', title: 'Kivo Dating — Din AI går på dejter åt dig', text: 'Din AI går på dejter åt dig.' },
  ])('$name is prerendered with its head and its content', ({ name, title, text }) => {
    const html = fill_page(html_of(name), name);
    expect(html).toContain(`<title>${title}</title>`);
    expect(html).toContain(`<link rel="canonical" href="${SITE_URL}/${name}" />`);
    expect(html).toContain(text);
    expect(html).toContain(`<script type="module" src="/src/dating/entries/${name === 'dating' ? 'dating' : name.slice(0, 2)}.tsx">`);
    // The page policy carries nonces: no inline style element or attribute may be needed.
    expect(html).not.toMatch(/<style[\s>]|\sstyle="/);
  });

  it('lists every language version in the sitemap', () => {
    const sitemap = site_files()['sitemap.xml'];
    for (const page of DATING_PAGES) expect(sitemap).toContain(`<loc>${SITE_URL}${page.meta.path}</loc>`);
    expect(DATING_PAGES.map((p) => p.meta.path)).toEqual(['/dating', '/de/dating', '/es/dating', '/fr/dating', '/ja/dating', '/pt/dating', '/sv/dating']);
  });
});
