// The style sheets stay in their families in the real page: a panel's sheet, loaded when the panel
// first opens, leaves the main page's elements as they were drawn, and the site's other pages load
// none of the main page's layout.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serious_accessibility_faults } from './accessibility';
import { screenshot } from './browser';
import { browser_suite } from './harness';
import { PANEL_NAMES, type PanelName } from '../src/panels/panels';
import { PROBE_INTERVAL_MS } from '../src/frame/use_model_server';
import { WAIT_MS } from './waits';

const SMALL = { width: 800, height: 600 };

// Every computed property of the sidebar and of each element in it, keyed by the element's place.
function sidebar_styles(page: Page): Promise<Record<string, Record<string, string>>> {
  return page.evaluate(() => {
    const found: Record<string, Record<string, string>> = {};
    const sidebar = document.querySelector('.sidebar')!;
    [sidebar, ...sidebar.querySelectorAll('*')].forEach((element, index) => {
      const style = getComputedStyle(element);
      const values: Record<string, string> = {};
      for (const name of style) values[name] = style.getPropertyValue(name);
      found[`${index} ${element.tagName.toLowerCase()}.${[...element.classList].join('.')}`] = values;
    });
    return found;
  });
}

// Where two snapshots differ, one line per element and property.
function differences(before: Record<string, Record<string, string>>, after: Record<string, Record<string, string>>): string[] {
  const lines: string[] = [];
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    const a = before[key] ?? {};
    const b = after[key] ?? {};
    for (const name of new Set([...Object.keys(a), ...Object.keys(b)])) {
      if (a[name] !== b[name]) lines.push(`${key} ${name}: ${a[name]} -> ${b[name]}`);
    }
  }
  return lines;
}

// Whether any sheet of the page gives the main page's layout a rule.
const has_main_layout = (page: Page) =>
  page.evaluate(() =>
    [...document.styleSheets].some((sheet) => [...sheet.cssRules].some((rule) => rule instanceof CSSStyleRule && /(^|,\s*)\.(sidebar|layout|composer-wrap)\b/.test(rule.selectorText))),
  );

describe('the style sheets in the page', () => {
  const suite = browser_suite({ cmdhost: true });
  // A desktop whose model server has the known fault: the sidebar shows its amber warning and its
  // red failure notice, the two a panel's sheet once turned into information.
  const open_main = (path = '/') =>
    suite.open_app(path, { viewport: SMALL, desktop: { get_system_info: { ramGB: 16, ollamaPorts: [11434] }, check_ollama_warning: '0.20.4' } });

  // Opens a panel as a history move would, and waits for its inside.
  async function open_panel(page: Page, name: PanelName) {
    await page.evaluate((panel) => {
      history.pushState(null, '', `/?panel=${panel}`);
      dispatchEvent(new PopStateEvent('popstate'));
    }, name);
    const panel = page.locator(`[data-panel="${name}"]`);
    await panel.waitFor();
    await expect.poll(() => panel.locator('.lazy-loading').count()).toBe(0);
    return panel;
  }

  // No pointer over the sidebar and no focus in it, so its snapshot shows the resting state.
  async function at_rest(page: Page) {
    await page.mouse.move(SMALL.width - 1, SMALL.height - 1);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  }

  // The main page with both notices drawn, at rest. The red one follows a probe that found the
  // model server; a starved page can hear the first probe's answer too late, and then the next
  // probe, one interval later, finds it.
  async function main_at_rest(): Promise<Page> {
    const page = await open_main();
    await page.locator('.notice-warn').waitFor();
    await page.locator('.notice-fail').waitFor({ timeout: PROBE_INTERVAL_MS + WAIT_MS });
    await at_rest(page);
    return page;
  }

  it('draws the sidebar as its own sheet says, in colours with contrast', async () => {
    const page = await main_at_rest();
    // As drawn by the main page's sheet: amber and red notices, the 32 px avatar with its gradient.
    const look = (selector: string, name: string) => page.locator(selector).evaluate((e, n) => getComputedStyle(e).getPropertyValue(n), name);
    expect(await look('.notice-warn', 'color')).toBe('rgb(253, 230, 138)');
    expect(await look('.notice-fail', 'color')).toBe('rgb(254, 202, 202)');
    expect(await look('.sidebar .avatar', 'width')).toBe('32px');
    expect(await look('.sidebar .avatar', 'background-image')).toMatch(/^linear-gradient/);
    expect(await has_main_layout(page)).toBe(true);
    // The colours the sheets give keep their contrast. (The sidebar's layout at this height, with
    // both notices, has its own test in frame.e2e.ts.)
    expect((await serious_accessibility_faults(page)).filter((fault) => fault.startsWith('color-contrast'))).toEqual([]);
  });

  // One panel a test: each loads its own sheet when it first opens.
  it.each(PANEL_NAMES)('opening and closing the %s panel leaves the sidebar as it was drawn', async (name) => {
    const page = await main_at_rest();
    const before = await sidebar_styles(page);
    const panel = await open_panel(page, name);
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await at_rest(page);
    expect(differences(before, await sidebar_styles(page))).toEqual([]);
    await screenshot(page, `styles-main-after-${name}-800`);
  });

  it('shows the training bar of the dashboard at 800×600', async () => {
    const page = await open_main('/?panel=improvement');
    const bar = page.getByRole('progressbar', { name: 'Training examples' });
    await bar.waitFor();
    const box = await bar.boundingBox();
    expect(box!.height).toBeGreaterThan(0);
    expect(box!.width).toBeGreaterThan(0);
  });

  it.each([
    ['marketing', '/landing'],
    ['service', '/marketplace'],
    ['dating', '/dating'],
  ])('the %s page loads none of the main page\'s layout', async (family, path) => {
    const page = await suite.open(path, { viewport: SMALL, signed_in: false });
    await page.waitForLoadState('load');
    expect(await has_main_layout(page)).toBe(false);
    // The base sheet still draws its buttons.
    expect(await page.evaluate(() => [...document.styleSheets].some((sheet) => [...sheet.cssRules].some((rule) => rule instanceof CSSStyleRule && rule.selectorText === '.btn')))).toBe(true);
    await screenshot(page, `styles-${family}-800`);
  });
});
