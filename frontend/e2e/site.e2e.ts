// The public site as the page table serves it: every page of the inventory in both languages, the
// links between them, their structured data and the sitemap; the landing page's bar, menu and
// world map; the analytics the pages send.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { API_BASE, new_context, screenshot, type ContextOptions } from './browser';
import { browser_suite, watch_faults } from './harness';
import { serious_accessibility_faults } from './accessibility';

const SITE_URL = 'https://kivo.invalid';

// Every page the site must serve as itself.
const INVENTORY = [
  '/',
  '/404',
  '/landing',
  '/features',
  '/capabilities',
  '/integrations',
  '/how-it-works',
  '/messaging',
  '/safety',
  '/privacy',
  '/terms',
  '/compare',
  '/compare/kivo-vs-built-in-voice-assistant',
  '/compare/kivo-vs-desktop-chat-app',
  '/compare/kivo-vs-built-in-writing-tools',
  '/compare/kivo-vs-launcher-ai-chat',
  '/compare/kivo-vs-terminal-code-agent',
  '/compare/kivo-vs-autonomous-cloud-agent',
  '/compare/kivo-vs-screen-control-agent',
  '/compare/kivo-vs-agent-framework',
  '/compare/kivo-dating-vs-traditional-apps',
  '/compare/kivo-vs-pickup-line-generator',
  '/compare/kivo-vs-profile-coach',
  '/compare/kivonet-vs-agent-social-network',
  '/alternatives',
  '/alternatives/local-ai-agents',
  '/alternatives/ai-dating-assistants',
  '/alternatives/ai-dating-message-generators',
  '/alternatives/terminal-code-agent-alternatives',
  '/articles',
  '/articles/ai-dating-agents',
  '/articles/local-llm-revolution',
  '/sv/landing',
  '/sv/privacy',
  '/sv/terms',
  '/sv/compare',
  '/sv/compare/kivo-vs-built-in-voice-assistant',
  '/sv/compare/kivo-vs-desktop-chat-app',
  '/sv/compare/kivo-vs-built-in-writing-tools',
  '/sv/compare/kivo-vs-launcher-ai-chat',
  '/sv/compare/kivo-vs-terminal-code-agent',
  '/sv/compare/kivo-vs-autonomous-cloud-agent',
  '/sv/compare/kivo-vs-screen-control-agent',
  '/sv/compare/kivo-vs-agent-framework',
  '/sv/compare/kivo-dating-vs-traditional-apps',
  '/sv/compare/kivo-vs-pickup-line-generator',
  '/sv/compare/kivo-vs-profile-coach',
  '/sv/alternatives',
  '/sv/alternatives/local-ai-agents',
  '/sv/alternatives/ai-dating-assistants',
  '/sv/alternatives/ai-dating-message-generators',
  '/sv/alternatives/terminal-code-agent-alternatives',
  '/sv/articles',
  '/sv/articles/ai-dating-agents',
  '/sv/articles/local-llm-revolution',
];

// Pages that another piece of work builds, which the pages here link to. A link to one of them
// passes unchecked; when one lands in the page table, move it into INVENTORY so that it is
// walked and its links checked like the rest.
const PENDING_PAGES: string[] = [];

// Pages of the table that other tests walk (the account and dating pages); a link to one must
// name one of these exactly.
const OTHER_PAGES = ['/login', '/reset-password', '/dating', '/de/dating', '/es/dating', '/fr/dating', '/ja/dating', '/pt/dating', '/sv/dating'];
// The service pages (the service tests walk them); those the sitemap lists come first.
const SERVICE_LISTED = ['/marketplace', '/community', '/kivonet', '/kivonet/invite', '/sv/marketplace', '/sv/community'];
const SERVICE_PAGES = [...SERVICE_LISTED, '/chat', '/seller', '/sv/seller', '/admin'];


const suite = browser_suite();
// The contexts the current test opened; closed after it.
let contexts: BrowserContext[] = [];

afterEach(async () => {
  for (const context of contexts) {
    await context.unrouteAll({ behavior: 'ignoreErrors' });
    await context.close();
  }
  contexts = [];
});

