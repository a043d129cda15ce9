// Dream consolidation in the desktop page on a fast clock: a day's activity (a tool run through
// the executor, a conversation in the native store of kivo_cmdhost) becomes dream memories after
// an idle period and reaches the next turn's system prompt; a nightly run leaves the morning card
// for the next start; and without a local model server nothing private leaves for the cloud.
// holds: port_11434
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, ConsoleMessage, Page } from 'playwright-core';
import { launch, screenshot, type Launched } from './browser';
import { delete_conversations, invoke_native, MODEL_TEST_OK, open_turn_page, send_message, turn_context, turn_over } from './chat_turns';
import { start_hosted_api, type HostedApi } from './hosted_api';
import { fake_model_available, fake_model_program, start_model_server, type ModelReply, type ModelServer } from './model_server';
import { start_program, type Program } from './program';
import { read_ready_line, type ReadyLine } from './ready_line';
import { start_site, type Site } from './site_server';
import { start_api_standin, type ApiStandin } from './standin';

const cmdhost_program = process.env.KIVO_CMDHOST || resolve(import.meta.dirname, '../../build/tools/kivo_cmdhost/kivo_cmdhost');
const named = !!process.env.KIVO_CMDHOST || !!process.env.KIVO_FAKE_MODEL;
const found = existsSync(cmdhost_program) && fake_model_available();

const MINUTE = 60000;
const IDLE = 10 * MINUTE;

const streamed = (text: string): ModelReply => ({ match: { stream: true }, pieces: text.match(/.{1,12}/gs)! });
const facts = (list: Array<Record<string, unknown>>): ModelReply => ({ content: `Here you go:\n${JSON.stringify(list)}` });

// A successful tool run as the action log keeps it.
const logged_run = (timestamp: number) => ({
  tool: 'git',
  args: { command: 'git status' },
  result: 'On branch release-0.6',
  success: true,
  approved: true,
  automated: false,
  undoable: false,
  id: `act_${timestamp}_abcd`,
  timestamp,
  undone: false,
});

