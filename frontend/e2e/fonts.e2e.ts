// The pages paint from the build alone: the "Inter" faces come from the pages' own origin, and
// no request goes to a web-font service, whatever page the window or a browser opens first.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { start_site, type Site } from './site_server';
import { start_api_standin, type ApiStandin } from './standin';
import { launch, new_context, type Launched } from './browser';

const FONT_HOSTS = ['fonts.googleapis.com', 'fonts.gstatic.com', 'api.fontshare.com', 'cdn.fontshare.com'];
const WEIGHTS = ['400', '500', '600', '700'];

let site: Site;
let api: ApiStandin;
let chromium: Launched;
let context: BrowserContext | null = null;

beforeAll(async () => {
  site = await start_site();
  api = await start_api_standin();
  chromium = await launch();
});

afterAll(async () => {
  await chromium?.close();
  await api?.close();
  await site?.close();
});

afterEach(async () => {
  await context?.close();
  context = null;
  api.reset();
});

function is_loopback(url: string): boolean {
  const host = new URL(url).hostname;
  return host === '127.0.0.1' || host === 'localhost' || host === '[::1]';
}

describe('fonts from the build', () => {
  it.each([
    { page: 'the main page', path: '/', signed_in: true },
    { page: 'the sign-in screen', path: '/', signed_in: false },
    { page: 'a marketing page', path: '/features', signed_in: false },
    { page: 'a Swedish marketing page', path: '/sv/landing', signed_in: false },
    { page: 'a service page', path: '/marketplace', signed_in: true },
  ])('$page ($path) draws in Inter without asking a font service', async ({ path, signed_in }) => {
    context = await new_context(chromium.browser, { api, signed_in });
    const outside: string[] = [];
    const font_files: string[] = [];
    context.on('request', (request) => {
      const url = request.url();
      if (!is_loopback(url)) outside.push(url);
      else if (/\.woff2$/.test(new URL(url).pathname)) font_files.push(new URL(url).pathname);
    });
    const refused: string[] = [];
    const page = await context.newPage();
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) refused.push(message.text());
    });
    await page.goto(site.url + path, { waitUntil: 'load' });

    // Every weight the pages use loads as a face named Inter; until the page has them all, the
    // page is not past its font requests.
    const faces = await page.evaluate(async (weights) => {
      const lists = await Promise.all(weights.map((weight) => document.fonts.load(`${weight} 16px Inter`)));
      return lists.map((list) => list.map((face) => `${face.family} ${face.weight} ${face.status}`));
    }, WEIGHTS);
    WEIGHTS.forEach((weight, index) => expect(faces[index]).toContain(`Inter ${weight} loaded`));
    expect(await page.evaluate(() => document.fonts.check('16px Inter') && document.fonts.check('700 16px Inter'))).toBe(true);
    expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toMatch(/^"?Inter"?,/);

    expect(font_files.length).toBeGreaterThan(0);
    expect(font_files.every((file) => /^\/assets\/inter-[a-z-]+-[4-7]00-normal-[\w-]+\.woff2$/.test(file))).toBe(true);
    expect(outside.filter((url) => FONT_HOSTS.includes(new URL(url).hostname))).toEqual([]);
    expect(refused).toEqual([]);
  });

  it('ships the font licence beside the faces', async () => {
    context = await new_context(chromium.browser, { api, signed_in: false });
    const page = await context.newPage();
    const response = await page.goto(`${site.url}/licenses/inter-font.txt`);
    expect(response?.status()).toBe(200);
    expect(await response?.text()).toContain('SIL OPEN FONT LICENSE');
  });
});