interface OpenOptions extends Omit<ContextOptions, 'api'> {
  // Reduced motion unless a test is about motion: nothing then waits on transitions, and the
  // map's animations do not keep the software renderer busy.
  reduced_motion?: boolean;
  scripts?: boolean; // false: a browser with scripts turned off
  fake_clock?: boolean; // the page's timers run on Playwright's clock, which the test moves
  settled?: string; // counts, as settled_answers() reads, the page's handled answers of requests to this address part
}

// A browser context on the site with the maker's API routed to the stand-in, which records
// every policy violation its pages see.
async function site_context(options: OpenOptions = {}): Promise<BrowserContext> {
  let context: BrowserContext;
  if (options.scripts === false) {
    context = await suite.browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, javaScriptEnabled: false });
  } else {
    context = await new_context(suite.browser, { api: suite.api, signed_in: false, ...options });
  }
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      const page = window as unknown as { __kivo_refused__?: string[] };
      (page.__kivo_refused__ ??= []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return context;
}

const watch = (page: Page) => watch_faults(page, suite.faults);

async function open(path: string, options: OpenOptions = {}): Promise<Page> {
  const context = await site_context(options);
  contexts.push(context);
  const page = await context.newPage();
  watch(page);
  await page.emulateMedia({ reducedMotion: options.reduced_motion === false ? 'no-preference' : 'reduce' });
  if (options.fake_clock) await page.clock.install();
  if (options.settled) {
    // A task queued when an answer arrives runs after every reaction the page chained on it, so
    // once the count moves the page has done all it will do with that answer.
    await page.addInitScript((part: string) => {
      const page_window = window as unknown as { fetch: typeof fetch; __kivo_settled__: number };
      const real_fetch = page_window.fetch.bind(window);
      page_window.__kivo_settled__ = 0;
      const settled = () => void setTimeout(() => page_window.__kivo_settled__++, 0);
      page_window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
        const answer = real_fetch(input, init);
        if ((input instanceof Request ? input.url : String(input)).includes(part)) answer.then(settled, settled);
        return answer;
      };
    }, options.settled);
  }
  const response = await page.goto(suite.site.url + path, { waitUntil: 'networkidle' });
  expect(response?.status()).toBe(200);
  return page;
}

const settled_answers = (page: Page) => page.evaluate(() => (window as unknown as { __kivo_settled__: number }).__kivo_settled__);

const refused_in_page = (page: Page) => page.evaluate(() => (window as unknown as { __kivo_refused__?: string[] }).__kivo_refused__ ?? []);

// A page's links that stay on this site, as paths without a trailing slash, and fragments.
async function internal_links(page: Page): Promise<Array<{ path: string; hash: string }>> {
  const hrefs = await page.$$eval('a[href]', (links) => links.map((a) => (a as HTMLAnchorElement).href));
  const origin = new URL(suite.site.url).origin;
  return hrefs
    .map((href) => new URL(href))
    .filter((url) => url.origin === origin)
    .map((url) => ({ path: url.pathname.replace(/\.html$/, '').replace(/(.)\/$/, '$1'), hash: url.hash }));
}

describe('every page of the inventory', () => {
  let walk: BrowserContext;
  let walked: Page;

  beforeAll(async () => {
    walk = await site_context();
    walked = await walk.newPage();
    watch(walked);
  });

  afterAll(async () => {
    await walk?.close();
  });

  it.each(INVENTORY)('%s is served as itself, links only to pages of the table and carries valid JSON-LD', async (path) => {
    const response = await walked.goto(suite.site.url + path, { waitUntil: 'networkidle' });
    expect(response?.status()).toBe(200);
    // The table falls back to the main page for unknown paths; the canonical address tells
    // which page really came.
    const canonical = await walked.getAttribute('link[rel="canonical"]', 'href');
    expect(canonical).toBe(SITE_URL + path);
    expect(await walked.getAttribute('html', 'lang')).toBe(path.startsWith('/sv/') ? 'sv' : 'en');
    expect(await refused_in_page(walked)).toEqual([]);

    for (const link of await internal_links(walked)) {
      if (PENDING_PAGES.includes(link.path)) continue;
      expect([...INVENTORY, ...OTHER_PAGES, ...SERVICE_PAGES], `link from ${path}`).toContain(link.path);
      if (link.hash && link.path === path) expect(await walked.locator(link.hash).count(), `${link.hash} on ${path}`).toBe(1);
    }

    const blocks = await walked.$$eval('script[type="application/ld+json"]', (scripts) => scripts.map((s) => s.textContent ?? ''));
    for (const block of blocks) {
      const record = JSON.parse(block) as Record<string, unknown>;
      expect(record['@context']).toBe('https://schema.org');
      expect(typeof record['@type']).toBe('string');
    }
    if (path.startsWith('/compare/') || path.startsWith('/sv/compare/')) {
      expect(blocks.map((b) => JSON.parse(b)['@type']).sort()).toEqual(['BreadcrumbList', 'FAQPage']);
    }
  });
});

