import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot, TEST_USER } from './browser';
import { bridge_calls, type FakeBridgeOptions } from './fake_bridge';
import { browser_suite, pass_setup_screen } from './harness';
import { serious_accessibility_faults } from './accessibility';
import { WAIT_MS } from './waits';
import { PROBE_INTERVAL_MS } from '../src/frame/use_model_server';

const suite = browser_suite();
const open = suite.open_app;

const DESKTOP: FakeBridgeOptions = {
  values: {
    get_system_info: { ramGB: 32, ollamaPorts: [11434] },
    check_ollama_warning: null,
    memory_read: {},
    background_peek_briefing: [{ id: 'b1' }, { id: 'b2' }],
    install_update: null,
  },
};

const CONVERSATIONS = [
  {
    id: 'c-2',
    title: 'Plan the trip to Lisbon',
    createdAt: '2026-01-03T10:00:00Z',
    messages: [
      { id: 'm1', role: 'user', content: 'Find me a quiet hotel near Alfama for three nights in May.', timestamp: '2026-01-03T10:00:00Z' },
      {
        id: 'm2',
        role: 'assistant',
        content:
          'Here are three quiet options near Alfama with good reviews:\n\n1. Memmo Alfama — rooftop terrace, river view\n2. Santiago de Alfama — boutique, 19 rooms\n3. Palácio Belmonte — historic, very calm\n\nWant me to check availability for 12–15 May?',
        timestamp: '2026-01-03T10:00:05Z',
        done: true,
      },
    ],
  },
  { id: 'c-1', title: 'Weekly review notes', createdAt: '2026-01-02T09:00:00Z', messages: [] },
];

