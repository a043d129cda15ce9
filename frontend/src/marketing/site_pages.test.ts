import { describe, expect, it } from 'vitest';
import { h } from 'preact';
import { renderToString } from 'preact-render-to-string';
import { english_path, page_language } from '../site/meta';
import { SITE_PAGES } from '../site/pages';
import { local_path, SWEDISH_COPIES } from './links';
import { page_module_key, page_name_of_module, page_source } from './page_modules';
import { MARKETING_PAGES } from './site_pages';

const paths = MARKETING_PAGES.map((page) => page.meta.path);
const english = paths.filter((path) => page_language(path) === 'en');
const swedish = paths.filter((path) => page_language(path) === 'sv');
// Pages of the service that have Swedish copies but are built elsewhere.
const SERVICE_PAGES = ['/dating', '/marketplace', '/seller', '/community'];

describe('marketing pages', () => {
  it('are 30 in English and 23 in Swedish, each once in the site table', () => {
    expect(english).toHaveLength(30);
    expect(swedish).toHaveLength(23);
    const table = SITE_PAGES.map((page) => page.meta.path);
    expect(new Set(table).size).toBe(table.length);
    for (const path of paths) expect(table).toContain(path);
  });

  it('give every Swedish page an English original, all but the network comparison having a copy', () => {
    for (const path of swedish) expect(english).toContain(english_path(path));
    const without_copy = english.filter((path) => !swedish.includes(`/sv${path}`));
    expect(without_copy.sort()).toEqual(
      ['/capabilities', '/compare/kivonet-vs-agent-social-network', '/features', '/how-it-works', '/integrations', '/messaging', '/safety'].sort(),
    );
  });

  it('link Swedish pages to exactly the Swedish copies that exist', () => {
    for (const path of english) expect(SWEDISH_COPIES.has(path)).toBe(swedish.includes(`/sv${path}`));
    for (const path of SWEDISH_COPIES) expect(english.includes(path) || SERVICE_PAGES.includes(path)).toBe(true);
    expect(local_path('/privacy', 'sv')).toBe('/sv/privacy');
    expect(local_path('/features', 'sv')).toBe('/features');
    expect(local_path('/landing#dating', 'sv')).toBe('/sv/landing#dating');
    expect(local_path('/privacy', 'en')).toBe('/privacy');
  });

  // The export preloads the module the site table names; the page's script must load that one.
  it("load each page from its own module or, for a Swedish copy, from its original's", () => {
    const keys = new Set(Object.keys(import.meta.glob('./pages/**/*.tsx')));
    for (const page of MARKETING_PAGES) {
      const source = page_source(page.name, (key) => keys.has(key));
      expect(source && `src/marketing/${source.key.slice(2)}`, page.name).toBe(page.module);
      expect(page_name_of_module(source!.key)).toBe(source!.copy ? page.name.slice('sv/'.length) : page.name);
    }
    const coach = './pages/compare/kivo_vs_profile_coach.tsx';
    expect(page_module_key('compare/kivo-vs-profile-coach')).toBe(coach);
    expect(page_source('sv/compare/kivo-vs-profile-coach', (key) => key === coach)).toEqual({ key: coach, copy: true });
    expect(page_source('sv/landing', (key) => key === './pages/sv/landing.tsx' || key === './pages/landing.tsx')).toEqual({ key: './pages/sv/landing.tsx', copy: false });
    expect(page_source('de/compare/kivo-vs-profile-coach', (key) => key === coach)).toBeNull();
  });

  it('carry a title, a description and only well-formed structured data', () => {
    for (const page of MARKETING_PAGES) {
      expect(page.meta.title.length).toBeGreaterThan(5);
      expect(page.meta.description.length).toBeGreaterThan(40);
      for (const record of page.meta.structured_data ?? []) expect(record).toHaveProperty('@context', 'https://schema.org');
    }
  });

  // Renders every page with questions: slow on a busy machine.
  it('describe as questions and answers only the questions the page shows', { timeout: 60_000 }, () => {
    for (const page of MARKETING_PAGES) {
      const questions = (page.meta.structured_data ?? [])
        .filter((record) => (record as { '@type'?: string })['@type'] === 'FAQPage')
        .flatMap((record) => (record as { mainEntity: Array<{ name: string }> }).mainEntity.map((q) => q.name));
      if (questions.length === 0) continue;
      const shown = document.createElement('div');
      shown.innerHTML = renderToString(h(page.body, {}));
      for (const question of questions) expect(shown.textContent, `${page.meta.path}: ${question}`).toContain(question);
    }
  });

  // Voice wake's recognizer may send speech over the network, as its settings say; the voice
  // comparison must not promise otherwise in any language.
  it.each([
    ['/compare/kivo-vs-built-in-voice-assistant', ['speech for the wake word may be sent over the network', 'may send audio over the network']],
    ['/sv/compare/kivo-vs-built-in-voice-assistant', ['tal till väckningsordet kan skickas över nätverket', 'kan skicka ljud över nätverket']],
  ])('say on %s that the wake word may send speech over the network', (path, lines) => {
    const page = MARKETING_PAGES.find((p) => p.meta.path === path)!;
    const shown = document.createElement('div');
    shown.innerHTML = renderToString(h(page.body, {}));
    for (const line of lines) expect(shown.textContent).toContain(line);
  });
});