describe('sitemap', () => {
  it('lists exactly the pages that exist, each Swedish copy as an alternate of its original', async () => {
    const text = await (await fetch(`${suite.site.url}/sitemap.xml`)).text();
    const entries = [...text.matchAll(/<url>([^]*?)<\/url>/g)].map((m) => {
      const body = m[1]!;
      const loc = /<loc>([^<]+)<\/loc>/.exec(body)![1]!;
      const alternates = Object.fromEntries([...body.matchAll(/hreflang="([^"]+)" href="([^"]+)"/g)].map((a) => [a[1], a[2]]));
      return { path: loc.slice(SITE_URL.length) || '/', alternates };
    });
    // The robots file keeps crawlers out of /messaging, so the sitemap leaves it out too.
    const listed = INVENTORY.filter((path) => path !== '/404' && path !== '/messaging');
    // The dating page and its language copies are listed too; the dating tests check them.
    const dating = OTHER_PAGES.filter((path) => path.endsWith('/dating'));
    expect(entries.map((e) => e.path).sort()).toEqual([...listed, ...dating, ...SERVICE_LISTED].sort());
    for (const entry of entries.filter((e) => listed.includes(e.path))) {
      const english = entry.path.replace(/^\/sv(?=\/)/, '');
      const swedish = `/sv${english}`;
      if (listed.includes(swedish) && listed.includes(english)) {
        expect(entry.alternates, entry.path).toEqual({ en: SITE_URL + english, sv: SITE_URL + swedish, 'x-default': SITE_URL + english });
      } else {
        expect(entry.alternates, entry.path).toEqual({});
      }
    }
  });
});