describe.skipIf(!named && !found)('dreams', () => {
  let site: Site;
  let api: ApiStandin;
  let hosted: HostedApi;
  let chromium: Launched;
  let host: Program;
  let ready: ReadyLine;
  let home: string;
  let context: BrowserContext | null = null;
  let model: ModelServer | null = null;
  let refused: string[] = [];

  beforeAll(async () => {
    if (!existsSync(fake_model_program())) throw new Error(`no fake model server at ${fake_model_program()}`);
    if (!existsSync(cmdhost_program)) throw new Error(`KIVO_CMDHOST names no program: ${cmdhost_program}`);
    home = mkdtempSync(join(tmpdir(), 'kivo-dreams-home-'));
    mkdirSync(join(home, '.kivo', 'workspace'), { recursive: true });
    writeFileSync(join(home, '.kivo', 'workspace', 'plan.md'), '# Plan\n- book the Porto offsite\n');
    host = start_program(cmdhost_program, { ...process.env, HOME: home });
    ready = await read_ready_line(host.child);
    site = await start_site();
    api = await start_api_standin();
    hosted = await start_hosted_api();
    chromium = await launch();
  });

  afterAll(async () => {
    await chromium?.close();
    await hosted?.close();
    await api?.close();
    await site?.close();
    await host?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  afterEach(async () => {
    expect(refused).toEqual([]);
    refused = [];
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
    context = null;
    await model?.stop();
    model = null;
    hosted.reset();
    api.reset();
    await delete_conversations(ready);
  });

  // Resolves with the first console line of the page that starts with the text.
  const console_line = (page: Page, start: string) =>
    page.waitForEvent('console', { predicate: (m: ConsoleMessage) => m.text().startsWith(start) }).then((m) => m.text());

  async function desktop_page(options: { storage?: Record<string, string>; values?: Record<string, unknown> } = {}): Promise<BrowserContext> {
    const opened = await turn_context(chromium.browser, { api, hosted_url: hosted.url, ready, values: options.values });
    if (options.storage) await opened.addInitScript((entries) => Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v)), options.storage);
    context = opened;
    return opened;
  }

  it('turns a day of activity into memories after an idle period, and the next turn knows them', async () => {
    const now = Date.now();
    const messages = [
      { id: 'u1', role: 'user', content: 'Ana wants the Porto offsite planned for March', timestamp: new Date(now - 60 * MINUTE).toISOString() },
      { id: 'a1', role: 'assistant', content: 'Noted, I will keep it in mind.', timestamp: new Date(now - 59 * MINUTE).toISOString() },
    ];
    const saved = await invoke_native(ready, 'conversations_save', { id: 'porto', title: 'Offsite', messages: JSON.stringify(messages), createdAt: new Date(now - 2 * 86400000).toISOString() });
    expect(saved.ok).toBe(true);

    const fact = { summary: 'Ana is planning the Porto offsite for March', entities: ['Ana', 'Porto'], sentiment: 'positive', importance: 8 };
    model = await start_model_server({
      replies: {
        chat: [
          MODEL_TEST_OK,
          { match: { stream: true }, tool_calls: [{ function: { name: 'read_file', arguments: { path: '~/.kivo/workspace/plan.md' } } }] },
          streamed('Your plan says: book the Porto offsite.'),
          streamed('Ana is planning it for March.'),
        ],
        generate: [facts([fact])],
      },
    });
    const opened = await desktop_page();
    await opened.clock.install({ time: now });
    const page = await open_turn_page(opened, site.url + '/', model, refused);

    await send_message(page, 'What does plan.md in my workspace say?');
    await page.getByText('Your plan says: book the Porto offsite.').waitFor();
    await turn_over(page);

    const dreamt = console_line(page, '[Kivo Dream] light cycle:');
    await page.clock.fastForward(IDLE + MINUTE);
    expect(await dreamt).toBe('[Kivo Dream] light cycle: 1 new memories');

    const extraction = model.requests().filter((r) => r.path === '/api/generate').map((r) => JSON.parse(r.body) as { prompt: string; model: string; options: unknown });
    expect(extraction).toHaveLength(1);
    expect(extraction[0]!.model).toBe('gemma4:e2b');
    expect(extraction[0]!.options).toEqual({ temperature: 0.3 });
    expect(extraction[0]!.prompt).toContain('Used tool "read_file" (path=~/.kivo/workspace/plan.md): # Plan');
    expect(extraction[0]!.prompt).toContain('[conversation] user: Ana wants the Porto offsite planned for March\nassistant: Noted, I will keep it in mind.\nuser: What does plan.md in my workspace say?');
    const memories = await page.evaluate(() => JSON.parse(localStorage.getItem('kivo_dream_memories') ?? '[]') as Array<Record<string, unknown>>);
    expect(memories).toEqual([expect.objectContaining({ summary: fact.summary, dreamCycle: 'light', importance: 8 })]);

    await send_message(page, 'When is the offsite with Ana?');
    await page.getByText('Ana is planning it for March.').waitFor();
    await turn_over(page);
    const last = model.chats().filter((c) => c.stream === true).at(-1)!;
    const system = (last.messages as Array<{ role: string; content: string }>)[0]!;
    expect(system.role).toBe('system');
    expect(system.content).toContain('## Long-term Memory (consolidated)');
    expect(system.content).toContain(`] ${fact.summary} (Ana, Porto`);
    expect(hosted.log).toEqual([]);
  });

  it('runs the nightly dream and shows the morning card on the next start', async () => {
    // Yesterday after midnight, so the morning after is still in the past for the sign-in.
    const night_date = new Date();
    night_date.setDate(night_date.getDate() - 1);
    night_date.setHours(0, 40, 0, 0);
    const night = night_date.getTime();
    model = await start_model_server({
      replies: {
        chat: [MODEL_TEST_OK],
        generate: [facts([{ summary: 'Release 0.6 is on its branch', entities: ['Release'], importance: 7 }])],
      },
    });
    const storage = { kivo_action_log: JSON.stringify([logged_run(night - 30 * MINUTE)]) };
    const evening = await desktop_page({ storage });
    await evening.clock.install({ time: night });
    const page = await open_turn_page(evening, site.url + '/', model, refused);

    // The idle cycle comes first; the nightly check waits for no running cycle.
    const light = console_line(page, '[Kivo Dream] light cycle:');
    await page.clock.fastForward(IDLE + MINUTE);
    await light;
    const done = console_line(page, '[Kivo Dream] Nightly dream');
    await page.clock.fastForward(20 * MINUTE);
    expect(await done).toBe('[Kivo Dream] Nightly dream complete: 1 memories (1 deep, 0 REM)');
    const generated = model.requests().filter((r) => r.path === '/api/generate').map((r) => JSON.parse(r.body) as { model: string });
    expect(generated.map((g) => g.model)).toEqual(['gemma4:e2b', 'gemma4:e4b']);
    const kept = await page.evaluate(() => ({
      kivo_morning_dream_briefing: localStorage.getItem('kivo_morning_dream_briefing')!,
      kivo_dream_memories: localStorage.getItem('kivo_dream_memories')!,
      kivo_last_night_dream: localStorage.getItem('kivo_last_night_dream')!,
    }));
    expect(JSON.parse(kept.kivo_last_night_dream)).toBe(night_date.toDateString());
    await evening.close();

    // The next start, at eight in the morning, with what the night stored.
    const morning = new Date(night);
    morning.setHours(8, 0, 0, 0);
    const next = await desktop_page({ storage: { ...storage, ...kept } });
    await next.clock.install({ time: morning.getTime() });
    const again = await next.newPage();
    again.on('pageerror', (error) => refused.push(`page error: ${error.message}`));
    await again.goto(site.url + '/');
    await again.getByText('Kivo dreamed last night (1 memories)').waitFor();
    await again.getByText('\u{1F4DD} Release 0.6 is on its branch').waitFor();
    await screenshot(again, 'dreams-morning-card-800x600');
  });

  it('keeps a cycle local: with a hosted key and no local model server it fails and nothing leaves', async () => {
    const now = Date.now();
    const opened = await desktop_page({
      values: { secret_get: 'sk-test-user-key' },
      storage: { kivo_action_log: JSON.stringify([logged_run(now - 5 * MINUTE)]) },
    });
    await opened.clock.install({ time: now });
    const page = await opened.newPage();
    page.on('pageerror', (error) => refused.push(`page error: ${error.message}`));
    const started = console_line(page, '[Kivo Dream] Initialized');
    await page.goto(site.url + '/');
    await started;

    // The idle cycle asks the local server three times, 8 and 16 seconds apart, then gives up.
    const first_retry = console_line(page, '[Kivo Ollama] generate() 500 — retrying (1/2');
    await page.clock.fastForward(IDLE + MINUTE);
    await first_retry;
    const second_retry = console_line(page, '[Kivo Ollama] generate() 500 — retrying (2/2');
    await page.clock.fastForward(8000);
    await second_retry;
    const failed = console_line(page, '[Kivo Dream] light cycle failed:');
    await page.clock.fastForward(16000);
    await failed;

    expect(await page.evaluate(() => localStorage.getItem('kivo_dream_memories'))).toBeNull();
    expect(hosted.log).toEqual([]);
    expect(api.log.filter((r) => r.path.includes('/chat'))).toEqual([]);
  });
});
