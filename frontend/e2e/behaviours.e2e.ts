// The page's behaviours around the chat on a fast clock: heartbeat and proactive alert cards from
// the real native commands of kivo_cmdhost (with a `powershell` stand-in first on its PATH), the
// morning briefing kept off the cloud, the observer's header control and its suggestion toasts.
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot, type ContextOptions } from './browser';
import { serious_accessibility_faults } from './accessibility';
import { bridge_calls } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';

require_programs(CMDHOST_PROGRAM);

const STANDIN = resolve(import.meta.dirname, '../../tests/fakes/standin.py');

let folder: string;
let scenario_file: string;
// The page's warnings of the current test.
let warnings: string[] = [];

// Counts the page's bridge calls that have not been answered yet. Work that follows an answer
// runs in the same turn of the page's event loop, so none pending means the page is idle.
function count_pending_calls() {
  const w = window as unknown as Record<string, unknown>;
  const inner = w.__KIVO_IPC__ as { invoke: (c: string, a?: unknown) => Promise<unknown>; listen: unknown };
  // Calls by their order: a test waits for the calls a move of the clock started, not for one the
  // start-up left waiting (the protected store's first write may wait on a keyring that never
  // answers here).
  let started = 0;
  const pending = new Set<number>();
  w.__KIVO_IPC__ = Object.freeze({
    invoke(cmd: string, args?: unknown) {
      const call = started++;
      pending.add(call);
      return inner.invoke(cmd, args).finally(() => pending.delete(call));
    },
    listen: inner.listen,
  });
  w.__kivo_calls_started__ = () => started;
  w.__kivo_pending_calls__ = (since: number) => [...pending].filter((call) => call >= since).length;
}

// What the powershell stand-in prints for the battery script: the record the native command reads.
function battery_record(record: { charge: number | null; status: number | null }) {
  writeFileSync(scenario_file, JSON.stringify({ powershell: [{ contains: ['Win32_Battery'], stdout: JSON.stringify(record) }] }));
}