describe('landing page', () => {
  it('keeps its bar transparent up to 32 px of scrolling and opaque beyond', async () => {
    const page = await open('/landing');
    const opaque = () => page.locator('.nav-bar').evaluate((bar) => bar.classList.contains('nav-bar-opaque'));
    for (const [y, expected] of [
      [0, false],
      [32, false],
      [33, true],
      [500, true],
      [10, false],
    ] as const) {
      await page.evaluate((y) => window.scrollTo(0, y), y);
      await expect.poll(opaque, { message: `at ${y} px` }).toBe(expected);
    }
  });

  it('opens its links as a full-screen menu on a narrow screen, holding the page still until a link is chosen', async () => {
    const page = await open('/landing', { viewport: { width: 390, height: 844 } });
    expect(await page.locator('.nav-bar-links').isVisible()).toBe(false);
    await page.getByRole('button', { name: 'Open menu' }).click();
    const menu = page.getByRole('dialog', { name: 'Main' });
    await menu.waitFor();
    // The menu holds the page still from an effect, which runs after the menu has drawn.
    await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).overflow)).toBe('hidden');
    await screenshot(page, 'site-landing-menu-390');
    // Escape closes it too and gives the page its scrolling back.
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => getComputedStyle(document.body).overflow)).not.toBe('hidden');
    await page.getByRole('button', { name: 'Open menu' }).click();
    await menu.getByRole('link', { name: 'Privacy' }).evaluate((a) => a.addEventListener('click', (e) => e.preventDefault()));
    await menu.getByRole('link', { name: 'Privacy' }).click();
    await menu.waitFor({ state: 'detached' });
  });

  it('draws 7874 map dots after mount, the same on every load, and none in the prerendered page', async () => {
    const html = await (await fetch(`${suite.site.url}/landing`)).text();
    expect(html).toContain('class="world-map world-map-faint" data-drawn="false"></div>');
    const page = await open('/landing');
    const dots = page.locator('.world-map-dots');
    await dots.waitFor({ state: 'attached' });
    const path = (await dots.getAttribute('d'))!;
    expect(path.match(/M/g)).toHaveLength(7874);
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    const live_before = await page.locator('.world-map-live circle').evaluateAll((c) => c.map((e) => e.getAttribute('cx')).join());
    await page.reload({ waitUntil: 'networkidle' });
    expect(await page.locator('.world-map-dots').getAttribute('d')).toBe(path);
    // The live dots are chosen in an effect after the map has drawn.
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    const live_after = await page.locator('.world-map-live circle').evaluateAll((c) => c.map((e) => e.getAttribute('cx')).join());
    expect(live_after).not.toBe(live_before);
    expect(await page.locator('.map-profile').count()).toBe(8);
  });

  it('opens a profile card on pointing, keeps it while the pointer moves onto it, and closes it 300 ms after leaving', async () => {
    // The page's timers stand still unless the test moves the clock: whatever closes the card
    // without a move of the clock did so at once, and the leave delay is counted exactly.
    const page = await open('/sv/landing', { fake_clock: true });
    const heart = page.locator('.map-profile[aria-controls="map-card-sydney"]');
    await heart.scrollIntoViewIfNeeded();
    await page.clock.pauseAt(Date.now() + 60_000);
    await heart.hover();
    const card = page.locator('#map-card-sydney');
    await card.waitFor();
    // Sydney lies in the lower part of the map: the card opens above the heart.
    const heart_box = (await heart.boundingBox())!;
    const card_box = (await card.boundingBox())!;
    expect(card_box.y + card_box.height).toBeLessThan(heart_box.y + heart_box.height / 2);
    expect(await card.getAttribute('href')).toBe('/dating');
    // Moving from the heart onto the card keeps it past the delay.
    await card.hover();
    await page.clock.runFor(450);
    expect(await card.isVisible()).toBe(true);
    // Leaving it closes it 300 ms later, not sooner.
    await page.mouse.move(5, 5);
    await page.clock.runFor(299);
    expect(await card.isVisible()).toBe(true);
    await page.clock.runFor(1);
    await card.waitFor({ state: 'detached' });
    // Pointing opens it, so the click that follows closes it; the next click opens it again.
    await heart.hover();
    await card.waitFor();
    await heart.click();
    await card.waitFor({ state: 'detached' });
    await heart.click();
    await card.waitFor();
    await heart.click();
    await card.waitFor({ state: 'detached' });
    // Opened from the keyboard, with the pointer elsewhere, a press outside closes it at once:
    // the clock stands still, so no timer can have closed it.
    await page.mouse.move(5, 5);
    await heart.focus();
    await page.keyboard.press('Enter');
    await card.waitFor();
    // The page listens for presses from an effect, which runs after the next frame.
    await page.clock.runFor(100);
    await page.mouse.click(5, 5);
    await card.waitFor({ state: 'detached' });
  });

  it('shows the live counter from the geo summary, with the Swedish label on the Swedish page', async () => {
    suite.api.admin.geo_summary = { total: 12, totalAllTime: 1234, countries: [] };
    const english = await open('/landing');
    // It counts towards the all-time total (not the current 12), with the locale's grouping.
    await english.locator('.live-counter', { hasText: /^1,\d{3} living with Kivo$/ }).waitFor();
    expect(Number((await english.locator('.live-counter-number').textContent())!.replace(',', ''))).toBeLessThanOrEqual(1234);
    // On the Swedish page both counters, in the hero and under the map, carry its own label.
    const swedish = await open('/sv/landing');
    await expect.poll(() => swedish.locator('.live-counter').count()).toBe(2);
    for (const text of await swedish.locator('.live-counter').allTextContents()) expect(text).toMatch(/^[\d,]+ registrerade Kivo-användare$/);
  });

  it('hides the live counter while the service cannot be reached', async () => {
    suite.api.fault('GET /api/analytics/geo-summary', { status: 503 });
    const page = await open('/landing', { settled: '/api/analytics/geo-summary' });
    await expect.poll(() => settled_answers(page)).toBe(1);
    expect(await page.locator('.live-counter').count()).toBe(0);
  });
});