describe('main page', () => {
  it('shows the frame for a signed-in user, with nothing logged as an error', async () => {
    const page = await open('/', { bridge: { values: { ...DESKTOP.values, conversations_list: [] } } });
    await page.getByText('What can I do for you?').waitFor();
    expect(await page.locator('.user-name').textContent()).toBe(TEST_USER.displayName);
    expect(await page.locator('.avatar').textContent()).toBe('A');
    expect(await page.locator('.header-name').textContent()).toBe('Kivo');
    await page.getByText('No conversations yet.').waitFor();
    await page.locator('.model-label', { hasText: 'Gemma 4' }).waitFor();
    // Two briefing results wait.
    expect(await page.locator('button[title="Background Agents"] .badge').textContent()).toBe('2');
    expect(await page.evaluate(() => document.body.dataset.emotion)).toBe('idle');
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    await expect.poll(() => suite.api.log.some((r) => r.path === '/api/dating/notifications')).toBe(true);
    expect(page.errors).toEqual([]);
    await screenshot(page, 'frame-welcome');
  });

  it('lists stored conversations and selects the most recent', async () => {
    const page = await open('/', { bridge: DESKTOP, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    expect(await page.locator('.header-name').textContent()).toBe('Plan the trip to Lisbon');
    expect(await page.locator('.conv-title').allTextContents()).toEqual(['Plan the trip to Lisbon', 'Weekly review notes']);
    await screenshot(page, 'frame-conversation');
  });

  it('lays the sidebar over the chat on a narrow screen', async () => {
    const page = await open('/', { viewport: { width: 700, height: 800 } });
    await page.getByText('What can I do for you?').waitFor();
    expect(await page.locator('.sidebar').count()).toBe(0);
    expect(await page.locator('.header .pill', { hasText: 'Capabilities' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Show sidebar' }).click();
    await page.locator('.sidebar').waitFor();
    await screenshot(page, 'frame-narrow');
    await page.locator('.backdrop').click({ position: { x: 650, y: 400 } });
    await page.locator('.sidebar').waitFor({ state: 'detached' });
  });

  it('shows the sign-in screen without a session', async () => {
    const page = await open('/', { signed_in: false });
    await page.getByText('Welcome back').waitFor();
    expect(await page.locator('.sidebar').count()).toBe(0);
  });

  it('shows the permission dialog once after onboarding, and not after a reload', async () => {
    const page = await open('/', { storage: { kivo_permissions_checked: '' } });
    await page.locator('[data-screen="permissions"]').waitFor();
    await page.getByRole('button', { name: 'Continue without (limited)' }).click();
    await page.locator('[data-screen="permissions"]').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('kivo_permissions_checked'))).toBe('true');
    await page.reload();
    await pass_setup_screen(page);
    // The panel opens only once nothing covers the page; the dialog would have come before it.
    await page.getByRole('button', { name: 'Capabilities' }).first().click();
    await page.getByRole('dialog', { name: 'What can Kivo do?' }).waitFor();
    expect(await page.locator('[data-screen]').count()).toBe(0);
  });
});

// The window's smallest size, two common ones and a phone.
const WINDOW_SIZES = [
  { width: 800, height: 600 },
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];

interface Box {
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

// Every control in the given areas, with its accessible-ish name and its box.
function control_boxes(page: Page, selector: string): Promise<Box[]> {
  return page.evaluate((selector) => {
    const seen: Box[] = [];
    for (const element of document.querySelectorAll<HTMLElement>(selector)) {
      const rect = element.getBoundingClientRect();
      const name = element.getAttribute('aria-label') || element.textContent?.trim() || element.getAttribute('title') || element.tagName;
      seen.push({ name, x: rect.x, y: rect.y, width: rect.width, height: rect.height });
    }
    return seen;
  }, selector);
}

const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

function expect_on_screen(boxes: Box[], size: { width: number; height: number }) {
  const off = boxes.filter((b) => b.width === 0 || b.height === 0 || b.x < 0 || b.y < 0 || b.x + b.width > size.width || b.y + b.height > size.height);
  expect(off.map((b) => b.name)).toEqual([]);
}

describe.each(WINDOW_SIZES)('the frame at $width×$height', (size) => {
  it('keeps every header, sidebar and composer control on screen, and room for the title', async () => {
    const page = await open('/', { bridge: DESKTOP, viewport: size, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    // Measured in the page's own font: until it has loaded, the text stands in a fallback of other widths.
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    const header = await control_boxes(page, '.header button, .header .presence');
    expect(header.map((b) => b.name)).toEqual(expect.arrayContaining(['Ask', 'Plan', 'Autopilot', 'Loop', 'Open cognitive panel']));
    expect_on_screen(header, size);
    expect_on_screen(await control_boxes(page, '.sidebar button, .composer button, .composer textarea'), size);
    // No header control covers another, and the title keeps readable room.
    for (const [i, a] of header.entries()) {
      for (const b of header.slice(i + 1)) expect(overlaps(a, b), `${a.name} overlaps ${b.name}`).toBe(false);
    }
    const title = (await control_boxes(page, '.header-name'))[0]!;
    expect(title.width).toBeGreaterThanOrEqual(90);
    await screenshot(page, `frame-${size.width}x${size.height}`);
  });

  it('shows a panel whole', async () => {
    const page = await open('/?panel=background', { bridge: DESKTOP, viewport: size });
    await page.locator('section.panel[data-panel="background"]').waitFor();
    expect_on_screen(await control_boxes(page, 'section.panel button'), size);
    await screenshot(page, `panel-${size.width}x${size.height}`);
  });

  it('shows the sign-in screen whole', async () => {
    const page = await open('/', { signed_in: false, viewport: size });
    await page.getByText('Welcome back').waitFor();
    expect_on_screen(await control_boxes(page, '.auth-card, .auth-card button, .auth-card input'), size);
    await screenshot(page, `sign-in-${size.width}x${size.height}`);
  });
});

describe('panels and the address', () => {
  const open_panel = (page: Page) => page.locator('section.panel').getAttribute('data-panel');
  const query = (page: Page) => new URL(page.url()).search;

  it('opens the settings panel on its tab from the address', async () => {
    const page = await open('/?panel=settings&settings=remote');
    await page.locator('section.panel[data-panel="settings"]').waitFor();
    await page.locator('.pn-settings-frame[data-section="system"]').waitFor();
    await screenshot(page, 'frame-settings-panel');
  });

  it('opens nothing for an unknown panel name', async () => {
    const page = await open('/?panel=unknown');
    await page.getByText('What can I do for you?').waitFor();
    expect(await page.locator('section.panel').count()).toBe(0);
  });

  it('follows opening, closing, back and forward', async () => {
    const page = await open('/?x=1');
    await page.getByText('What can I do for you?').waitFor();
    const start_length = await page.evaluate(() => history.length);

    await page.locator('.nav-btn[title="Background Agents"]').click();
    expect(await open_panel(page)).toBe('background');
    expect(query(page)).toBe('?x=1&panel=background');

    await page.goBack();
    await page.locator('section.panel').waitFor({ state: 'detached' });
    expect(query(page)).toBe('?x=1');

    await page.goForward();
    expect(await open_panel(page)).toBe('background');

    // The open panel again (from the palette): the entry is replaced, not added.
    const length_open = await page.evaluate(() => history.length);
    expect(length_open).toBe(start_length + 1);
    await page.keyboard.press('Control+k');
    await page.getByRole('option', { name: 'Background tasks' }).click();
    expect(await open_panel(page)).toBe('background');
    expect(await page.evaluate(() => history.length)).toBe(length_open);

    await page.getByRole('button', { name: 'Close panel' }).click();
    await page.locator('section.panel').waitFor({ state: 'detached' });
    expect(query(page)).toBe('?x=1');
    expect(await page.evaluate(() => history.length)).toBe(length_open);
  });

  it('opens the settings panel on the remote tab from the Remote button', async () => {
    const page = await open('/');
    await page.locator('.nav-btn[title="Remote Access — pair your Mac"]').click();
    await page.locator('.pn-settings-frame[data-section="system"]').waitFor();
    expect(query(page)).toBe('?panel=settings&settings=remote');
  });
});

describe('desktop start-up', () => {
  it('shows the update banner when the shell announces a version, and installs on click', async () => {
    const page = await open('/', { bridge: { ...DESKTOP, errors: { install_update: 'Download failed: 404' } } });
    await page.getByText('What can I do for you?').waitFor();
    expect(await page.locator('.update-banner').count()).toBe(0);
    await page.waitForFunction(() => (window as unknown as { __kivo_fake_bridge__: { emit: (e: string, p: unknown) => number } }).__kivo_fake_bridge__.emit('update-available', '0.6.0') === 1);
    const banner = page.locator('.update-banner');
    await banner.getByText('Kivo 0.6.0 is ready — click to update').waitFor();
    await screenshot(page, 'frame-update-banner');
    await banner.click();
    // The installation failed, so the banner offers the update again.
    await banner.getByText('Kivo 0.6.0 is ready — click to update').waitFor();
    const installs = (await bridge_calls(page)).filter((c) => c.cmd === 'install_update');
    expect(installs).toEqual([{ cmd: 'install_update', ok: false, error: 'Download failed: 404' }]);
  });

  it('reads the machine and the model-server warning', async () => {
    const logs: string[] = [];
    const page = await open('/', {
      bridge: { values: { ...DESKTOP.values, get_system_info: { ramGB: 8, ollamaPorts: [] }, check_ollama_warning: '0.20.4' } },
    });
    page.on('console', (m) => logs.push(m.text()));
    await page.getByText('has a Metal bug on M5').waitFor();
    expect(await page.locator('.notice-warn').textContent()).toContain('⚠️ Ollama 0.20.4 has a Metal bug on M5. Fix: brew pin ollama or downgrade to 0.20.3.');
    await page.locator('.model-button').click();
    const power = page.locator('.menu-item', { hasText: 'Gemma 4 Pro' });
    expect(await power.isDisabled()).toBe(true);
    expect(await power.getAttribute('title')).toBe('Requires 16 GB RAM (you have 8 GB)');
    await power.getByText('needs 16 GB').waitFor();
    await screenshot(page, 'frame-model-menu');
    await page.locator('.notice-warn button').click();
    expect(await page.locator('.notice-warn').count()).toBe(0);
    // The memory is read once the system prompt's module has loaded, which nothing on screen shows.
    await expect
      .poll(async () => (await bridge_calls(page)).map((c) => c.cmd))
      .toEqual(expect.arrayContaining(['get_system_info', 'check_ollama_warning', 'memory_read', 'background_peek_briefing']));
  });

  it('never touches native commands outside the desktop', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    expect(await page.evaluate(() => '__KIVO_IPC__' in window)).toBe(false);
    expect(await page.locator('.seg', { hasText: 'Loop' }).count()).toBe(0);
  });
});

describe('a sidebar taller than the window', () => {
  const SIZE = { width: 800, height: 600 };
  const in_window = (b: Box) => b.width > 0 && b.height > 0 && b.x >= 0 && b.y >= 0 && b.x + b.width <= SIZE.width && b.y + b.height <= SIZE.height;
  const box_of = async (page: Page, selector: string) => (await control_boxes(page, selector))[0]!;
  // What a pointer at the middle of the box would hit: the element itself, not one over it.
  const hit = (page: Page, selector: string) =>
    page.evaluate((selector) => {
      const element = document.querySelector(selector)!;
      const rect = element.getBoundingClientRect();
      return element.contains(document.elementFromPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }, selector);
  const scroll_top = (page: Page, selector: string) => page.locator(selector).evaluate((e) => e.scrollTop);

  // Both model-server notices and the update banner: more than 600 px of sidebar.
  async function open_long_sidebar(): Promise<Page> {
    const page = await open('/', { bridge: { values: { ...DESKTOP.values, check_ollama_warning: '0.20.4' } }, viewport: SIZE });
    await page.locator('.notice-warn').waitFor();
    // The failure notice follows a model test after a probe; a starved page may hear the first
    // probe's answer too late, and the next one comes an interval later.
    await page.locator('.notice-fail').waitFor({ timeout: PROBE_INTERVAL_MS + WAIT_MS });
    await page.waitForFunction(() => (window as unknown as { __kivo_fake_bridge__: { emit: (e: string, p: unknown) => number } }).__kivo_fake_bridge__.emit('update-available', '0.6.0') === 1);
    await page.locator('.update-banner').waitFor();
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    expect(await page.locator('.sidebar').evaluate((e) => e.scrollHeight > e.clientHeight)).toBe(true);
    return page;
  }

  it('scrolls under the wheel and the keyboard, so that Sign out can be reached and clicked', async () => {
    const page = await open_long_sidebar();
    const sign_out = '.nav-btn[title="Sign out"]';
    expect(in_window(await box_of(page, sign_out))).toBe(false);

    // Tab from the banner walks the buttons below it, each brought into view in the sidebar alone.
    await page.locator('.update-banner').focus();
    for (let n = 0; n < 6; n++) await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('title'))).toBe('Sign out');
    expect(in_window(await box_of(page, sign_out))).toBe(true);
    expect(await scroll_top(page, '.layout')).toBe(0);

    await page.locator('.sidebar').evaluate((e) => (e.scrollTop = 0));
    await page.locator('.brand').hover();
    await page.mouse.wheel(0, SIZE.height);
    await expect.poll(async () => in_window(await box_of(page, sign_out))).toBe(true);
    expect(await hit(page, sign_out)).toBe(true);
    expect(await scroll_top(page, '.layout')).toBe(0);
    await screenshot(page, 'frame-sidebar-scrolled-800x600');
    const at = await box_of(page, sign_out);
    await page.mouse.click(at.x + at.width / 2, at.y + at.height / 2);
    await page.getByText('Welcome back').waitFor();
  });

  it('keeps the model menu whole in the window wherever the sidebar is scrolled', async () => {
    const page = await open_long_sidebar();
    for (const end of ['top', 'bottom'] as const) {
      await page.locator('.sidebar').evaluate((e, end) => (e.scrollTop = end === 'top' ? 0 : e.scrollHeight), end);
      await page.locator('.model-button').click();
      const menu = page.locator('.model-menu');
      await menu.waitFor();
      expect(in_window(await box_of(page, '.model-menu')), end).toBe(true);
      // Its last entry is there to click, scrolled into the menu where the room is short.
      await menu.locator('.menu-footer').scrollIntoViewIfNeeded();
      expect(await hit(page, '.model-menu .menu-footer'), end).toBe(true);
      expect(await scroll_top(page, '.layout')).toBe(0);
      await screenshot(page, `frame-sidebar-menu-${end}-800x600`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
    }
  });
});

describe('maker API service', () => {
  it('polls the dating notifications with the session token and shows 9+', async () => {
    // The stand-in answers the count only for a token it issued to this session.
    suite.api.dating.unread = 12;
    const page = await open('/');
    // Asked first, then drawn: a failure says which of the two did not happen.
    await expect.poll(() => suite.api.log.some((r) => r.path === '/api/dating/notifications')).toBe(true);
    await page.locator('button[title="Kivo Dating"] .badge', { hasText: '9+' }).waitFor();
    const request = suite.api.log.find((r) => r.path === '/api/dating/notifications');
    expect(request?.method).toBe('GET');
    expect(request?.headers.authorization).toMatch(/^Bearer [\w-]+\.[\w-]+\.standin$/);
  });

  it('asks the service for the user when the cache has expired', async () => {
    suite.api.answers.set('GET /api/auth/me', { status: 200, body: { user: { ...TEST_USER, displayName: 'Grace Hopper' } } });
    const page = await open('/', {
      storage: { kivo_user_cache: JSON.stringify({ data: TEST_USER, expiresAt: 1 }) },
    });
    await page.locator('.user-name', { hasText: 'Grace Hopper' }).waitFor();
    expect(suite.api.log.filter((r) => r.path === '/api/auth/me')).toHaveLength(1);
  });
});

describe('a browser whose storage is full', () => {
  const FULL = "Could not save this conversation: this browser's storage is full.";

  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('says the conversation was not saved until a save lands, at $width px', async (viewport) => {
    const page = await open('/', {
      viewport,
      storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) },
      // The conversation list no longer fits; everything else still does.
      init: () => {
        const set = Storage.prototype.setItem;
        (window as unknown as { __storage_full__: boolean }).__storage_full__ = true;
        Storage.prototype.setItem = function (key: string, value: string) {
          if (key === 'kivo_conversations' && (window as unknown as { __storage_full__: boolean }).__storage_full__) throw new DOMException('full', 'QuotaExceededError');
          set.call(this, key, value);
        };
      },
    });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    if (viewport.width < 700) await page.getByRole('button', { name: 'Show sidebar' }).click();
    await page.locator('button.new-chat').click();
    await page.getByRole('alert').filter({ hasText: FULL }).waitFor();
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `frame-storage-full-${viewport.width}`);

    await page.evaluate(() => ((window as unknown as { __storage_full__: boolean }).__storage_full__ = false));
    await page.locator('button.new-chat').click();
    await page.getByText(FULL).waitFor({ state: 'detached' });
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo_conversations')!).length)).toBe(3);
  });
});

describe('accessibility', () => {
  it.each([
    { name: 'the signed-in frame', path: '/', signed_in: true, ready: 'Memmo Alfama' },
    { name: 'a panel', path: '/?panel=settings', signed_in: true, ready: 'System Health' },
    { name: 'the sign-in screen', path: '/', signed_in: false, ready: 'Welcome back' },
  ])('$name has no serious finding', async ({ path, signed_in, ready }) => {
    const page = await open(path, { bridge: DESKTOP, signed_in, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText(ready).first().waitFor();
    expect(await serious_accessibility_faults(page)).toEqual([]);
  });
});

describe('keyboard', () => {
  const focused = (page: Page) =>
    page.evaluate(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || '');
  const focus_inside = (page: Page, selector: string) => page.evaluate((s) => !!document.querySelector(s)?.contains(document.activeElement), selector);

  it('keeps focus in an open panel, closes it with Escape and returns focus to its button', async () => {
    const page = await open('/');
    const button = page.locator('.nav-btn[title="Background Agents"]');
    await button.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('dialog', { name: 'Background Agents' });
    await panel.waitFor();
    expect(await panel.getAttribute('aria-modal')).toBe('true');
    expect(await focus_inside(page, 'section.panel')).toBe(true);
    for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      expect(await focus_inside(page, 'section.panel')).toBe(true);
    }
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('Background');
    expect(new URL(page.url()).search).toBe('');
  });

  it('closes the palette with Escape and returns focus to the header button', async () => {
    const page = await open('/');
    await page.getByRole('button', { name: 'Command palette' }).click();
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await palette.waitFor();
    expect(await focused(page)).toBe('Search commands');
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('Command palette ⌘K');
  });

  it('closes the palette over the observer panel with one Escape and the panel with the next', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    await page.getByRole('button', { name: 'Observer paused' }).click();
    const observer = page.getByRole('dialog', { name: 'Screen observer' });
    await observer.waitFor();
    expect(await focus_inside(page, '.observer-panel')).toBe(true);
    await page.keyboard.press('Control+k');
    await page.getByRole('combobox').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('combobox').waitFor({ state: 'detached' });
    expect(await observer.isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await observer.waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('Observer paused');
  });

  it('opens the palette by key position on a layout without Latin letters', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    // Ctrl and the key where K sits, on a Cyrillic layout.
    await page.evaluate(() =>
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'л', code: 'KeyK', ctrlKey: true, bubbles: true })),
    );
    await page.getByRole('dialog', { name: 'Command palette' }).waitFor();
  });

  it('marks the chosen mode as pressed', async () => {
    const page = await open('/');
    await page.getByRole('button', { name: 'Plan', exact: true }).click();
    expect(await page.locator('.header .seg[aria-pressed="true"]').allTextContents()).toEqual(['Plan']);
  });

  it('toggles the command palette with Ctrl+K', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    await page.keyboard.press('Control+k');
    await page.getByRole('dialog', { name: 'Command palette' }).waitFor();
    // The highlighted entry reads at AA as well.
    await page.locator('.palette-option-active').waitFor();
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, 'frame-palette');
    await page.keyboard.press('Control+k');
    await page.getByRole('dialog', { name: 'Command palette' }).waitFor({ state: 'detached' });
  });
});

