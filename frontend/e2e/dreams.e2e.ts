// Dream consolidation in the desktop page on a fast clock: a day's activity (a tool run through
// the executor, a conversation in the native store of kivo_cmdhost) becomes dream memories after
// an idle period and reaches the next turn's system prompt; a nightly run leaves the morning card
// for the next start; and without a local model server nothing private leaves for the cloud.
// holds: port_11434
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { ConsoleMessage, Page } from 'playwright-core';
import { screenshot } from './browser';
import { delete_conversations, invoke_native, MODEL_TEST_OK, open_turn, send_message, turn_options, turn_over, type TurnOptions } from './chat_turns';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';
import { fake_model_program, type ModelReply, type ModelServer } from './model_server';

require_programs(CMDHOST_PROGRAM, fake_model_program());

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

describe('dreams', () => {
  const suite = browser_suite({
    cmdhost: {
      env: (home) => {
        mkdirSync(join(home, '.kivo', 'workspace'), { recursive: true });
        writeFileSync(join(home, '.kivo', 'workspace', 'plan.md'), '# Plan\n- book the Porto offsite\n');
        return {};
      },
    },
    hosted: true,
  });
  let model: ModelServer | null = null;

  afterEach(async () => {
    await suite.close();
    await delete_conversations(suite.ready);
  });

  // Resolves with the first console line of the page that starts with the text.
  const console_line = (page: Page, start: string) =>
    page.waitForEvent('console', { predicate: (m: ConsoleMessage) => m.text().startsWith(start) }).then((m) => m.text());

  // The desktop page's options with the clock starting at `time` and local storage seeded on every load.
  const desktop = (time: number, options: { storage?: Record<string, string>; values?: Record<string, unknown> } = {}): TurnOptions => ({
    values: options.values,
    prepare: async (context) => {
      if (options.storage) await context.addInitScript((entries) => Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v)), options.storage);
      await context.clock.install({ time });
    },
  });

  it('turns a day of activity into memories after an idle period, and the next turn knows them', async () => {
    const now = Date.now();
    const messages = [
      { id: 'u1', role: 'user', content: 'Ana wants the Porto offsite planned for March', timestamp: new Date(now - 60 * MINUTE).toISOString() },
      { id: 'a1', role: 'assistant', content: 'Noted, I will keep it in mind.', timestamp: new Date(now - 59 * MINUTE).toISOString() },
    ];
    const saved = await invoke_native(suite.ready, 'conversations_save', { id: 'porto', title: 'Offsite', messages: JSON.stringify(messages), createdAt: new Date(now - 2 * 86400000).toISOString() });
    expect(saved.ok).toBe(true);

    const fact = { summary: 'Ana is planning the Porto offsite for March', entities: ['Ana', 'Porto'], sentiment: 'positive', importance: 8 };
    model = await suite.model({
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
    const page = await open_turn(suite, model, desktop(now));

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
    expect(suite.hosted.log).toEqual([]);
  });

  it('runs the nightly dream and shows the morning card on the next start', async () => {
    // Yesterday after midnight, so the morning after is still in the past for the sign-in.
    const night_date = new Date();
    night_date.setDate(night_date.getDate() - 1);
    night_date.setHours(0, 40, 0, 0);
    const night = night_date.getTime();
    model = await suite.model({
      replies: {
        chat: [MODEL_TEST_OK],
        generate: [facts([{ summary: 'Release 0.6 is on its branch', entities: ['Release'], importance: 7 }])],
      },
    });
    const storage = { kivo_action_log: JSON.stringify([logged_run(night - 30 * MINUTE)]) };
    const page = await open_turn(suite, model, desktop(night, { storage }));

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
    expect(kept.kivo_last_night_dream).toBe(night_date.toDateString());
    await suite.close();

    // The next start, at eight in the morning, with what the night stored.
    const morning = new Date(night);
    morning.setHours(8, 0, 0, 0);
    const again = await suite.open('/', turn_options(suite, desktop(morning.getTime(), { storage: { ...storage, ...kept } })));
    await again.getByText('Kivo dreamed last night (1 memories)').waitFor();
    await again.getByText('\u{1F4DD} Release 0.6 is on its branch').waitFor();
    await screenshot(again, 'dreams-morning-card-800x600');
  });

  it('keeps a cycle local: with a hosted key and no local model server it fails and nothing leaves', async () => {
    const now = Date.now();
    let started: Promise<string> | undefined;
    const page = await suite.open('/', {
      ...turn_options(
        suite,
        desktop(now, {
          values: { secret_get: 'sk-test-user-key' },
          storage: { kivo_action_log: JSON.stringify([logged_run(now - 5 * MINUTE)]) },
        }),
      ),
      before_load: async (page) => {
        started = console_line(page, '[Kivo Dream] Initialized');
      },
    });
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
    expect(suite.hosted.log).toEqual([]);
    expect(suite.api.log.filter((r) => r.path.includes('/chat'))).toEqual([]);
  });
});