describe('analytics', () => {
  type Event = { event: string; page: string; sessionId: string; metadata?: Record<string, unknown> };
  const events = () => suite.api.admin.events as Event[];
  const stop_navigation = (page: Page) =>
    page.evaluate(() => document.addEventListener('click', (e) => (e.target as Element).closest('a') && e.preventDefault()));

  it('reports the view and scroll depth of a page with one visit id across its pages', async () => {
    const page = await open('/compare/kivo-vs-terminal-code-agent');
    await expect.poll(() => events().map((e) => e.event)).toEqual(['page_view']);
    await page.evaluate(() => window.scrollTo(0, (document.documentElement.scrollHeight - innerHeight) * 0.3));
    await expect.poll(() => events().map((e) => e.metadata?.percent)).toContain(30);
    const first = events()[0]!;
    expect(first.page).toBe('/compare/kivo-vs-terminal-code-agent');
    await page.goto(`${suite.site.url}/alternatives/local-ai-agents`, { waitUntil: 'networkidle' });
    await expect.poll(() => events().filter((e) => e.event === 'page_view').length).toBe(2);
    expect(new Set(events().map((e) => e.sessionId))).toEqual(new Set([first.sessionId]));
    expect(first.sessionId).toMatch(/^[0-9a-z]+$/);
  });

  it.each([
    { path: '/compare/kivo-vs-profile-coach', button: 'Download Free', expected: { button: 'download', section: 'comparison_nav' } },
    { path: '/compare/kivo-vs-profile-coach', button: 'Download Kivo Free', expected: { button: 'download', section: 'comparison_cta' } },
    { path: '/sv/compare/kivo-vs-profile-coach', button: 'Ladda ner Kivo gratis', expected: { button: 'download', section: 'comparison_cta' } },
    { path: '/alternatives/terminal-code-agent-alternatives', button: 'Download Kivo Free', expected: { button: 'download', section: 'oi_alternatives' } },
    { path: '/alternatives/ai-dating-message-generators', button: 'Download Free', expected: { button: 'download', section: 'dating_msg_alternatives' } },
    { path: '/articles/ai-dating-agents', button: 'Try Kivo Dating', expected: { button: 'try_dating', section: 'dating_article' } },
    { path: '/articles/local-llm-revolution', button: 'Download for Windows', expected: { button: 'download_win', section: 'local_llm_article' } },
  ])('$path reports "$button" as $expected.button in $expected.section', async ({ path, button, expected }) => {
    const page = await open(path);
    await stop_navigation(page);
    await page.getByRole('link', { name: button, exact: true }).first().click();
    await expect.poll(() => events().filter((e) => e.event === 'cta_click').map((e) => e.metadata)).toEqual([expected]);
  });

  it('reports macOS downloads from the landing page, and nothing but the view from the Swedish one', async () => {
    const page = await open('/landing');
    await stop_navigation(page);
    await page.getByRole('link', { name: 'Download for Mac' }).first().click();
    await expect.poll(() => events().filter((e) => e.event === 'download_click').map((e) => e.metadata)).toEqual([{ platform: 'mac' }]);
    suite.api.reset();
    const swedish = await open('/sv/landing');
    await stop_navigation(swedish);
    // The page's beacons leave in the order they are sent: a marker sent after the click shows
    // the page is past the point where the click would have reported.
    const beacons: string[] = [];
    swedish.on('request', (request) => {
      if (request.url().endsWith('/api/analytics/event')) beacons.push(JSON.parse(request.postData() ?? '{}').event);
    });
    await swedish.getByRole('link', { name: 'Ladda ner för Mac' }).first().click();
    await swedish.evaluate((url) => navigator.sendBeacon(url, JSON.stringify({ event: 'marker' })), `${API_BASE}/api/analytics/event`);
    await expect.poll(() => beacons).toContain('marker');
    expect(beacons.filter((event) => event !== 'page_view')).toEqual(['marker']);
    // The stand-in may take the view's beacon after the marker's: wait for both to arrive.
    await expect.poll(() => events().map((e) => e.event)).toEqual(expect.arrayContaining(['marker', 'page_view']));
    expect(events().filter((e) => e.event !== 'marker').map((e) => e.event)).toEqual(['page_view']);
  });

  it('sends nothing from the feature and legal pages', async () => {
    for (const path of ['/features', '/privacy', '/sv/terms', '/compare']) {
      await open(path);
    }
    expect(events()).toEqual([]);
  });
});