describe('behaviours around the chat', () => {
  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), 'kivo-behaviours-'));
    mkdirSync(join(folder, 'bin'));
    scenario_file = join(folder, 'scenario.json');
    battery_record({ charge: 87, status: 2 });
    symlinkSync(STANDIN, join(folder, 'bin', 'powershell'));
  });
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  const suite = browser_suite({
    cmdhost: {
      env: () => ({
        PATH: `${join(folder, 'bin')}:${process.env.PATH ?? ''}`,
        KIVO_STANDIN_SCENARIO: scenario_file,
        KIVO_STANDIN_RECORD: join(folder, 'record.jsonl'),
      }),
    },
    hosted: true,
  });

  afterEach(() => {
    warnings = [];
    battery_record({ charge: 87, status: 2 });
  });

  interface OpenOptions extends Omit<ContextOptions, 'api'> {
    values?: Record<string, unknown>;
    time?: string; // the page's clock starts here and moves only when the test moves it
  }

  // The start's check of the model server has a time limit of its own: it must have its answer
  // before the clock is stopped and moved on, or a step of 30 s would end it as if no server had
  // answered, and the set-up screen would cover the page. Opening waits past that screen.
  async function open(options: OpenOptions = {}): Promise<Page> {
    const page = await suite.open_app('/', {
      ...options,
      desktop: options.values ?? {},
      prepare: (context) => context.addInitScript(count_pending_calls),
      before_load: async (page) => {
        page.on('console', (message) => {
          if (message.type() === 'warning') warnings.push(message.text());
        });
        // No dating matches: the proactive dating check stays quiet and the cards are the heartbeat's.
        await page.route('**/api/dating/matches', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"matches":[]}' }));
        await page.clock.install({ time: new Date(options.time ?? '2026-03-02T10:00:00') });
      },
    });
    await page.getByText('What can I do for you?').waitFor();
    // The session has started (and set its timers) once the observer has asked for its list.
    await expect.poll(() => answered(page, 'observer_recent')).toBeGreaterThan(0);
    await stop_clock(page);
    return page;
  }

  // From here on the page's clock moves only when the test moves it, so each tick runs at its
  // exact time. The clock pauses a moment ahead of the page's time; should that moment have
  // passed before the pause arrives, the next one is taken.
  async function stop_clock(page: Page) {
    for (;;) {
      const now = await page.evaluate(() => Date.now());
      try {
        await page.clock.pauseAt(now + 50);
        return;
      } catch (error) {
        if (!String(error).includes('Cannot fast-forward to the past')) throw error;
      }
    }
  }

  // The accessibility check waits on timers of its own: the clock moves on in small steps until
  // it is done, far less than a toast stays, so the toasts it looks at are not fading out.
  async function accessibility_faults_on_stopped_clock(page: Page): Promise<string[]> {
    let done = false;
    const faults = serious_accessibility_faults(page).finally(() => {
      done = true;
    });
    while (!done) await page.clock.runFor(20);
    return faults;
  }

  const answered = async (page: Page, cmd: string) => (await bridge_calls(page, cmd)).length;
  type CallCount = { __kivo_calls_started__: () => number; __kivo_pending_calls__: (since: number) => number };
  const calls_started = (page: Page) => page.evaluate(() => (window as unknown as CallCount).__kivo_calls_started__());
  const pending_since = (page: Page, since: number) =>
    page.evaluate((from) => (window as unknown as CallCount).__kivo_pending_calls__(from), since);

  // Moves the page's clock on and waits until every native call this started has its answer.
  async function run_clock(page: Page, ms: number) {
    const since = await calls_started(page);
    await page.clock.runFor(ms);
    await expect.poll(() => pending_since(page, since)).toBe(0);
  }

  // The cards, newest first, read by dismissing them one after the other.
  async function dismiss_all(page: Page): Promise<string[]> {
    const cards: string[] = [];
    const bar = page.locator('.alert-bar');
    while (await bar.count()) {
      cards.push((await bar.locator('.alert-text').textContent())!.trim());
      await bar.getByRole('button', { name: 'Dismiss' }).click();
      if (cards.length > 10) break;
    }
    return cards;
  }

  it('shows a low battery from the real system_battery command as a heartbeat card and a proactive card', async () => {
    battery_record({ charge: 15, status: 1 });
    const page = await open();
    await run_clock(page, 30_000);
    expect(await answered(page, 'system_battery')).toBe(2); // the heartbeat's and the proactive round's
    expect(await answered(page, 'notify')).toBe(1);
    const notified = (await bridge_calls(page, 'notify'))[0]!;
    expect(notified).toMatchObject({ ok: true, args: { title: 'Battery getting low', body: '15% remaining on battery.' } });
    expect(await dismiss_all(page)).toEqual(
      expect.arrayContaining(['Battery Watch Battery low: 15%', 'Battery getting low 15% remaining on battery.']),
    );
  });

  it('shows one card, not one per tick, for a failing check and for the calendar answering the same text', async () => {
    // The inbox and the calendar are the native commands; the battery (on power) and the
    // frequent status polls answer in the page, which keeps the fast clock light.
    const page = await open({ values: { system_battery: { charge: 87, status: 2 }, observer_status: null, background_peek_briefing: [] } });
    // Heartbeat ticks at +30 s and then every 15 minutes to +45 min: the inbox fails at each of
    // the four, the calendar answers its not-available text at +30 s and at +45 min.
    await run_clock(page, 30_000);
    await run_clock(page, 900_000 - 30_000);
    await run_clock(page, 900_000);
    await run_clock(page, 900_000);
    expect(warnings.filter((w) => w.startsWith('[Kivo Heartbeat] Check for new messages failed:'))).toHaveLength(4);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kivo_heartbeat_results') ?? '[]') as Array<{ taskId: string }>);
    expect(stored.map((r) => r.taskId)).toEqual(['calendar_check', 'calendar_check']);
    const calls = await bridge_calls(page, 'calendar_today');
    expect(calls[0]!.value).toBe('Calendar integration requires Outlook on Windows . This feature will be available in a future update.');
    expect(await dismiss_all(page)).toEqual([
      'Calendar Check Calendar integration requires Outlook on Windows . This feature will be available in a future update.',
      'Check for new messages failed iMessage is not available on Windows',
    ]);
  });

  it('sends nothing of the morning briefing to the hosted API or the chat proxy when no local server answers', async () => {
    const page = await open({
      time: '2026-03-02T07:30:00',
      local_models: null,
      hosted_api: suite.hosted.url,
      storage: { kivo_heartbeat_config: JSON.stringify({ morning_briefing: true }) },
      values: { secret_get: 'sk-ant-test-key' },
    });
    await run_clock(page, 30_000);
    // The local model is tried three times, 8 and 16 s apart; then the briefing fails where it is.
    await expect
      .poll(async () => {
        await page.clock.runFor(2000);
        return page.locator('.alert-bar .alert-text').textContent();
      })
      .toMatch(/^Morning briefing failed/);
    expect(suite.hosted.log).toEqual([]);
    expect(suite.api.log.filter((r) => r.path.startsWith('/api/chat'))).toEqual([]);
  });

  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('shows the cards, a suggestion toast and the observer panel at $width×$height, by keyboard', async (viewport) => {
    battery_record({ charge: 8, status: 1 });
    const page = await open({
      viewport,
      // Only the proactive card, so the one in front is the same on every run.
      storage: { kivo_heartbeat_config: JSON.stringify({ inbox_check: false, calendar_check: false, battery_watch: false }) },
      values: {
        observer_status: { enabled: true, battery_saver: false, glance_interval_secs: 45 },
        observer_recent: [
          { timestamp: Date.now(), app: 'Numbers', summary: 'Editing the Q3 budget spreadsheet', resolution: '640x400' },
          { timestamp: Date.now(), app: 'Mail', summary: 'Replying to Ana about the offsite', resolution: '640x400' },
        ],
      },
    });
    await run_clock(page, 30_000);
    await page.locator('.alert-bar', { hasText: 'Battery critical' }).waitFor();
    await page.getByRole('button', { name: 'Help' }).waitFor();
    await page.evaluate(() =>
      (window as unknown as { __kivo_fake_bridge__: { emit: (e: string, p: unknown) => number } }).__kivo_fake_bridge__.emit('observer://suggestion', {
        trigger: 'idle',
        suggestion: 'You have been on this sheet a while — want a summary of the totals?',
      }),
    );
    const toast = page.locator('.toast', { hasText: 'Kivo: You have been on this sheet' });
    await toast.waitFor();
    await toast.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
    await screenshot(page, `behaviours-cards-${viewport.width}`);
    expect(await accessibility_faults_on_stopped_clock(page)).toEqual([]);
    await page.clock.resume();

    const control = page.getByRole('button', { name: 'Kivo is observing' });
    await control.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('dialog', { name: 'Screen observer' });
    await panel.getByText('Glancing every 45s | 0 observations this session').waitFor();
    await panel.getByText('Replying to Ana about the offsite').waitFor();
    const inside = await panel.evaluate((el, width) => {
      const box = el.getBoundingClientRect();
      return box.left >= 0 && box.right <= width;
    }, viewport.width);
    expect(inside).toBe(true);
    // The panel takes the focus as it opens (on its first control); the slider is next.
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Pause');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    await expect.poll(async () => (await bridge_calls(page, 'observer_configure')).map((c) => c.args)).toContainEqual({ interval: 50, enabled: null });
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `behaviours-observer-${viewport.width}`);
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
  });
});
