// Chromium from Debian, driven by playwright-core, with the page's outside world replaced:
// the maker's API service by the stand-in, the local model server by a fixed model list (or by
// kivo_fake_model on its port, see model_server.ts), and the hosted model API by its stand-in
// when a test gives one. Fonts come from the build; nothing answers a request to another host,
// so one shows as a failed request.
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page, type Route } from 'playwright-core';
import { TEST_USER, type ApiStandin } from './standin';
import { WAIT_MS } from './waits';

export const API_BASE = process.env.KIVO_API_BASE || 'https://api.kivo.invalid';
export const SCREENSHOT_DIR = resolve(import.meta.dirname, '..', '.e2e-out');
const CHROMIUM = process.env.KIVO_CHROMIUM || '/usr/bin/chromium';

export interface Launched {
  browser: Browser;
  close: () => Promise<void>;
}

export async function launch(): Promise<Launched> {
  // launch() gives every run a fresh temporary profile of its own (it refuses --user-data-dir).
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
    },
  };
}

export { TEST_USER };

// The model server version the page asks for (kivo_fake_model answers the same by default).
export const MODEL_SERVER_VERSION = '0.20.3';

// Hands a request of the page to a stand-in. A stand-in told to hang, or a page closed while its
// answer is on its way, ends the request instead of raising an error no test is waiting for.
async function forward(route: Route, url: string): Promise<void> {
  try {
    await route.fulfill({ response: await route.fetch({ url }) });
  } catch {
    await route.abort('failed').catch(() => {});
  }
}

export interface ContextOptions {
  api: ApiStandin;
  signed_in?: boolean;
  first_start?: boolean; // signed in on a fresh profile: onboarding and the permission dialog still to come
  storage?: Record<string, string>; // further local-storage keys seeded before the first load
  viewport?: { width: number; height: number };
  has_touch?: boolean; // a touch screen: the page sees (hover: none)
  local_models?: string[] | null; // null: the local model server does not answer (the start shows the setup screen)
  model_server?: boolean; // the fake model server on its port answers; nothing is routed
  hosted_api?: string; // the hosted model API's stand-in; its real address is routed there
}

export async function new_context(browser: Browser, options: ContextOptions): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, hasTouch: options.has_touch ?? false });
  // Playwright's waits (locators, navigations, events) share the browser tests' one default.
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(WAIT_MS);
  const api_origin = new URL(API_BASE).origin;
  await context.route(`${api_origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    await forward(route, options.api.url + url.pathname + url.search);
  });
  const models = options.local_models === undefined ? ['gemma4:e4b', 'gemma4:e2b'] : options.local_models;
  if (!options.model_server) {
    // A current server holding the models: the setup screen finds it ready and closes by itself,
    // as it does for a user whose model server answers. Without one, the start lands on it.
    await context.route(/^http:\/\/localhost:1143[4-6]\//, (route) => {
      if (models === null) return route.abort('connectionrefused');
      const body = new URL(route.request().url()).pathname === '/api/version' ? { version: MODEL_SERVER_VERSION } : { models: models.map((name) => ({ name })) };
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    });
  }
  const hosted = options.hosted_api;
  if (hosted) {
    await context.route('https://api.anthropic.com/**', async (route) => {
      const url = new URL(route.request().url());
      await forward(route, hosted + url.pathname + url.search);
    });
  }

  // Routing asks the web view whether it is online before it goes to a hosted model. Chromium
  // says offline on a machine with no network interface besides loopback (a network namespace
  // of its own), though every request of a test goes to loopback or a route: the pages see the
  // machine online, wherever the tests run.
  await context.addInitScript(() => Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => true }));

  const seed: Record<string, string> = { ...(options.storage ?? {}) };
  if (options.signed_in !== false) {
    seed.kivo_auth_tokens ??= JSON.stringify(options.api.issue_tokens(TEST_USER));
    seed.kivo_user_cache ??= JSON.stringify({ data: TEST_USER, expiresAt: Date.now() + 3600000 });
    if (!options.first_start) {
      seed.kivo_onboarding_complete ??= 'true';
      seed.kivo_permissions_checked ??= 'true';
    }
  }
  // Seeds once per tab, so reloads and history moves keep what the page wrote since; frames
  // inside the page (a sandboxed canvas has no storage at all) are left alone.
  await context.addInitScript((entries: Record<string, string>) => {
    if (window.top !== window || sessionStorage.getItem('__kivo_seeded')) return;
    sessionStorage.setItem('__kivo_seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, seed);
  return context;
}

export async function screenshot(page: Page, name: string): Promise<string> {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  const path = join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
