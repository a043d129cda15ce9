// The first-run road of the desktop page: the setup screen when no model server answers, the
// onboarding and the permission dialog on a fresh profile (by keyboard), and the capabilities
// panel sending a preset. Native commands are kivo_cmdhost's, the model server kivo_fake_model.
// holds: port_11434
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serious_accessibility_faults } from './accessibility';
import { screenshot, TEST_USER, type ContextOptions } from './browser';
import { MODEL_TEST_OK } from './chat_turns';
import { bridge_calls } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, pass_setup_screen, require_programs, setup_checked, setup_outcome } from './harness';
import { fake_model_program } from './model_server';
import { STANDIN_PASSWORD } from './standin';

require_programs(CMDHOST_PROGRAM, fake_model_program());

describe('first run', () => {
  const suite = browser_suite({ cmdhost: true });

  const open = (options: Omit<ContextOptions, 'api'>) =>
    suite.open_app('/', { viewport: { width: 800, height: 600 }, ...options, desktop: { get_system_info: { ramGB: 16, ollamaPorts: [11434] } } });

  // Screenshots at 800×600 and 390 px wide, each with the accessibility check.
  async function look(page: Page, name: string): Promise<void> {
    await page.setViewportSize({ width: 800, height: 600 });
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `${name}-800x600`);
    await page.setViewportSize({ width: 390, height: 780 });
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `${name}-390`);
    await page.setViewportSize({ width: 800, height: 600 });
  }

  // The text of the control that has the keyboard; none when the page body or a dialog's own box
  // has it (their text holds every control's, so a name would be found in it with no control focused).
  const focused = (page: Page) =>
    page.evaluate(() => {
      const active = document.activeElement;
      return !active || active === document.body || active.getAttribute('role') === 'dialog' ? '' : (active.textContent?.trim() ?? '');
    });

  async function tab_to(page: Page, text: string): Promise<void> {
    for (let i = 0; i < 20 && (await focused(page)) !== text; i++) await page.keyboard.press('Tab');
    expect(await focused(page)).toBe(text);
  }

  it('closes the setup screen by itself once its check hears the model server', async () => {
    const model = await suite.model({ replies: { chat: [MODEL_TEST_OK] } });
    const page = await suite.open('/', { viewport: { width: 800, height: 600 }, model_server: true, desktop: { get_system_info: { ramGB: 16, ollamaPorts: [11434] } } });
    await page.locator('.layout').waitFor({ state: 'attached' });
    // The check gives the server's answer 3 s: only a check that heard none in that time (a page
    // starved on a machine loaded far past its cores) may leave the screen standing, and then
    // "Check again" is the user's to press. Every check that hears the server closes it.
    for (let checks = 1; ; checks++) {
      await setup_checked(page);
      const ended = await setup_outcome(page);
      if (ended === null) break;
      expect(ended).toEqual({ state: 'not_installed', check: 'timed_out' });
      expect(checks).toBeLessThan(5);
      await page.getByRole('button', { name: 'Check again' }).click();
    }
    await page.getByRole('textbox', { name: 'Message Kivo' }).waitFor();
    expect(model.requests().filter((r) => r.path === '/api/tags').length).toBeGreaterThan(0);
  });

  it('starts on the setup screen without a model server; the repair ends with the native refusal and Skip reaches the assistant', async () => {
    const page = await open({ local_models: null });
    const card = page.getByRole('dialog', { name: "Set up Kivo's AI engine" });
    await card.waitFor();
    expect(await setup_outcome(page)).toEqual({ state: 'not_installed', check: 'unreachable' });
    // The routing switch starts on Auto, so the screen promises nothing about data staying here.
    await card.getByText('One-time setup. Takes 2 minutes. Kivo runs on your computer; only messages answered by a cloud model leave it.').waitFor();
    expect((await bridge_calls(page, 'script_applescript')).map((c) => c.ok)).toEqual([false]);

    expect(await focused(page)).toBe('Install AI Engine (one click)');
    await page.keyboard.press('Enter');
    await card
      .getByText('Failed: Ollama downgrade is macOS-only. Please manually install v0.20.3 from https://github.com/ollama/ollama/releases/tag/v0.20.3. Try the manual download below.')
      .waitFor();
    await look(page, 'setup-not-installed');

    await tab_to(page, "Skip — I'll use Cloud mode");
    await page.keyboard.press('Enter');
    await card.waitFor({ state: 'detached' });
    const composer = page.getByRole('textbox', { name: 'Message Kivo' });
    await composer.click();
    await composer.fill('hello');
    expect(await composer.inputValue()).toBe('hello');
  });

  it('shows the setup screen again at a second sign-in in the same page while no model server answers', async () => {
    const page = await open({ local_models: null });
    const card = page.getByRole('dialog', { name: "Set up Kivo's AI engine" });
    await card.getByRole('button', { name: "Skip — I'll use Cloud mode" }).click();
    await card.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByLabel('Email address').fill(TEST_USER.email);
    await page.getByLabel('Password', { exact: true }).fill(STANDIN_PASSWORD);
    await page.getByRole('button', { name: 'Sign In' }).click();
    await card.waitFor();
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
  });

  it('walks a fresh profile through onboarding and permissions by keyboard, never again after a reload, and sends a preset from the capabilities panel', async () => {
    const prompt = "Check what's running on port 3000 using `lsof -i :3000`. Tell me what it is and offer to kill it.";
    await suite.model({ replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, content: 'Nothing is running on port 3000.' }] } });
    const page = await open({ model_server: true, first_start: true });
    const cdp = await page.context().newCDPSession(page);

    const intro = page.getByRole('dialog', { name: 'Meet Kivo' });
    await intro.waitFor();
    await expect.poll(() => focused(page)).toBe('Show me what you can do');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'I control your Mac' }).waitFor();
    await tab_to(page, 'Skip');
    // Skip's Enter and the next are sent back to back, as a quick typist or a busy machine delivers
    // them: the Skip button goes with its step, and the first life mode must already have the
    // keyboard when the second Enter comes, which toggles it once.
    const enter = [
      { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
      { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 },
    ] as const;
    await Promise.all([...enter, ...enter].map((event) => cdp.send('Input.dispatchKeyEvent', event)));
    await page.getByRole('dialog', { name: 'Pick your style' }).waitFor();
    expect(await page.getByRole('progressbar', { name: 'Introduction progress' }).getAttribute('aria-valuenow')).toBe('3');
    const pillars = page.getByRole('dialog', { name: 'Pick your style' }).locator('.pillar');
    await expect.poll(() => pillars.nth(0).getAttribute('aria-pressed')).toBe('true');
    expect(await focused(page)).toContain('Morning Command Center');
    // Tab moves to the next life mode, Space toggles that one.
    await page.keyboard.press('Tab');
    await expect.poll(() => focused(page)).toContain('Deep Work Shield');
    await page.keyboard.press('Space');
    await page.getByText('Selected: ☀️ 🎯').waitFor();
    await tab_to(page, 'Activate 2 modes');
    await look(page, 'onboarding-pillars');
    await tab_to(page, 'Activate 2 modes');
    await page.keyboard.press('Enter');

    // kivo_cmdhost has no permission check: all four show as missing.
    const permissions = page.getByRole('dialog', { name: 'Set up Kivo' });
    await permissions.waitFor();
    expect(await permissions.getByRole('button', { name: '4 required' }).isDisabled()).toBe(true);
    expect((await bridge_calls(page, 'check_permissions')).map((c) => c.error)).toEqual(['Command check_permissions not found']);
    await look(page, 'permissions');
    await tab_to(page, 'Continue without (limited)');
    await page.keyboard.press('Enter');
    await permissions.waitFor({ state: 'detached' });
    const stored = await page.evaluate(() => ['kivo_onboarding_complete', 'kivo_permissions_checked', 'kivo_active_pillars'].map((k) => localStorage.getItem(k)));
    expect(stored).toEqual(['true', 'true', '["morning","focus"]']);

    await page.reload();
    await pass_setup_screen(page);
    await page.getByRole('button', { name: 'Capabilities' }).first().click();
    const panel = page.getByRole('dialog', { name: 'What can Kivo do?' });
    await panel.waitFor();
    await panel.getByRole('tab', { name: /^All Tools \(\d+\)$/ }).waitFor();
    await look(page, 'capabilities');
    await panel.getByRole('button', { name: 'Developer' }).click();
    expect(await panel.locator('[data-preset]').evaluateAll((cards) => cards.map((c) => c.getAttribute('data-preset')))).toEqual(['dev-status', 'kill-port']);
    await panel.getByRole('button', { name: /Kill Port/ }).click();
    await panel.waitFor({ state: 'detached' });
    // The preset's prompt is sent as the user's turn (how the turn answers it is the chat's matter:
    // a request like this one goes to the agent team).
    await page.locator('.message-user').filter({ hasText: prompt }).waitFor();
    await page.getByRole('button', { name: 'Stop generating' }).waitFor({ state: 'detached' });

    // The reply came after everything the start-up shows: neither screen came back.
    expect(await page.locator('[data-screen="onboarding"], [data-screen="permissions"]').count()).toBe(0);
    expect(await bridge_calls(page, 'check_permissions')).toEqual([]);
  });
});
