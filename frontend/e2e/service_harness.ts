// What the service pages' browser tests share: one site, one API stand-in and one Chromium per
// file; a page that breaks the content-security policy or throws fails its test; alerts are
// recorded and accepted; hostile service texts are checked to stay inert.
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { launch, new_context, SCREENSHOT_DIR, type ContextOptions, type Launched } from './browser';
import { install_fake_bridge, type FakeBridgeOptions } from './fake_bridge';
import { start_site, type Site } from './site_server';
import { HOSTILE_TEXTS, start_api_standin, type ApiStandin } from './standin';

export interface OpenOptions extends Omit<ContextOptions, 'api'> {
  bridge?: FakeBridgeOptions;
  prepare?: (context: BrowserContext) => Promise<void>; // runs before the page loads
}

export interface OpenedPage extends Page {
  alerts: string[]; // the texts of alert dialogs, in order
}

export const DESKTOP_SIZE = { width: 1280, height: 800 };
export const PHONE_SIZE = { width: 390, height: 844 };

export interface ServiceSuite {
  api: ApiStandin;
  site: Site;
  open(path: string, options?: OpenOptions): Promise<OpenedPage>;
  context(): BrowserContext;
}

export function service_suite(): ServiceSuite {
  let chromium: Launched;
  let context: BrowserContext | null = null;
  let refused: string[] = [];
  const suite = {} as ServiceSuite;

  beforeAll(async () => {
    suite.site = await start_site();
    suite.api = await start_api_standin();
    chromium = await launch();
  });

  afterAll(async () => {
    await chromium?.close();
    await suite.api?.close();
    await suite.site?.close();
  });

  afterEach(async () => {
    const seen = refused;
    refused = [];
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
    context = null;
    suite.api.reset();
    expect(seen).toEqual([]);
  });

  suite.context = () => context!;
  suite.open = async (path, options = {}) => {
    await context?.close();
    context = await new_context(chromium.browser, { api: suite.api, ...options });
    if (options.bridge) await install_fake_bridge(context, options.bridge);
    if (options.prepare) await options.prepare(context);
    const page = (await context.newPage()) as OpenedPage;
    page.alerts = [];
    page.on('dialog', (dialog) => {
      page.alerts.push(dialog.message());
      void dialog.accept();
    });
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) refused.push(message.text());
    });
    page.on('pageerror', (error) => refused.push(`page error: ${error.message}`));
    await page.goto(suite.site.url + path);
    return page;
  };
  return suite;
}

// Nothing of the hostile fixtures became markup, a script or a link: the texts are on the page
// as the characters they are.
export async function expect_inert(page: Page, shown: Array<keyof typeof HOSTILE_TEXTS>): Promise<void> {
  const found = await page.evaluate(() => ({
    pwned: (window as unknown as { __kivo_pwned?: unknown }).__kivo_pwned ?? null,
    script_links: [...document.querySelectorAll('a[href]')]
      .map((a) => a.getAttribute('href') ?? '')
      .filter((href) => /^\s*javascript:/i.test(href)),
    injected_images: document.querySelectorAll('img[src="x"], img[onerror]').length,
    injected_scripts: [...document.querySelectorAll('script')].filter((s) => s.textContent?.includes('__kivo_pwned') && s.type !== 'application/ld+json').length,
    text: document.body.innerText,
  }));
  expect(found.pwned).toBeNull();
  expect(found.script_links).toEqual([]);
  expect(found.injected_images).toBe(0);
  expect(found.injected_scripts).toBe(0);
  for (const key of shown) expect(found.text).toContain(HOSTILE_TEXTS[key]);
}

// The whole page at the desktop window's size and at a phone's, saved for review.
export async function shoot_both(page: Page, name: string): Promise<void> {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  for (const [size, suffix] of [[DESKTOP_SIZE, 'desktop'], [PHONE_SIZE, 'narrow']] as const) {
    await page.setViewportSize(size);
    await page.evaluate(() => {
      window.scrollTo(0, 0);
      return new Promise((ok) => requestAnimationFrame(ok));
    });
    await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}-${suffix}.png`), fullPage: true, animations: 'disabled' });
  }
  await page.setViewportSize(DESKTOP_SIZE);
}

// Paths the page asked the stand-in for.
export function requested(api: ApiStandin, method?: string): string[] {
  return api.log.filter((r) => !method || r.method === method).map((r) => (r.query ? `${r.path}?${r.query}` : r.path));
}
