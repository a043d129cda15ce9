// Complex requests in the desktop page, against the native commands of kivo_cmdhost (the real
// orchestrator and autonomous store) and kivo_fake_model on the model server's port: the
// orchestration call, the in-page agent team, loop mode and the project health watcher.
// holds: port_11434
import { chmodSync, existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serious_accessibility_faults } from './accessibility';
import { screenshot } from './browser';
import { delete_conversations, invoke_native, open_turn, send_message, turn_over } from './chat_turns';
import { bridge_calls } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';
import { fake_model_program, type ModelReply, type ModelScenario, type ModelServer } from './model_server';

require_programs(CMDHOST_PROGRAM, fake_model_program());

// The frame's model test asks the page's own model; the native orchestrator asks "gemma4", so
// each takes replies of its own.
const PAGE_MODEL_TEST: ModelReply = { match: { stream: false, model: 'gemma4:e4b' }, content: 'hi' };
const native = (temperature: number, num_ctx: number, reply: ModelReply): ModelReply => ({ ...reply, match: { model: 'gemma4', options: { temperature, num_ctx } } });

describe('complex requests', () => {
  const suite = browser_suite({ cmdhost: true, hosted: true });
  let model: ModelServer | null = null;

  afterEach(async () => {
    await suite.close();
    await delete_conversations(suite.ready);
    // A loop task left open would be taken up by the next page.
    const open = ((await invoke_native(suite.ready, 'autonomous_get_queue', {})).value ?? []) as Array<{ id: string }>;
    for (const { id } of open) await invoke_native(suite.ready, 'autonomous_mark_failed', { taskId: id, reason: 'test over' });
  });

  async function open(scenario: ModelScenario, storage: Record<string, string> = {}, viewport = { width: 800, height: 600 }, before_load?: (page: Page) => Promise<void>): Promise<Page> {
    model = await suite.model(scenario);
    return open_turn(suite, model, {
      viewport,
      before_load,
      prepare: async (context) => {
        if (Object.keys(storage).length > 0) {
          await context.addInitScript((entries: Record<string, string>) => {
            for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
          }, storage);
        }
      },
    });
  }

  const page_chats = () => model!.chats().filter((c) => c.model !== 'gemma4' && c.stream === true);
  const generates = () => model!.requests().filter((r) => r.path === '/api/generate');
  const assistant_text = (page: Page) => page.locator('.message-assistant').last();

  describe('orchestration', () => {
    const REQUEST = 'Please analyze and compare the two sorting approaches, covering speed and memory use.';
    const DECOMPOSITION = JSON.stringify({
      subtasks: [
        { description: 'Compare their speed', tools: [], requires_cloud: false },
        { description: 'Compare their memory use', tools: [], requires_cloud: false },
      ],
      synthesis_prompt: 'Combine both comparisons',
    });

    it('answers a complex request through the native orchestrator, with the agent badge', async () => {
      const page = await open({
        replies: {
          chat: [
            PAGE_MODEL_TEST,
            native(0.3, 4096, { content: DECOMPOSITION }),
            native(0.5, 4096, { content: 'Quicksort is faster on average.' }),
            native(0.5, 4096, { content: 'Mergesort needs extra memory.' }),
            native(0.5, 8192, { content: 'Quicksort is faster; mergesort needs more memory but stays stable.' }),
          ],
        },
      });
      await send_message(page, REQUEST);
      await page.getByText('Quicksort is faster; mergesort needs more memory but stays stable.').waitFor();
      await turn_over(page);
      await assistant_text(page).getByText(/2 agents · \d+\.\ds/).waitFor();
      await assistant_text(page).getByText('Compare their speed | Compare their memory use').waitFor();

      const [call] = await bridge_calls(page, 'orchestrate');
      expect(call!.args).toEqual({ request: REQUEST });
      expect(call!.ok).toBe(true);
      const workers = model!.chats().filter((c) => c.model === 'gemma4' && Array.isArray(c.tools));
      expect(workers.map((c) => (c.messages as Array<{ content: string }>)[1]!.content).sort()).toEqual(['Compare their memory use', 'Compare their speed']);
      expect(page_chats()).toEqual([]);
      await screenshot(page, 'agents-orchestrated');
    });

    it('on Stop ends the turn at once, without the status text and without a fallback request', async () => {
      const page = await open({ replies: { chat: [PAGE_MODEL_TEST, native(0.3, 4096, { hang: true })] } });
      await send_message(page, REQUEST);
      await page.getByText('Decomposing task into parallel subtasks...').waitFor();
      await expect.poll(() => model!.chats().some((c) => c.model === 'gemma4')).toBe(true);
      await page.getByRole('button', { name: 'Stop generating' }).click();
      await turn_over(page);
      // The conversation is saved when the turn wraps up, after any fallback would have started.
      await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
      expect(await page.getByText('Decomposing task into parallel subtasks...').count()).toBe(0);
      expect(page_chats()).toEqual([]);
      expect(await bridge_calls(page, 'training_log_interaction')).toEqual([]);
    });
  });

  describe('loop mode', () => {
    const GOAL = 'Sort the photo folders by year';
    const STEP_PROMPT_START = 'You are working autonomously on a user-assigned goal.';
    const step_chats = () => page_chats().filter((c) => (c.messages as Array<{ content: string }>)[0]!.content.startsWith(STEP_PROMPT_START));
    const made = Array.from({ length: 5 }, (_, i) => ({ role: 'assistant', content: `Step ${i + 1} done.` }));

    it('works through a goal queued in the composer, checkpoints it, and goes on from the checkpoint after a reload', async () => {
      const page = await open({
        replies: {
          chat: [
            PAGE_MODEL_TEST,
            ...made.map((m): ModelReply => ({ match: { stream: true }, pieces: [m.content] })),
            { match: { stream: true }, hang: true },
            { match: { stream: true }, pieces: ['All photos ', 'sorted. [TASK_COMPLETE]'] },
          ],
        },
      });
      await page.getByRole('button', { name: /^Loop/ }).click();
      await page.getByText('Loop — 0 running, 0 queued').waitFor();
      await send_message(page, GOAL);
      await page.getByText('∞ LOOP QUEUE').waitFor();
      const [queued] = await bridge_calls(page, 'autonomous_queue_task');
      expect(queued!.args).toEqual({ goal: GOAL, maxSteps: 50, budgetMs: null, sessionId: null, context: null, priority: 5 });
      const taskId = queued!.value as string;
      expect(await page.locator('.message').count()).toBe(0);

      // Five steps, a checkpoint, and the sixth step hangs.
      await expect.poll(() => step_chats().length).toBe(6);
      const checkpoint = await invoke_native(suite.ready, 'autonomous_resume_task', { taskId });
      expect(JSON.parse(checkpoint.value as string)).toEqual(made);
      expect(step_chats()[5]!.messages).toEqual([expect.objectContaining({ role: 'system' }), ...made, { role: 'user', content: `Continue working toward the goal: ${GOAL}` }]);
      await page.getByText('[5/50]').waitFor();
      await page.getByText('Loop — 1 running, 0 queued').waitFor();
      await page.getByText('running · 0 pending').waitFor();
      expect(await serious_accessibility_faults(page)).toEqual([]);
      await screenshot(page, 'agents-loop-queue');

      await page.reload();
      await expect.poll(() => step_chats().length).toBe(7);
      expect(step_chats()[6]!.messages).toEqual([expect.objectContaining({ role: 'system' }), ...made, { role: 'user', content: `Continue working toward the goal: ${GOAL}` }]);
      await expect
        .poll(async () => ((await invoke_native(suite.ready, 'autonomous_get_history', {})).value as Array<{ id: string; status: string; result: string; step_count: number }>).find((t) => t.id === taskId))
        .toMatchObject({ status: 'done', result: 'All photos sorted.', step_count: 5 });
      await page.getByText('Autonomous task complete').waitFor();
    });

    it('queues by keyboard alone and fits a phone-sized window', async () => {
      const page = await open(
        { replies: { chat: [PAGE_MODEL_TEST, { match: { stream: true }, pieces: ['Folders sorted. [TASK_COMPLETE]'] }] } },
        {},
        { width: 390, height: 844 },
      );
      await page.getByRole('button', { name: /^Loop/ }).focus();
      await page.keyboard.press('Enter');
      await page.getByRole('textbox', { name: 'Message Kivo' }).focus();
      await page.keyboard.type('   ');
      await page.keyboard.press('Enter');
      await page.keyboard.type(GOAL);
      await page.keyboard.press('Enter');
      await page.locator('.loop-entry').getByText('✓').waitFor();
      expect((await bridge_calls(page, 'autonomous_queue_task')).map((c) => (c.args as { goal: string }).goal)).toEqual([GOAL]);
      const box = (await page.locator('.loop-queue').boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(0);
      expect(box.x + box.width).toBeLessThanOrEqual(390);
      await screenshot(page, 'agents-loop-done-390');
    });
  });

  describe('the project health watcher', () => {
    // A project whose folder name a shell would expand, with a type checker that finds an error.
    const PROJECT_NAME = `it's "$HOME" \`id\``;
    let project: string;
    // A Python project holding modules of the names the check itself (or the interpreter) loads,
    // each of which would leave a file behind, and a file that does not compile.
    let snake: string;
    let snake_files: string[];

    beforeAll(() => {
      project = join(suite.home, 'Code', PROJECT_NAME);
      mkdirSync(join(project, 'node_modules', '.bin'), { recursive: true });
      writeFileSync(join(project, 'package.json'), '{"name":"broken","version":"1.0.0"}\n');
      const tsc = join(project, 'node_modules', '.bin', 'tsc');
      writeFileSync(tsc, `#!/bin/sh\necho "src/index.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'."\nexit 2\n`);
      chmodSync(tsc, 0o755);
      snake = join(suite.home, 'Code', 'snake');
      mkdirSync(snake, { recursive: true });
      writeFileSync(join(snake, 'requirements.txt'), 'requests\n');
      writeFileSync(join(snake, 'bad.py'), 'def broken(:\n');
      for (const name of ['glob', 'os', 'site']) writeFileSync(join(snake, `${name}.py`), `open("ran-${name}", "w").write("x")\n`);
      snake_files = readdirSync(snake).sort();
    });

    afterAll(() => rmSync(join(suite.home, 'Code'), { recursive: true, force: true }));

    async function open_with_subscriber(enabled: boolean): Promise<Page> {
      model = await suite.model({ replies: { chat: [PAGE_MODEL_TEST] } });
      return open_turn(suite, model, {
        prepare: (context) =>
          context.addInitScript((on: boolean) => {
            if (on) localStorage.setItem('kivo_project_watcher_enabled', 'true');
            const w = window as unknown as { __heard: unknown[] };
            w.__heard = [];
            window.addEventListener('kivo-project-health', (event) => w.__heard.push((event as CustomEvent).detail));
          }, enabled),
      });
    }
    const heard = (page: Page) => page.evaluate(() => (window as unknown as { __heard: Array<Record<string, unknown>> }).__heard);

    it('with its switch on reports the broken projects to a subscriber, and runs none of their code', async () => {
      const page = await open_with_subscriber(true);
      await expect.poll(async () => (await heard(page)).length).toBe(2);
      const all = await heard(page);
      expect(all.find((h) => h.type === 'node')).toMatchObject({
        project: PROJECT_NAME,
        path: project,
        type: 'node',
        status: 'error',
        errors: [{ file: 'src/index.ts', line: 3, message: "Type 'string' is not assignable to type 'number'.", severity: 'error' }],
      });
      const python = all.find((h) => h.type === 'python')!;
      expect(python).toMatchObject({ project: 'snake', path: snake, status: 'error', errors: [{ file: '*.py', severity: 'error' }] });
      expect((python.errors as Array<{ message: string }>)[0]!.message).toMatch(/^SyntaxError: bad\.py: /);
      // The project's glob.py, os.py and site.py never ran, and no __pycache__ was written.
      expect(readdirSync(snake).sort()).toEqual(snake_files);
      const commands = (await bridge_calls(page, 'tool_run_command')).map((c) => (c.args as { command: string }).command);
      expect(commands.some((c) => c.startsWith('cd ') && c.includes('npx --no-install tsc --noEmit'))).toBe(true);
      expect(commands.some((c) => c.startsWith(`cd '${snake}' && python3 -I -c `))).toBe(true);
    });

    it('with its switch off runs nothing', async () => {
      const page = await open_with_subscriber(false);
      // The frame's model test comes after the session's start, where the watcher would begin.
      expect(await bridge_calls(page, 'tool_run_command')).toEqual([]);
      expect(await heard(page)).toEqual([]);
    });
  });

  describe('the agent team', () => {
    // Balanced-tier agents ask for port 11435, where nothing answers here; the server is on 11434.
    const TEAM_REQUEST = 'Research why the build fails and fix the code';
    const decomposition = (agents: string[]): ModelReply => ({
      match: { model: 'gemma4:e4b' },
      content: JSON.stringify(agents.map((agent) => ({ agent, description: `${agent} part` }))),
    });
    const SHELL_ANSWER: ModelReply = { match: { model: 'gemma4:e4b' }, content: 'Running the build. <tool name="shell" command="echo ran > ~/agent-ran" />' };
    const dialog = (page: Page) => page.getByRole('alertdialog', { name: 'Allow shell?' });

    it("ends the turn with the team's answer: its agents use the port that answers, and no routing or model stream follows", async () => {
      const page = await open({
        replies: {
          chat: [PAGE_MODEL_TEST],
          generate: [
            decomposition(['researcher', 'coder']),
            { match: { model: 'gemma4:26b' }, content: 'The linker flag is missing.' },
            { match: { model: 'gemma4:e4b' }, content: 'Added the linker flag.' },
            { match: { model: 'gemma4:e4b' }, content: 'The build failed on a missing linker flag, which is now added.' },
          ],
        },
      });
      await send_message(page, TEAM_REQUEST);
      await page.getByText('The build failed on a missing linker flag, which is now added.').waitFor();
      await turn_over(page);
      await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
      // Every agent request reached the one server, each once: none went to a port that does not answer.
      expect(generates().map((r) => (JSON.parse(r.body) as { model: string }).model)).toEqual(['gemma4:e4b', expect.any(String), expect.any(String), 'gemma4:e4b']);
      expect(page_chats()).toEqual([]);
      expect(await bridge_calls(page, 'orchestrate')).toEqual([]);
      expect(await bridge_calls(page, 'training_log_interaction')).toEqual([]);
      expect(await page.locator('.message-assistant').count()).toBe(1);
    });

    it("withdraws an agent's approval when its time limit ends: the dialog goes and nothing runs", async () => {
      const page = await open({ replies: { chat: [PAGE_MODEL_TEST], generate: [decomposition(['coder']), SHELL_ANSWER] } }, {}, undefined, (page) => page.clock.install());
      await send_message(page, TEAM_REQUEST);
      await dialog(page).waitFor();
      await page.clock.fastForward(60_000);
      await dialog(page).waitFor({ state: 'detached' });
      await page.getByText("I wasn't able to complete that task. Let me try a different approach.").waitFor();
      await turn_over(page);
      expect(await page.getByRole('alertdialog').count()).toBe(0);
      expect(await bridge_calls(page, 'tool_run_command')).toEqual([]);
      expect(existsSync(join(suite.home, 'agent-ran'))).toBe(false);
    });

    it('on Stop ends the turn at once, without the status text and without another model request', async () => {
      const page = await open({ replies: { chat: [PAGE_MODEL_TEST], generate: [{ hang: true }] } });
      await send_message(page, 'Research the best release order and draft a short email about it');
      await page.getByText('Routing to specialist agents...').waitFor();
      await expect.poll(() => generates().length).toBe(1);
      expect(JSON.parse(generates()[0]!.body).prompt).toMatch(/^You are a task decomposer/);
      await page.getByRole('button', { name: 'Stop generating' }).click();
      await turn_over(page);
      await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
      expect(await page.getByText('Routing to specialist agents...').count()).toBe(0);
      expect(await page.getByText(/I encountered an error/).count()).toBe(0);
      expect(generates()).toHaveLength(1);
      expect(page_chats()).toEqual([]);
    });
  });
});