describe('without motion or scripts', () => {
  it('shows every section at once to a reader who asked for reduced motion', async () => {
    const page = await open('/landing');
    await page.locator('.world-map-dots').waitFor({ state: 'attached' });
    const hidden = await page.$$eval('.reveal', (sections) => sections.filter((s) => getComputedStyle(s).opacity !== '1').length);
    expect(hidden).toBe(0);
  });

  it('fades sections in as they come into view otherwise', async () => {
    const page = await open('/landing', { reduced_motion: false });
    const last = page.locator('.reveal').last();
    await expect.poll(() => last.evaluate((s) => s.classList.contains('reveal-waiting'))).toBe(true);
    await last.scrollIntoViewIfNeeded();
    await expect.poll(() => last.evaluate((s) => s.classList.contains('reveal-shown'))).toBe(true);
  });

  it.each(['/landing', '/sv/landing', '/compare/kivo-vs-desktop-chat-app'])('%s reads whole without scripts', async (path) => {
    const page = await open(path, { scripts: false });
    expect(await page.locator('h1').isVisible()).toBe(true);
    const hidden = await page.$$eval('main section, main li', (elements) => elements.filter((e) => getComputedStyle(e).opacity !== '1').length);
    expect(hidden).toBe(0);
    expect(await page.locator('.world-map-drawing').count()).toBe(0);
  });
});

describe('accessibility and looks', () => {
  it.each([
    { path: '/landing', name: 'site-landing-1280', viewport: { width: 1280, height: 800 } },
    { path: '/landing', name: 'site-landing-390', viewport: { width: 390, height: 844 } },
    { path: '/landing', name: 'site-landing-800x600', viewport: { width: 800, height: 600 } },
    { path: '/compare/kivo-vs-built-in-voice-assistant', name: 'site-comparison-1280', viewport: { width: 1280, height: 800 } },
    { path: '/alternatives/local-ai-agents', name: 'site-ranked-list-1280', viewport: { width: 1280, height: 800 } },
    { path: '/sv/landing', name: 'site-sv-landing-1280', viewport: { width: 1280, height: 800 } },
    { path: '/sv/compare/kivo-dating-vs-traditional-apps', name: 'site-sv-comparison-390', viewport: { width: 390, height: 844 } },
  ])('$path has no serious finding ($name)', async ({ path, name, viewport }) => {
    suite.api.admin.geo_summary = { total: 0, totalAllTime: 12843, countries: [] };
    const page = await open(path, { viewport });
    // Checked and pictured once the maps are drawn, as a reader sees the page.
    await expect.poll(() => page.locator('[data-drawn="false"]').count()).toBe(0);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, name);
    // Nothing sticks out sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(viewport.width);
  });

  it('reaches the hero downloads by keyboard before the map behind them', async () => {
    const page = await open('/landing');
    const focused: string[] = [];
    for (let i = 0; i < 9; i++) {
      await page.keyboard.press('Tab');
      focused.push(await page.evaluate(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || ''));
    }
    expect(focused.slice(0, 8)).toEqual(['kivo', 'Privacy', 'Community', 'Dating', 'Login', 'Download', 'Your AI finds your match — Kivo Dating', 'Download for Mac']);
    expect(focused[8]).toMatch(/^♀|^♂/);
  });

  it('opens a profile card from the keyboard, moves into it with Tab and closes it with Escape', async () => {
    const page = await open('/sv/landing');
    const heart = page.locator('.map-profile[aria-controls="map-card-stockholm"]');
    await heart.focus();
    await page.keyboard.press('Enter');
    await page.locator('#map-card-stockholm').waitFor();
    expect(await heart.getAttribute('aria-expanded')).toBe('true');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('map-card-stockholm');
    await page.keyboard.press('Escape');
    await page.locator('#map-card-stockholm').waitFor({ state: 'detached' });
  });
});