describe('parts loaded on first use', () => {
  const focus_inside = (page: Page, selector: string) => page.evaluate((s) => !!document.querySelector(s)?.contains(document.activeElement), selector);

  // Try again loads the page afresh: the browser keeps a failed module as failed.
  it('a panel whose file cannot be loaded says so in place, keeps the page and the keyboard, and opens on Try again', async () => {
    // The panel's file cannot be had until the test says so.
    let offline = true;
    const page = await open('/', {
      bridge: DESKTOP,
      viewport: { width: 800, height: 600 },
      prepare: (context) =>
        context.route(/\/assets\/settings_panel-[^/]+\.js$/, (route) => (offline ? route.abort('internetdisconnected') : route.continue())),
    });
    await page.getByText('What can I do for you?').waitFor();
    await page.locator('.nav-btn[title="Settings"]').focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('dialog', { name: 'Settings' });
    await panel.getByRole('alert').getByText('Settings could not be loaded.').waitFor();
    expect(await focus_inside(page, 'section.panel')).toBe(true);
    expect(await page.getByText('What can I do for you?').isVisible()).toBe(true);
    await screenshot(page, 'frame-panel-load-failed-800x600');
    offline = false;
    await panel.getByRole('button', { name: 'Try again' }).click();
    await page.waitForURL(/panel=settings/, { waitUntil: 'load' });
    await panel.locator('.pn-settings-frame').waitFor();
    expect(await panel.getByRole('alert').count()).toBe(0);
    expect(await focus_inside(page, 'section.panel')).toBe(true);
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
  });

  it('shows a reply as plain text when the Markdown renderer cannot be loaded', async () => {
    const page = await open('/', {
      bridge: DESKTOP,
      storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) },
      prepare: (context) => context.route(/\/assets\/markdown-[^/]+\.js$/, (route) => route.abort('internetdisconnected')),
    });
    const reply = page.locator('.message-assistant .message-text');
    await reply.getByText('Want me to check availability', { exact: false }).waitFor();
    expect(await reply.textContent()).toContain('1. Memmo Alfama — rooftop terrace, river view\n2. Santiago de Alfama');
    expect(await page.locator('.message-list').getAttribute('aria-busy')).toBe('false');
    expect(await page.locator('.markdown').count()).toBe(0);
  });
});

