// The side panels against the real native side: the background scheduler, the stores and the
// training log of kivo_cmdhost behind the desktop bridge, kivo_fake_model on the model server's
// port for the model library, and a real kivo_gateway for the gateway card.
// holds: port_11434
// holds: port_18790
// holds: port_18791
// holds: port_18792
// holds: port_18793
import { readFileSync } from 'node:fs';
import { createServer, type Server, type Socket } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { CLOUD_AWARE_TEXTS } from '../src/platform/privacy';
import { serious_accessibility_faults } from './accessibility';
import { screenshot } from './browser';
import { invoke_native } from './chat_turns';
import { bridge_calls } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';
import { fake_model_program, type ModelScenario, type ModelServer } from './model_server';
import { start_program } from './program';

const gateway_program = process.env.KIVO_GATEWAY || resolve(dirname(CMDHOST_PROGRAM), '../../src/gateway/main/kivo_gateway');
require_programs(CMDHOST_PROGRAM, fake_model_program(), gateway_program);

const SMALL = { width: 800, height: 600 };
const NARROW = { width: 390, height: 844 };

describe('the panels', () => {
  const suite = browser_suite({ cmdhost: true });
  let model: ModelServer | null = null;
  let cleanups: Array<() => Promise<void>> = [];

  beforeAll(async () => {
    // The seeded task runs daily at 2:00; switched off, it cannot add a result while a test runs.
    expect((await invoke_native(suite.ready, 'background_toggle_task', { id: 'auto-train-gemma4', enabled: false })).ok).toBe(true);
  });

  afterEach(async () => {
    await suite.close();
    for (const cleanup of cleanups.reverse()) await cleanup();
    // Each test starts with the seeded task alone and an empty briefing.
    for (const task of await native_tasks()) {
      if (task.id !== 'auto-train-gemma4') await invoke_native(suite.ready, 'background_remove_task', { id: task.id });
    }
    await invoke_native(suite.ready, 'background_get_briefing', {});
    cleanups = [];
  });

  async function open(path: string, viewport = SMALL, scenario: ModelScenario | null = null): Promise<Page> {
    if (scenario) model = await suite.model(scenario);
    return suite.open_app(path, { viewport, model_server: !!scenario, desktop: { get_system_info: { ramGB: 16, ollamaPorts: [11434] } } });
  }

  const focused = (page: Page) =>
    page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || '');
  // Moves the focus with Tab alone until it reaches the control.
  const tab_to = async (page: Page, control: Locator) => {
    const reached = () => control.evaluate((e) => e === document.activeElement);
    for (let i = 0; i < 40 && !(await reached()); i++) await page.keyboard.press('Tab');
    expect(await reached()).toBe(true);
  };
  // The open panel at its top and scrolled to its end, so the whole of it is seen.
  const panel_screenshots = async (page: Page, name: string) => {
    const body = page.locator('.panel-body');
    await body.evaluate((e) => e.scrollTo(0, 0));
    await screenshot(page, `${name}-top`);
    await body.evaluate((e) => e.scrollTo(0, e.scrollHeight));
    await screenshot(page, `${name}-end`);
  };

  const native_tasks = async () => (await invoke_native(suite.ready, 'background_list_tasks', {})).value as Array<Record<string, unknown>>;
  const badge = (page: Page) => page.locator('.nav-btn[title="Background Agents"] .badge');

  it('lists the seeded task, adds a preset, switches it, runs it, and reads and clears the briefing', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    // Routing starts on Auto, where a message may go to a cloud model.
    await page.locator('.composer-note', { hasText: CLOUD_AWARE_TEXTS.composer }).waitFor();
    await page.locator('.nav-btn[title="Background Agents"]').click();
    const panel = page.getByRole('dialog', { name: 'Background Agents' });
    const seeded = panel.locator('[data-task="Auto-train Gemma 4"]');
    await seeded.getByText('Daily at 2:00 AM').waitFor();
    await seeded.getByText('1 action', { exact: true }).waitFor();
    await panel_screenshots(page, 'panels-background-tasks-800');

    await panel.getByRole('button', { name: /^Monitor Git Status/ }).click();
    const card = panel.locator('[data-task="Monitor Git Status"]');
    await card.getByText('Every 30 min', { exact: true }).waitFor();
    const added = (await native_tasks()).find((t) => t.name === 'Monitor Git Status')!;
    expect(added).toMatchObject({ schedule: { type: 'interval', minutes: 30 }, actions: [{ type: 'git_status', repo_path: '.' }], enabled: true });
    expect(added.id).not.toBe('');

    await card.getByRole('button', { name: 'Disable Monitor Git Status' }).click();
    await card.getByRole('button', { name: 'Enable Monitor Git Status' }).waitFor();
    expect((await native_tasks()).find((t) => t.name === 'Monitor Git Status')!.enabled).toBe(false);

    expect(await badge(page).count()).toBe(0);
    await card.getByRole('button', { name: 'Run now: Monitor Git Status' }).click();
    await panel.getByRole('tab', { name: 'Briefing (1)' }).click();
    await badge(page).getByText('1').waitFor();
    await card.waitFor({ state: 'detached' });
    const result = panel.locator('.pn-bg-result', { hasText: 'Monitor Git Status' });
    await result.getByRole('button').click();
    await result.getByText('git_status', { exact: false }).first().waitFor();
    await screenshot(page, 'panels-background-briefing-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);

    await panel.getByRole('button', { name: 'Clear all' }).click();
    await panel.getByText('No briefing results yet').waitFor();
    await badge(page).waitFor({ state: 'detached' });
    expect((await invoke_native(suite.ready, 'background_peek_briefing', {})).value).toEqual([]);
    await panel.getByRole('tab', { name: 'Tasks (2)' }).click();
    await panel.getByText('Last run: just now').waitFor();
  });

  it('adds a task from the form by keyboard alone at 390 px, and one Escape closes only the top dialog', async () => {
    const page = await open('/', NARROW);
    await page.getByText('What can I do for you?').waitFor();
    await page.getByRole('button', { name: /sidebar/i }).first().click();
    const opener = page.locator('.nav-btn[title="Background Agents"]');
    await opener.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('dialog', { name: 'Background Agents' });
    await panel.locator('[data-task="Auto-train Gemma 4"]').waitFor();
    await panel.getByRole('tab', { name: 'Tasks (1)' }).focus();
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Add Task');

    await page.keyboard.press('Tab');
    await page.keyboard.type('  Weekly report  ');
    await tab_to(page, panel.getByRole('button', { name: 'Daily' }));
    await page.keyboard.press('Enter');
    await tab_to(page, panel.getByRole('spinbutton', { name: 'Hour' }));
    await page.keyboard.type('24');
    await page.keyboard.press('Tab');
    await page.keyboard.type('60');
    await tab_to(page, panel.getByRole('button', { name: 'Add Action' }));
    await page.keyboard.press('Enter');
    await tab_to(page, panel.getByRole('textbox', { name: 'Run Command' }));
    await page.keyboard.type('echo weekly');
    await page.keyboard.press('Enter');
    await panel.getByText('Actions (1)').waitFor();
    await screenshot(page, 'panels-background-form-390');
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await tab_to(page, panel.getByRole('button', { name: 'Save Task' }));
    await page.keyboard.press('Enter');
    const card = panel.locator('[data-task="Weekly report"]');
    await card.getByText('Daily at 11:59 PM').waitFor();
    const saved = (await native_tasks()).find((t) => t.name === 'Weekly report')!;
    expect(saved).toMatchObject({ description: '', schedule: { type: 'daily', hour: 23, minute: 59 }, actions: [{ type: 'run_command', command: 'echo weekly' }] });

    // The palette over the panel: the first Escape closes the palette, the second the panel.
    await card.getByRole('button', { name: 'Run now: Weekly report' }).focus();
    await page.keyboard.press('Control+k');
    await page.getByRole('combobox').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('combobox').waitFor({ state: 'detached' });
    expect(await panel.isVisible()).toBe(true);
    expect(await focused(page)).toBe('Run now: Weekly report');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    expect(await focused(page)).toBe('Background');
  });

  it('lists the model server\'s models and pulls a custom model with its progress', async () => {
    const page = await open('/?panel=settings&settings=connection', SMALL, {
      models: [
        { name: 'gemma4:latest', size: 1_500_000_000, details: { parameter_size: '8.0B' } },
        { name: 'tiny:1b', size: 999_999_999, details: { parameter_size: '1B' } },
      ],
      replies: {
        pull: [
          { match: { name: 'mistral:latest' }, lines: [{ status: 'pulling manifest' }, { status: 'downloading', completed: 50, total: 100 }, { status: 'success' }] },
          { match: { name: 'llama3:8b' }, lines: [{ status: 'pulling manifest' }, { status: 'downloading', completed: 50, total: 200 }, { status: 'success' }], hang_after: 2 },
          { match: { name: 'qwen3:8b' }, lines: [{ status: 'downloading', completed: 10, total: 100 }, { status: 'success' }], hang_after: 1 },
        ],
      },
    });
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.locator('[data-card="ollama"]').getByText('Connected').waitFor();
    await tab_to(page, settings.getByRole('button', { name: 'Models', exact: true }));
    await page.keyboard.press('Enter');
    await settings.getByText('2 models installed').waitFor();
    await settings.locator('[data-model="gemma4:latest"]').getByText('8.0B params · 1.5 GB').waitFor();
    await settings.locator('[data-model="tiny:1b"]').getByText('1B params · 1000 MB').waitFor();
    await screenshot(page, 'panels-settings-models-800');

    await settings.getByRole('tab', { name: 'Browse' }).click();
    await settings.locator('[data-model="gemma4:e4b"]').getByText('Installed').waitFor();
    await settings.getByRole('button', { name: 'Download Qwen 3' }).click();
    await settings.getByRole('progressbar', { name: 'Downloading Qwen 3' }).getByText('10%').waitFor();
    // One catalog download at a time.
    expect(await settings.getByRole('button', { name: 'Download Devstral' }).isDisabled()).toBe(true);
    expect(await serious_accessibility_faults(page)).toEqual([]);

    // A custom pull runs beside it.
    await settings.getByRole('tab', { name: 'Custom' }).click();
    const name = settings.getByRole('textbox', { name: 'Ollama model name' });
    await name.fill('mistral:latest');
    await name.press('Enter');
    // The finished pull shows its outcome without the last percentage.
    await settings.getByRole('status').getByText('Done!', { exact: true }).waitFor();
    expect(await name.inputValue()).toBe('');
    await name.fill('llama3:8b');
    await settings.getByRole('button', { name: 'Pull' }).click();
    await settings.getByRole('status').getByText('downloading 25%').waitFor();
    await screenshot(page, 'panels-settings-pull-800');
    const pulls = model!.requests().filter((r) => r.path === '/api/pull').map((r) => (JSON.parse(r.body) as { name: string }).name);
    expect(pulls).toEqual(['qwen3:8b', 'mistral:latest', 'llama3:8b']);
    // Back on the catalog, the download that still runs keeps its bar.
    await settings.getByRole('tab', { name: 'Browse' }).click();
    await settings.getByRole('progressbar', { name: 'Downloading Qwen 3' }).waitFor();
    await page.setViewportSize(NARROW);
    await panel_screenshots(page, 'panels-settings-models-390');
  });

  it('keeps one catalog download across a switch of sections and a closed panel, with one pull sent', async () => {
    const page = await open('/?panel=settings&settings=connection', SMALL, {
      models: [],
      replies: { pull: [{ match: { name: 'qwen3:8b' }, lines: [{ status: 'downloading', completed: 10, total: 100 }, { status: 'success' }], hang_after: 1 }] },
    });
    const settings = page.getByRole('dialog', { name: 'Settings' });
    const section = (name: string) => settings.getByRole('button', { name, exact: true }).click();
    const catalog = async () => {
      await section('Models');
      await settings.getByRole('tab', { name: 'Browse' }).click();
    };
    const download_holds = async () => {
      await settings.getByRole('progressbar', { name: 'Downloading Qwen 3' }).getByText('10%').waitFor();
      expect(await settings.getByRole('button', { name: /^Download / }).evaluateAll((all) => all.every((b) => (b as HTMLButtonElement).disabled))).toBe(true);
    };
    await catalog();
    await settings.getByRole('button', { name: 'Download Qwen 3' }).click();
    await download_holds();

    await section('Overview');
    await settings.locator('[data-card="ollama"]').waitFor();
    await catalog();
    await download_holds();

    await settings.getByRole('button', { name: 'Close settings' }).click();
    await settings.waitFor({ state: 'detached' });
    await page.locator('.nav-btn[title="Settings"]').click();
    await catalog();
    await download_holds();
    const pulls = model!.requests().filter((r) => r.path === '/api/pull').map((r) => (JSON.parse(r.body) as { name: string }).name);
    expect(pulls).toEqual(['qwen3:8b']);
  });

  it('lists a stored task without a schedule, and its Delete asks the scheduler to remove it', async () => {
    const page = await suite.open_app('/?panel=background', {
      viewport: SMALL,
      desktop: {
        get_system_info: { ramGB: 16, ollamaPorts: [11434] },
        background_list_tasks: [{ id: 'no-schedule', name: 'No schedule', description: '', actions: [], enabled: true, created_at: '2026-01-01T00:00:00Z' }],
        background_remove_task: null,
      },
    });
    const panel = page.getByRole('dialog', { name: 'Background Agents' });
    const row = panel.locator('[data-task="No schedule"]');
    await row.getByText('0 actions', { exact: true }).waitFor();
    await screenshot(page, 'panels-background-no-schedule-800');
    await row.getByRole('button', { name: 'Delete No schedule' }).click();
    await page.waitForFunction(() => (window as unknown as { __kivo_fake_bridge__: { calls: Array<{ cmd: string }> } }).__kivo_fake_bridge__.calls.some((c) => c.cmd === 'background_remove_task'));
    expect((await bridge_calls(page, 'background_remove_task')).map((c) => c.args)).toEqual([{ id: 'no-schedule' }]);
    expect(page.errors).toEqual([]);
  });

  it('finds the gateway on 18791 while 18790 is held by another listener, and pairs without claiming remote access', async () => {
    // A listener on 18790 that accepts and never answers, so that port costs the card its limit.
    const held = new Set<Socket>();
    const holder: Server = createServer((socket) => held.add(socket));
    await new Promise<void>((ok, fail) => holder.once('error', fail).listen(18790, '127.0.0.1', () => ok()));
    cleanups.push(async () => {
      for (const socket of held) socket.destroy();
      await new Promise<void>((ok) => holder.close(() => ok()));
    });
    const gateway = start_program(gateway_program, { ...process.env, HOME: suite.home });
    cleanups.push(() => gateway.stop());
    const lines = createInterface({ input: gateway.child.stdout! });
    for await (const line of lines) {
      if (line.includes('Bound to port')) {
        expect(line).toContain('Bound to port 18791');
        break;
      }
    }
    const token = readFileSync(join(suite.home, '.kivo', 'gateway.token'), 'utf8').trim();

    suite.api.answers.set('GET /api/device/pair/pending', { status: 200, body: { hasPending: true } });
    suite.api.answers.set('POST /api/device/pair/confirm', { status: 200, body: { deviceId: 'dev-new' } });
    const page = await open('/?panel=settings&settings=remote');
    const settings = page.getByRole('dialog', { name: 'Settings' });
    const card = settings.locator('[data-gateway="online"]');
    await card.getByText('Running').waitFor();
    await card.getByText(`${token.slice(0, 8)}...`).waitFor();
    await settings.getByText('Pairing request detected!').waitFor();

    const code = settings.getByRole('textbox', { name: 'Pairing code' });
    await code.fill('12a34');
    expect(await code.inputValue()).toBe('1234');
    expect(await settings.getByRole('button', { name: 'Pair' }).isDisabled()).toBe(true);
    await code.fill('');
    await code.focus();
    await page.keyboard.type('1234567');
    expect(await code.inputValue()).toBe('123456');
    await tab_to(page, settings.getByRole('button', { name: 'Pair', exact: true }));
    await page.keyboard.press('Enter');
    await settings.getByText('Paired with your account, but this desktop build cannot accept remote commands yet.').waitFor();
    expect(await settings.getByText('Paired successfully!').count()).toBe(0);
    expect(await settings.getByRole('switch', { name: 'Remote access' }).getAttribute('aria-checked')).toBe('false');
    const confirm = suite.api.log.find((r) => r.path === '/api/device/pair/confirm')!;
    expect(JSON.parse(confirm.body)).toEqual({ code: '123456', deviceFingerprint: null, deviceName: '127.0.0.1' });
    const configure = (await bridge_calls(page, 'relay_configure'))[0]!;
    expect(configure).toMatchObject({ args: { enabled: true, deviceId: 'dev-new' }, ok: false });
    await panel_screenshots(page, 'panels-settings-system-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);

    // The overview's card tries 18790 only.
    await tab_to(page, settings.getByRole('button', { name: 'Basic', exact: true }));
    await page.keyboard.press('Enter');
    await settings.locator('[data-card="gateway"]').getByText('Offline').waitFor();
    await screenshot(page, 'panels-settings-overview-800');
  });

  it('shows the dashboard\'s figures from interactions and memories logged through the native commands', async () => {
    const call = async (cmd: string, args: unknown) => expect((await invoke_native(suite.ready, cmd, args)).ok).toBe(true);
    await call('memory_init', {});
    await call('memory_save', { category: 'user_preferences', content: 'Prefers dark mode' });
    await call('memory_save', { category: 'projects', content: 'Works on Kivo' });
    await call('memory_save', { category: 'projects', content: 'Ships on Fridays' });
    await call('memory_forget', { category: 'projects', content: 'Ships on Fridays' });
    for (let i = 0; i < 3; i++) await call('training_log_interaction', { userMessage: `question ${i}`, assistantResponse: `answer ${i}`, modelSource: 'local' });

    const page = await open('/?panel=improvement');
    const dash = page.getByRole('dialog', { name: 'Improvement Dashboard' });
    const figure = (name: string) => dash.locator(`[data-figure="${name}"] .pn-figure-value`);
    await dash.getByText('Kivo is Getting Smarter').waitFor();
    expect(await figure('Learnings').textContent()).toBe('2');
    // Logged training examples are no interactions the store measured: the accuracy is unknown.
    expect(await figure('Accuracy').textContent()).toBe('--');
    expect(await figure('Streak Days').textContent()).toBe('1');
    await dash.getByText('3 / 30 min').waitFor();
    await dash.locator('.pn-learning[data-type="correction"]').getByText('Ships on Fridays').waitFor();
    await dash.locator('.pn-learning[data-type="preference"]').getByText('Prefers dark mode').waitFor();
    expect(await dash.locator('.pn-learning').count()).toBe(4);
    await dash.getByText(
      '“This week, Kivo learned 4 new things about your workflow. It remembers 1 projects insight, 1 user preferences insight. 3 training examples collected for your personal model.”',
    ).waitFor();
    expect(await dash.getByRole('button', { name: 'Train Now' }).isDisabled()).toBe(true);
    await panel_screenshots(page, 'panels-dashboard-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await page.setViewportSize(NARROW);
    await panel_screenshots(page, 'panels-dashboard-390');
  });
});
