// The tools in the page: the tool policy's Permissions tab and approval dialog, and tools run by
// a chat turn.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { start_site, type Site } from './site_server';
import { start_api_standin, type ApiStandin } from './standin';
import { launch, new_context, screenshot, type ContextOptions, type Launched } from './browser';
import { install_fake_bridge, type FakeBridgeOptions } from './fake_bridge';

let site: Site;
let api: ApiStandin;
let chromium: Launched;
let context: BrowserContext | null = null;
// Anything the page's policy refused, and any uncaught page error, fails the test.
let refused: string[] = [];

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
  expect(refused).toEqual([]);
  refused = [];
  await context?.unrouteAll({ behavior: 'ignoreErrors' });
  await context?.close();
  context = null;
  api.reset();
});

interface OpenOptions extends Omit<ContextOptions, 'api'> {
  bridge?: FakeBridgeOptions;
}

async function open(path: string, options: OpenOptions = {}): Promise<Page> {
  context = await new_context(chromium.browser, { api, ...options });
  if (options.bridge) await install_fake_bridge(context, options.bridge);
  const page = await context.newPage();
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) refused.push(message.text());
  });
  page.on('pageerror', (error) => refused.push(`page error: ${error.message}`));
  await page.goto(site.url + path);
  return page;
}

const stored_policy = (page: Page) => page.evaluate(() => localStorage.getItem('kivo_tool_policy'));

describe('the Permissions tab', () => {
  it('changes a policy with the keyboard alone, and resets', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    await page.keyboard.press('Control+k');
    await page.keyboard.type('permissions');
    await page.getByRole('button', { name: 'Tool permissions' }).press('Enter');
    await page.getByRole('heading', { name: 'Tool Permissions' }).waitFor();
    expect(new URL(page.url()).search).toBe('?panel=settings&settings=permissions');
    await page.getByRole('button', { name: 'All (37)' }).waitFor();

    const read_file = page.getByRole('group', { name: 'Policy for read_file' });
    expect(await read_file.getByRole('button', { name: 'allow' }).getAttribute('aria-pressed')).toBe('true');
    await read_file.getByRole('button', { name: 'deny' }).focus();
    await page.keyboard.press('Enter');
    expect(await read_file.getByRole('button', { name: 'deny' }).getAttribute('aria-pressed')).toBe('true');
    expect(JSON.parse((await stored_policy(page))!)).toEqual({ read_file: 'deny' });

    await page.getByRole('button', { name: 'Dangerous (17)' }).press('Space');
    expect(await page.locator('.permission-row').count()).toBe(17);
    expect(await page.locator('.permission-row[data-tool="read_file"]').count()).toBe(0);

    await page.getByRole('button', { name: 'Reset to defaults' }).press('Enter');
    expect(await stored_policy(page)).toBeNull();
    await page.getByRole('button', { name: 'All (37)' }).press('Enter');
    expect(await read_file.getByRole('button', { name: 'allow' }).getAttribute('aria-pressed')).toBe('true');
  });

  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('fits a window of $width×$height', async (size) => {
    const page = await open('/?panel=settings&settings=permissions', { viewport: size });
    await page.getByRole('heading', { name: 'Tool Permissions' }).waitFor();
    const outside = await page.evaluate((width) => {
      const boxes = [...document.querySelectorAll<HTMLElement>('.permissions button, .permission-name')].map((e) => ({
        name: e.getAttribute('aria-label') || e.textContent?.trim() || e.tagName,
        rect: e.getBoundingClientRect(),
      }));
      return boxes.filter((b) => b.rect.width === 0 || b.rect.left < 0 || b.rect.right > width).map((b) => b.name);
    }, size.width);
    expect(outside).toEqual([]);
    await screenshot(page, `permissions-${size.width}x${size.height}`);
  });
});