describe('the model menu and the canvas', () => {
  const focused = (page: Page) =>
    page.evaluate(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || '');
  const focus_inside = (page: Page, selector: string) => page.evaluate((s) => !!document.querySelector(s)?.contains(document.activeElement), selector);

  // Escape closes the open one; until then Tab and Shift+Tab keep the focus inside it.
  async function holds_keys_until_escape(page: Page, selector: string, opener: string): Promise<void> {
    await page.locator(selector).waitFor();
    expect(await focus_inside(page, selector)).toBe(true);
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      expect(await focus_inside(page, selector), key).toBe(true);
    }
    await page.keyboard.press('Escape');
    await page.locator(selector).waitFor({ state: 'detached' });
    expect(await focused(page)).toContain(opener);
  }

  it('opens the model menu by keyboard, holds the focus, reads at AA on the chosen tier and closes with Escape', async () => {
    const page = await open('/', { bridge: DESKTOP, viewport: { width: 800, height: 600 } });
    await page.locator('.model-label', { hasText: 'Gemma 4' }).waitFor();
    await page.locator('.model-button').focus();
    await page.keyboard.press('Enter');
    await page.locator('.model-menu .menu-item-active').waitFor();
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, 'frame-model-menu-800x600');
    await holds_keys_until_escape(page, '.model-menu', 'Gemma 4');
  });

  it('lays the canvas over the whole screen of a phone, holds the focus there and closes with Escape', async () => {
    const page = await open('/', { bridge: DESKTOP, viewport: { width: 390, height: 844 } });
    await page.getByText('What can I do for you?').waitFor();
    await page.getByRole('button', { name: 'Show canvas' }).click();
    await page.getByRole('dialog', { name: 'Canvas' }).waitFor();
    const [canvas] = await control_boxes(page, '.canvas');
    expect(canvas).toMatchObject({ x: 0, y: 0, width: 390, height: 844 });
    await screenshot(page, 'frame-canvas-390');
    await holds_keys_until_escape(page, '.canvas', 'Show canvas');
  });

  // Below the width where both fit, the canvas lies over the chat; the composer is never squeezed.
  it.each([
    { width: 1280, height: 800, beside: true },
    { width: 1024, height: 768, beside: true },
    { width: 800, height: 600, beside: false },
  ])('at $width×$height the canvas lies beside the chat: $beside', async ({ width, height, beside }) => {
    const page = await open('/', { bridge: DESKTOP, viewport: { width, height }, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Show canvas' }).click();
    await page.getByText('AI-generated HTML will render here').waitFor();
    const [canvas] = await control_boxes(page, '.canvas');
    const [column] = await control_boxes(page, '.chat-column');
    const [composer] = await control_boxes(page, '.composer');
    expect(overlaps(canvas!, column!)).toBe(!beside);
    if (!beside) expect([canvas!.x, canvas!.width]).toEqual([column!.x, column!.width]);
    expect(composer!.width).toBeGreaterThanOrEqual(300);
    expect_on_screen([canvas!], { width, height });
    await screenshot(page, `frame-canvas-${width}x${height}`);
  });
});