describe('sections at high zoom', () => {
  // 320×200 CSS pixels is a 1280×800 window at 400 % zoom: many sections are taller than the window.
  it('shows every section of /sv/landing after scrolling to the end at 320×200', async () => {
    const page = await open('/sv/landing', { reduced_motion: false, viewport: { width: 320, height: 200 } });
    const sections = page.locator('.reveal');
    expect(await sections.count()).toBe(11);
    await expect.poll(() => sections.evaluateAll((all) => all.filter((s) => s.classList.contains('reveal-waiting')).length)).toBeGreaterThan(0);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await expect.poll(() => sections.evaluateAll((all) => all.map((s) => getComputedStyle(s).opacity))).toEqual(Array(11).fill('1'));
  });
});

describe('world map motion', () => {
  interface TimerLog {
    set: Array<{ id: number; ms: number }>;
    cleared: number[];
  }
  // Records the page's interval timers, so a test can tell whether the map's 400 ms cycle runs.
  async function open_with_timer_log(path: string, options: OpenOptions): Promise<Page> {
    const context = await site_context(options);
    contexts.push(context);
    await context.addInitScript(() => {
      const log: TimerLog = { set: [], cleared: [] };
      (window as unknown as { __kivo_timers__: TimerLog }).__kivo_timers__ = log;
      const set_interval = window.setInterval.bind(window);
      const clear_interval = window.clearInterval.bind(window);
      window.setInterval = ((handler: TimerHandler, ms?: number, ...rest: unknown[]) => {
        const id = set_interval(handler, ms, ...rest);
        log.set.push({ id, ms: ms ?? 0 });
        return id;
      }) as typeof window.setInterval;
      window.clearInterval = ((id?: number) => {
        if (id !== undefined) log.cleared.push(id);
        clear_interval(id);
      }) as typeof window.clearInterval;
    });
    const page = await context.newPage();
    watch(page);
    await page.emulateMedia({ reducedMotion: options.reduced_motion === false ? 'no-preference' : 'reduce' });
    await page.goto(suite.site.url + path, { waitUntil: 'networkidle' });
    return page;
  }
  const map_cycles = (page: Page) =>
    page.evaluate(() => {
      const log = (window as unknown as { __kivo_timers__: TimerLog }).__kivo_timers__;
      return log.set.filter((t) => t.ms === 400 && !log.cleared.includes(t.id)).length;
    });
  const live_dots = (page: Page) => page.locator('.world-map-live circle').evaluateAll((c) => c.map((e) => `${e.getAttribute('cx')},${e.getAttribute('cy')}`).join(' '));

  it('holds the map still for a reader who asked for reduced motion, with no control to pause', async () => {
    const page = await open_with_timer_log('/sv/landing', {});
    // The live dots are drawn once: their drawing comes after the timers of the same update.
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    expect(await map_cycles(page)).toBe(0);
    expect(await page.locator('.world-map-box').getAttribute('data-moving')).toBe('false');
    expect(await page.locator('.world-map-pause').count()).toBe(0);
  });

  it.each([
    { path: '/landing', pause: 'Pause the map', play: 'Play the map' },
    { path: '/sv/landing', pause: 'Pausa kartan', play: 'Spela upp kartan' },
  ])('moves the map on $path until its control pauses it, and again after play', async ({ path, pause, play }) => {
    const page = await open_with_timer_log(path, { reduced_motion: false });
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    const first = await live_dots(page);
    await expect.poll(() => live_dots(page)).not.toBe(first);
    expect(await map_cycles(page)).toBe(1);

    // The control's label changes with the render; the map's timer follows in the effect after
    // it, so its state is waited for, not read once.
    await page.getByRole('button', { name: pause }).click();
    await page.getByRole('button', { name: play }).waitFor();
    await expect.poll(() => map_cycles(page)).toBe(0);
    expect(await page.locator('.world-map-box').first().getAttribute('data-moving')).toBe('false');
    const held = await live_dots(page);

    await page.getByRole('button', { name: play }).click();
    await page.getByRole('button', { name: pause }).waitFor();
    await expect.poll(() => map_cycles(page)).toBe(1);
    await expect.poll(() => live_dots(page)).not.toBe(held);
  });
});

