// What every browser test file shares: one site, one API stand-in and one Chromium per file (with,
// where a file asks, kivo_cmdhost on a fresh home, the hosted model API's stand-in and the fake
// model server), started and stopped by the hooks the suite registers; pages opened in a fresh
// context, with a page that breaks the content-security policy or throws failing its test.
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launch, new_context, screenshot, SCREENSHOT_DIR, type ContextOptions, type Launched } from './browser';
import { install_fake_bridge, type FakeBridgeOptions } from './fake_bridge';
import { start_hosted_api, type HostedApi } from './hosted_api';
import { start_model_server, type ModelScenario, type ModelServer } from './model_server';
import { start_program } from './program';
import { read_ready_line, type ReadyLine } from './ready_line';
import { start_site, type Site } from './site_server';
import { HOSTILE_TEXTS, start_api_standin, type ApiStandin } from './standin';

export const CMDHOST_PROGRAM = process.env.KIVO_CMDHOST || resolve(import.meta.dirname, '../../build/tools/kivo_cmdhost/kivo_cmdhost');

// A file that needs programs of the build calls this at its top: run before the build, it fails
// and names what is missing, rather than skipping its tests and passing having tested nothing.
export function require_programs(...programs: string[]): void {
  const missing = programs.filter((program) => !existsSync(program));
  if (missing.length > 0) throw new Error(`missing test program: ${missing.join(', ')} (build first: cmake --build build)`);
}

export interface Cmdhost {
  ready: ReadyLine; // its address and token
  home: string; // its HOME, a fresh folder removed when it stops
  bridge: { url: string; token: string }; // what the fake bridge forwards to
  stop(): Promise<void>;
}

// kivo_cmdhost with HOME in a fresh folder; `env` adds to its environment.
export async function start_cmdhost(env: (home: string) => NodeJS.ProcessEnv = () => ({})): Promise<Cmdhost> {
  if (!existsSync(CMDHOST_PROGRAM)) throw new Error(`KIVO_CMDHOST names no program: ${CMDHOST_PROGRAM}`);
  const home = mkdtempSync(join(tmpdir(), 'kivo-cmdhost-home-'));
  const host = start_program(CMDHOST_PROGRAM, { ...process.env, HOME: home, ...env(home) });
  const stop = async () => {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const ready = await read_ready_line(host.child);
    if (!ready.token) throw new Error('kivo_cmdhost printed no token');
    return { ready, home, bridge: { url: ready.url, token: ready.token }, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

export interface SuiteOptions {
  // Starts kivo_cmdhost with HOME in a fresh folder; `env` adds to its environment.
  cmdhost?: boolean | { env?: (home: string) => NodeJS.ProcessEnv };
  hosted?: boolean; // the hosted model API's stand-in, reset after each test
  dialogs?: boolean; // alert dialogs are recorded in `alerts` and accepted
}

export interface OpenOptions extends Omit<ContextOptions, 'api'> {
  bridge?: FakeBridgeOptions;
  desktop?: Record<string, unknown>; // the bridge forwards to the suite's kivo_cmdhost, these answers beside
  init?: () => void; // runs in the page before its scripts
  prepare?: (context: BrowserContext) => Promise<unknown>; // runs before the page loads
  before_load?: (page: Page) => Promise<void>; // runs on the page before it navigates
  scrollend?: boolean; // false: the browser is as the desktop's engine: no scrollend event, no scroll anchoring
}

export interface OpenedPage extends Page {
  alerts: string[]; // the texts of alert dialogs, in order (suites with `dialogs`)
  errors: string[]; // error-level console lines and page errors
}

export const DESKTOP_SIZE = { width: 1280, height: 800 };
export const PHONE_SIZE = { width: 390, height: 844 };

export interface Suite {
  api: ApiStandin;
  site: Site;
  browser: Browser;
  hosted: HostedApi; // with `hosted`
  ready: ReadyLine; // kivo_cmdhost's address and token, with `cmdhost`
  home: string; // kivo_cmdhost's HOME, with `cmdhost`
  // What the page's policy refused and the page errors of the current test; checked empty after it.
  faults: string[];
  open(path: string, options?: OpenOptions): Promise<OpenedPage>;
  // Opens the main page; signed in, waits past the start's set-up screen (pass_setup_screen).
  open_app(path: string, options?: OpenOptions): Promise<OpenedPage>;
  context(): BrowserContext;
  close(): Promise<void>; // closes the current test's context ahead of the suite's own clean-up
  // The fake model server on its fixed port for the current test, stopped after it.
  model(scenario: ModelScenario): Promise<ModelServer>;
}

// Records on `faults` what the page's policy refuses and any uncaught page error.
export function watch_faults(page: Page, faults: string[]): void {
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) faults.push(message.text());
  });
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
}