describe('conversation delete buttons', () => {
  const opacity = (page: Page, title: string) =>
    page.locator('.conv', { hasText: title }).locator('.conv-delete').evaluate((b) => getComputedStyle(b).opacity);

  it('show as soon as the keyboard reaches their row, and delete with Enter', async () => {
    const page = await open('/', { bridge: DESKTOP, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    expect(await opacity(page, 'Weekly review notes')).toBe('0');
    await page.locator('.conv-title', { hasText: 'Weekly review notes' }).focus();
    await expect.poll(() => opacity(page, 'Weekly review notes')).toBe('1');
    await page.keyboard.press('Tab');
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Delete Weekly review notes');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.conv-title').allTextContents()).toEqual(['Plan the trip to Lisbon']);
  });

  it('show on a touch screen without hovering', async () => {
    const page = await open('/', { bridge: DESKTOP, has_touch: true, viewport: { width: 390, height: 844 }, storage: { kivo_conversations: JSON.stringify(CONVERSATIONS) } });
    await page.getByText('Memmo Alfama', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Show sidebar' }).click();
    await page.locator('.sidebar').waitFor();
    expect([await opacity(page, 'Plan the trip to Lisbon'), await opacity(page, 'Weekly review notes')]).toEqual(['1', '1']);
    await screenshot(page, 'frame-conversations-touch-390');
  });
});

describe('error guard', () => {
  it('shows its texts when drawing fails, and draws again on Try again', async () => {
    const errors: string[] = [];
    // A web view whose media queries fail makes the frame throw while it draws.
    const page = await suite.open('/', {
      init: () => {
        const real = window.matchMedia.bind(window);
        (window as unknown as { __restore_media__: () => void }).__restore_media__ = () => (window.matchMedia = real);
        window.matchMedia = () => {
          throw new Error('matchMedia is not available');
        };
      },
    });
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    const guard = page.getByRole('alert');
    await guard.getByText('Something went wrong').waitFor();
    await guard.getByText('matchMedia is not available').waitFor();
    expect(await guard.getByRole('button').textContent()).toBe(' Try again');
    await screenshot(page, 'error-guard');
    await page.evaluate(() => (window as unknown as { __restore_media__: () => void }).__restore_media__());
    await guard.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('What can I do for you?').waitFor();
  });
});

describe('404 page', () => {
  it('is served for /404 with its title and texts, while unknown paths get the main page', async () => {
    const page = await suite.open('/404');
    await page.getByText('This page could not be found.').waitFor();
    expect(await page.title()).toBe('404: This page could not be found.');
    expect(await page.locator('h1').textContent()).toBe('404');
    expect(await page.locator('meta[name="robots"]').getAttribute('content')).toBe('noindex');
    await screenshot(page, 'not-found');

    await page.goto(`${suite.site.url}/no/such/page`);
    await page.getByText('What can I do for you?').waitFor();
  });
});