describe('landing hero and marketplace teaser placement', () => {
  type Box = { x: number; y: number; width: number; height: number };
  const overlap = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

  it.each([
    { width: 1280, height: 800 },
    { width: 390, height: 844 },
  ])('keeps the featured hearts clear of the hero text, and the teaser card its own size, at $width×$height', async (viewport) => {
    const page = await open('/landing', { viewport });
    await expect.poll(() => page.locator('.hero .map-profile').count()).toBe(8);
    const hero = (await page.locator('.hero').boundingBox())!;
    const text = await Promise.all(['.hero-pill', '.hero h1', '.hero .mk-lead', '.hero-actions'].map(async (s) => (await page.locator(s).boundingBox())!));
    const hearts = await page.locator('.hero .map-profile').evaluateAll((all) =>
      all.map((h) => {
        const r = h.getBoundingClientRect();
        return { x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height, shown: getComputedStyle(h).display !== 'none' };
      }),
    );
    const in_hero = hearts.filter((h) => h.shown && overlap(h, hero));
    expect(in_hero.length).toBeGreaterThan(0);
    for (const heart of in_hero) for (const box of text) expect(overlap(heart, box), JSON.stringify({ heart, box })).toBe(false);
    await page.locator('.hero').screenshot({ path: `.e2e-out/site-landing-hero-${viewport.width}.png` });

    // The example listing is as tall as what it holds, not stretched beside the copy.
    const teaser = page.locator('.mk-teaser');
    await teaser.scrollIntoViewIfNeeded();
    const card = page.locator('.mk-teaser-card');
    const room = await card.evaluate((c) => {
      const inner = [...c.children].reduce((sum, child) => sum + child.getBoundingClientRect().height, 0);
      return c.getBoundingClientRect().height - inner;
    });
    expect(room).toBeLessThan(160);
    await teaser.screenshot({ path: `.e2e-out/site-landing-teaser-${viewport.width}.png` });
  });
});

describe('landing motion', () => {
  // The page's looping animations and whether each runs, named by what they move.
  const loops = (page: Page) =>
    page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations === Infinity)
        .map((a) => `${(a as CSSAnimation).animationName}:${a.playState}`),
    );

  it('pauses every looping animation of the page with the map, and runs them again on play', async () => {
    suite.api.admin.geo_summary = { total: 12, totalAllTime: 1234, countries: [] };
    const page = await open('/landing', { reduced_motion: false });
    await page.locator('.live-counter').waitFor();
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    const names = (list: string[]) => [...new Set(list.map((l) => l.split(':')[0]))].sort();
    await expect.poll(async () => names(await loops(page))).toEqual(['hero-float', 'live-counter-pulse', 'map-float', 'map-pulse']);
    expect((await loops(page)).every((l) => l.endsWith(':running'))).toBe(true);

    await page.getByRole('button', { name: 'Pause the map' }).click();
    await page.getByRole('button', { name: 'Play the map' }).waitFor();
    const paused = await loops(page);
    expect(paused.length).toBeGreaterThan(0);
    expect(paused.filter((l) => !l.endsWith(':paused'))).toEqual([]);

    await page.getByRole('button', { name: 'Play the map' }).click();
    await page.getByRole('button', { name: 'Pause the map' }).waitFor();
    expect((await loops(page)).filter((l) => !l.endsWith(':running'))).toEqual([]);
  });

  it('runs no looping animation for a reader who asked for reduced motion', async () => {
    suite.api.admin.geo_summary = { total: 12, totalAllTime: 1234, countries: [] };
    const page = await open('/landing');
    await page.locator('.live-counter').waitFor();
    await expect.poll(() => page.locator('.world-map-live circle').count()).toBe(300);
    expect(await loops(page)).toEqual([]);
  });
});