export function browser_suite(options: SuiteOptions = {}): Suite {
  let chromium: Launched | undefined;
  let host: Cmdhost | undefined;
  let context: BrowserContext | null = null;
  let model: ModelServer | null = null;
  let page_now: OpenedPage | null = null; // the current test's last opened page
  const suite = { faults: [] as string[] } as Suite;

  beforeAll(async () => {
    if (options.cmdhost) {
      host = await start_cmdhost(typeof options.cmdhost === 'object' ? options.cmdhost.env : undefined);
      suite.ready = host.ready;
      suite.home = host.home;
    }
    suite.site = await start_site();
    suite.api = await start_api_standin();
    if (options.hosted) suite.hosted = await start_hosted_api();
    chromium = await launch();
    suite.browser = chromium.browser;
  });

  // Everything the file started stops, whatever failed before: a hook of the file's own that
  // throws skips the rest of the hooks of its test (this file's afterEach among them).
  afterAll(async () => {
    await each_of([() => model?.stop(), () => chromium?.close(), () => suite.hosted?.close(), () => suite.api?.close(), () => suite.site?.close(), () => host?.stop()]);
    model = null;
  });

  suite.close = async () => {
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
    context = null;
  };

  afterEach(async (test) => {
    if (test.task.result?.state === 'fail' && page_now) await report_failure(test.task.name, page_now, suite.api);
    page_now = null;
    const seen = [...suite.faults];
    suite.faults.length = 0;
    await each_of([() => suite.close(), () => model?.stop()]);
    model = null;
    suite.api?.reset();
    suite.hosted?.reset();
    expect(seen).toEqual([]);
  });

  suite.context = () => context!;
  suite.model = async (scenario) => {
    await model?.stop();
    model = await start_model_server(scenario);
    return model;
  };
  suite.open = async (path, open_options = {}) => {
    await context?.close();
    context = await new_context(suite.browser, { api: suite.api, ...open_options });
    if (open_options.bridge) await install_fake_bridge(context, open_options.bridge);
    if (open_options.desktop) await install_fake_bridge(context, { cmdhost: host!.bridge, values: open_options.desktop });
    if (open_options.scrollend === false) await context.addInitScript(without_scrollend);
    if (open_options.init) await context.addInitScript(open_options.init);
    if (open_options.prepare) await open_options.prepare(context);
    const page = (await context.newPage()) as OpenedPage;
    page.alerts = [];
    page.errors = [];
    if (options.dialogs) {
      page.on('dialog', (dialog) => {
        page.alerts.push(dialog.message());
        void dialog.accept();
      });
    }
    page.on('console', (message) => {
      if (message.type() === 'error') page.errors.push(message.text());
    });
    page.on('pageerror', (error) => page.errors.push(`page error: ${error.message}`));
    watch_faults(page, suite.faults);
    page_now = page;
    if (open_options.before_load) await open_options.before_load(page);
    await page.goto(suite.site.url + path);
    return page;
  };
  suite.open_app = async (path, open_options = {}) => {
    const page = await suite.open(path, open_options);
    if (open_options.signed_in !== false) await pass_setup_screen(page, open_options.local_models !== null);
    return page;
  };
  return suite;
}

// Runs in the page before its scripts: the browser as the desktop's engine is, without scrollend
// (no handler property, and a listener for it is never added) and without scroll anchoring (the
// view never moves by itself to keep what it shows as content above it changes).
function without_scrollend(): void {
  for (const holder of [window, Document.prototype, HTMLElement.prototype, SVGElement.prototype, MathMLElement.prototype]) delete (holder as { onscrollend?: unknown }).onscrollend;
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (this: EventTarget, type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | AddEventListenerOptions) {
    if (type !== 'scrollend') add.call(this, type, listener, options);
  };
  const unanchored = new CSSStyleSheet();
  unanchored.replaceSync('* { overflow-anchor: none !important; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, unanchored];
}

// Waits for the start's set-up screen to close as it finds the model server, once the signed-in
// page shows (with that screen over it). That check gives the server's answer 3 s; a page starved
// on a machine loaded far past its cores can hear it later, and the screen then says the server is
// missing and offers "Check again", as it would to such a user. Only there, as the screen tells by
// how its check ended, is the second check given its chance: a screen left standing by a check
// that heard the server, or that found nothing listening, fails the test, as does a server that
// never answers. `answers` false: no server is meant to answer, and the wait ends with the first
// check.
export async function pass_setup_screen(page: Page, answers = true): Promise<void> {
  await page.locator('.layout').waitFor({ state: 'attached' });
  const screen = page.locator('[data-screen="setup"]');
  await setup_checked(page);
  if (!answers) return;
  const ended = await setup_outcome(page);
  if (ended && !(ended.state === 'not_installed' && ended.check === 'timed_out')) {
    throw new Error(`the set-up screen stays after its check: ${JSON.stringify(ended)}`);
  }
  if (ended) {
    await screen.getByRole('button', { name: 'Check again' }).click();
    await setup_checked(page);
  }
  await screen.waitFor({ state: 'detached' });
}

// Waits until the set-up screen's check has ended (the screen gone, or showing what it found).
export const setup_checked = (page: Page) => page.locator('[data-screen="setup"][data-state="checking"]').waitFor({ state: 'detached' });

// What the set-up screen shows after its check, and how the check's request for the model list
// ended; null once the screen is gone.
export function setup_outcome(page: Page): Promise<{ state: string | null; check: string | null } | null> {
  return page.evaluate(() => {
    const screen = document.querySelector('[data-screen="setup"]');
    return screen && { state: screen.getAttribute('data-state'), check: screen.getAttribute('data-check') };
  });
}

// How far the view of a scrolled list stands above its true end.
export function distance_to_end(page: Page, list = '.messages'): Promise<number> {
  return page.evaluate((selector) => ((box) => box.scrollHeight - box.clientHeight - box.scrollTop)(document.querySelector(selector)!), list);
}

// Waits until the list's size and place have held for three frames with no reply drawn in pieces;
// answers how far its view then stands above its true end.
export async function settled_distance_to_end(page: Page, list = '.messages'): Promise<number> {
  await page.waitForFunction(
    (selector) => {
      const box = document.querySelector(selector)!;
      const state = `${box.scrollHeight} ${box.clientHeight} ${box.scrollTop}`;
      const w = window as unknown as { __kivo_settling?: { state: string; frames: number } };
      const was = w.__kivo_settling;
      w.__kivo_settling = { state, frames: was?.state === state ? was.frames + 1 : 0 };
      return w.__kivo_settling.frames >= 3 && document.querySelector('.markdown[aria-busy]') === null;
    },
    list,
    { polling: 'raf' },
  );
  return distance_to_end(page, list);
}

// Runs every step in turn, whichever fail, then throws the first failure.
async function each_of(steps: Array<() => Promise<unknown> | undefined>): Promise<void> {
  let first: { error: unknown } | null = null;
  for (const step of steps) {
    try {
      await step();
    } catch (error) {
      first ??= { error };
    }
  }
  if (first) throw first.error;
}

// What a failed test leaves for its reader: the page as it stood, its errors, and the requests
// the stand-in saw.
async function report_failure(name: string, page: OpenedPage, api: ApiStandin | undefined): Promise<void> {
  const file = `failed-${name.replace(/[^\w-]+/g, '_').slice(0, 80)}`;
  const shot = await screenshot(page, file).catch((error: Error) => `none (${error.message})`);
  const requests = (api?.log ?? []).map((r) => `${r.method} ${r.path}`);
  console.error(`[e2e] failed: ${name}\n  screenshot: ${shot}\n  page errors: ${JSON.stringify(page.errors)}\n  requests: ${JSON.stringify(requests)}`);
}

// The service pages' suite: alerts are recorded and accepted.
export const service_suite = (): Suite => browser_suite({ dialogs: true });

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
