// The tools in the page: the tool policy's Permissions tab and approval dialog, and tools run by
// a chat turn — native tool calls of the local model (kivo_fake_model on the model server's
// port) and tool tags in a hosted reply, run against the native commands of kivo_cmdhost.
// holds: port_11434
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot } from './browser';
import { serious_accessibility_faults } from './accessibility';
import { bridge_calls } from './fake_bridge';
import { delete_conversations, MODEL_TEST_OK, open_turn, send_message, turn_over } from './chat_turns';
import { browser_suite, CMDHOST_PROGRAM, require_programs, start_cmdhost, type Cmdhost } from './harness';
import { start_hosted_api, type HostedApi } from './hosted_api';
import { fake_model_program, type ModelReply, type ModelServer } from './model_server';
import type { ReadyLine } from './ready_line';

const suite = browser_suite();
const open = suite.open_app;

const stored_policy = (page: Page) => page.evaluate(() => localStorage.getItem('kivo_tool_policy'));

describe('the Permissions tab', () => {
  it('changes a policy with the keyboard alone, and resets', async () => {
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    await page.keyboard.press('Control+k');
    await page.keyboard.type('permissions');
    await page.getByRole('option', { name: /Tool permissions/, selected: true }).waitFor();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Tool Permissions' }).waitFor();
    expect(new URL(page.url()).search).toBe('?panel=settings&settings=permissions');
    await page.getByRole('button', { name: 'All (38)' }).waitFor();

    const read_file = page.getByRole('group', { name: 'Policy for read_file' });
    expect(await read_file.getByRole('button', { name: 'allow' }).getAttribute('aria-pressed')).toBe('true');
    await read_file.getByRole('button', { name: 'deny' }).focus();
    await page.keyboard.press('Enter');
    expect(await read_file.getByRole('button', { name: 'deny' }).getAttribute('aria-pressed')).toBe('true');
    expect(JSON.parse((await stored_policy(page))!)).toEqual({ read_file: 'deny' });

    await page.getByRole('button', { name: 'Dangerous (18)' }).press('Space');
    expect(await page.locator('.permission-row').count()).toBe(18);
    expect(await page.locator('.permission-row[data-tool="read_file"]').count()).toBe(0);

    await page.getByRole('button', { name: 'Reset to defaults' }).press('Enter');
    expect(await stored_policy(page)).toBeNull();
    await page.getByRole('button', { name: 'All (38)' }).press('Enter');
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

// Runs where both programs are built in the default build folder, and always when the test run
// names them: a wrong name fails.
require_programs(CMDHOST_PROGRAM, fake_model_program());

const PLAN = '# Plan\n- write the release notes\n- tag version 0.6\n';

// A streamed chat reply of the local model that calls one native tool.
const native_call = (name: string, args: Record<string, unknown>): ModelReply => ({
  match: { stream: true },
  tool_calls: [{ function: { name, arguments: args } }],
});
const streamed = (text: string): ModelReply => ({ match: { stream: true }, pieces: text.match(/.{1,12}/gs)! });

describe('tools in a chat turn', () => {
  // The file's site, stand-in, browser and context serve here too.
  let hosted: HostedApi;
  let host: Cmdhost;
  let ready: ReadyLine;
  let workspace: string;
  let model: ModelServer | null = null;

  beforeAll(async () => {
    host = await start_cmdhost();
    ready = host.ready;
    workspace = join(host.home, '.kivo', 'workspace');
    mkdirSync(workspace, { recursive: true });
    hosted = await start_hosted_api();
  });

  afterAll(async () => {
    await hosted?.close();
    await host?.stop();
  });

  afterEach(async () => {
    await suite.close();
    hosted.reset();
    for (const name of ['hello.txt', 'denied.txt']) rmSync(join(workspace, name), { force: true });
    await delete_conversations(ready);
  });

  interface TurnPage {
    chat?: ModelReply[];
    generate?: ModelReply[]; // the in-page agents' requests
    before_load?: (page: Page) => Promise<void>;
    values?: Record<string, unknown>;
    policy?: Record<string, string>;
    viewport?: { width: number; height: number };
  }

  // The desktop page with the native commands of kivo_cmdhost and the model server on its
  // default port.
  async function open(options: TurnPage): Promise<Page> {
    writeFileSync(join(workspace, 'plan.md'), PLAN);
    model = await suite.model({ replies: { chat: [MODEL_TEST_OK, ...(options.chat ?? [])], generate: options.generate ?? [] } });
    const policy = options.policy;
    return open_turn(suite, model, {
      cmdhost: host.bridge,
      hosted_url: hosted.url,
      values: options.values,
      viewport: options.viewport,
      before_load: options.before_load,
      prepare: async (context) => {
        if (policy) await context.addInitScript((policy) => localStorage.setItem('kivo_tool_policy', policy), JSON.stringify(policy));
      },
    });
  }

  // The file reads of tools; the system prompt reads the persona files the same way.
  const tool_reads = async (page: Page) =>
    (await bridge_calls(page, 'tool_read_file')).filter((c) => !/\/(SOUL|USER|AGENTS|MEMORY)\.md$/.test((c.args as { path: string }).path));
  const action_log = (page: Page) =>
    page.evaluate(() => JSON.parse(localStorage.getItem('kivo_action_log') ?? '[]') as Array<Record<string, unknown>>);
  const streamed_chats = () => model!.chats().filter((c) => c.stream === true);
  const messages_of = (chat: Record<string, unknown>) => chat.messages as Array<{ role: string; content: string; tool_calls?: unknown }>;

  it('runs a native tool call of the local model: the file is read through the bridge and the model answers from it', async () => {
    const path = '~/.kivo/workspace/plan.md';
    const page = await open({ chat: [native_call('read_file', { path }), streamed('Next on your plan: the release notes, then tag 0.6.')] });
    await send_message(page, 'What does plan.md in my workspace say?');
    await page.getByText('Next on your plan: the release notes, then tag 0.6.').waitFor();
    await turn_over(page);

    const [first, second, ...more] = streamed_chats();
    expect(more).toEqual([]);
    expect((first!.tools as Array<{ function: { name: string } }>).map((t) => t.function.name)).toEqual([
      'read_file',
      'list_files',
      'search_code',
      'run_command',
      'git_status',
      'write_file',
    ]);
    expect(messages_of(first!)[0]!.content).toContain('IMPORTANT: Use the provided native tool-calling interface whenever you need a tool.');
    expect(messages_of(first!)[0]!.content).toContain('## Your Tools');
    expect(messages_of(second!).slice(1)).toEqual([
      { role: 'user', content: 'What does plan.md in my workspace say?' },
      { role: 'assistant', content: '', tool_calls: [{ function: { name: 'read_file', arguments: { path } } }] },
      { role: 'tool', content: PLAN },
    ]);
    const [read, ...other_reads] = await tool_reads(page);
    expect(other_reads).toEqual([]);
    expect(read).toMatchObject({ args: { path }, ok: true, value: PLAN });
    expect((await action_log(page))[0]).toMatchObject({ tool: 'read_file', args: { path }, result: PLAN, success: true, approved: true });
    // What the assistant message holds once the turn is over, as saved.
    await expect.poll(async () => (await bridge_calls(page, 'training_log_interaction')).length).toBe(1);
    expect(((await bridge_calls(page, 'training_log_interaction'))[0]!.args as { assistantResponse: string }).assistantResponse).toBe(
      'Next on your plan: the release notes, then tag 0.6.',
    );
  });

  it('runs the tool tags of a hosted reply and asks the hosted model to go on with the results', async () => {
    hosted.replies = [{ texts: ['Let me look. <tool name="read_file" ', 'path="~/.kivo/workspace/plan.md" />'] }, { texts: ['Next up: ', 'the release notes.'] }];
    const page = await open({ values: { secret_get: 'sk-test-user-key' } });
    await page.getByRole('button', { name: /^Auto$/ }).click();
    await page.getByRole('button', { name: /^Local$/ }).click();
    await page.getByRole('button', { name: /^Cloud$/ }).waitFor();
    await send_message(page, 'Which task does plan.md list first?');
    await page.getByText('Next up: the release notes.').waitFor();
    await turn_over(page);

    expect(hosted.log).toHaveLength(2);
    const follow_up = JSON.parse(hosted.log[1]!.body) as { messages: unknown };
    expect(follow_up.messages).toEqual([
      { role: 'user', content: 'Which task does plan.md list first?' },
      { role: 'assistant', content: 'Let me look.' },
      { role: 'user', content: `Tool results:\n[read_file] OK: ${PLAN}\n\nBased on these results, continue your response to the user.` },
    ]);
    expect(await page.getByText('Let me look.').count()).toBe(1);
    expect(await page.evaluate(() => document.body.innerText)).not.toContain('<tool');
    expect(await tool_reads(page)).toHaveLength(1);
    expect(streamed_chats()).toEqual([]);
    await expect.poll(async () => (await bridge_calls(page, 'training_log_interaction')).length).toBe(1);
    expect(((await bridge_calls(page, 'training_log_interaction'))[0]!.args as { assistantResponse: string }).assistantResponse).toBe(
      'Let me look.\n\nNext up: the release notes.',
    );
  });

  it.each([
    { width: 800, height: 600, answer: 'Allow' },
    { width: 390, height: 844, answer: 'Deny' },
  ])('holds the turn while a tool set to ask waits for the user ($width×$height, $answer)', async ({ width, height, answer }) => {
    const path = '~/.kivo/workspace/hello.txt';
    const after = answer === 'Allow' ? 'Saved a greeting in hello.txt.' : 'I was not allowed to write the file.';
    const page = await open({ chat: [native_call('write_file', { path, content: 'Hello there' }), streamed(after)], viewport: { width, height } });
    await send_message(page, 'Save a greeting into hello.txt in my workspace');

    const dialog = page.getByRole('alertdialog', { name: 'Allow write_file?' });
    await dialog.waitFor();
    await dialog.getByText('Hello there').waitFor();
    // Nothing goes on while the dialog waits: no file, no next model request, the turn still running.
    expect(existsSync(join(workspace, 'hello.txt'))).toBe(false);
    expect(streamed_chats()).toHaveLength(1);
    expect(await bridge_calls(page, 'tool_write_file')).toEqual([]);
    await page.getByRole('button', { name: 'Stop generating' }).waitFor();
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    expect(overflow).toBe(0);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `tool-approval-${width}x${height}`);

    await dialog.getByRole('button', { name: answer }).press('Enter');
    await page.getByText(after).waitFor();
    await turn_over(page);
    expect(await dialog.count()).toBe(0);
    const tool_message = messages_of(streamed_chats()[1]!).at(-1);
    if (answer === 'Allow') {
      expect(readFileSync(join(workspace, 'hello.txt'), 'utf8')).toBe('Hello there');
      expect(tool_message).toEqual({ role: 'tool', content: `Written 11 bytes to ${join(workspace, 'hello.txt')}` });
      expect((await action_log(page))[0]).toMatchObject({ tool: 'write_file', success: true, approved: true, undoable: true });
    } else {
      expect(existsSync(join(workspace, 'hello.txt'))).toBe(false);
      expect(tool_message).toEqual({ role: 'tool', content: 'Tool "write_file" was denied by user policy.' });
      expect(await bridge_calls(page, 'tool_write_file')).toEqual([]);
      expect((await action_log(page))[0]).toMatchObject({ tool: 'write_file', result: 'Denied by policy', success: false, approved: false });
    }
  });

  it('runs and asks for no later tool of the batch after Stop', async () => {
    // The first command runs until the test lets it end, so Stop comes while it runs.
    const go = join(workspace, 'go');
    const command = `while [ ! -e ~/.kivo/workspace/go ]; do sleep 0.1; done; echo done`;
    const page = await open({
      chat: [
        {
          match: { stream: true },
          tool_calls: [
            { function: { name: 'run_command', arguments: { command } } },
            { function: { name: 'write_file', arguments: { path: '~/.kivo/workspace/second.txt', content: 'two' } } },
          ],
        },
        streamed('Never asked for.'),
      ],
      policy: { shell: 'allow' },
    });
    await send_message(page, 'Wait, then write a file in my workspace');
    await page.getByText('Running: run_command, write_file...').waitFor();
    await page.getByRole('button', { name: 'Stop generating' }).click();
    writeFileSync(go, '');
    await turn_over(page);
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    expect(existsSync(join(workspace, 'second.txt'))).toBe(false);
    expect((await bridge_calls(page, 'tool_run_command')).map((c) => c.ok)).toEqual([true]);
    expect(streamed_chats()).toHaveLength(1);

    // The running-tools line was a status: neither the saved reply nor the next request's
    // history holds it.
    expect(await page.getByText(/Running: /).count()).toBe(0);
    const saved_reply = async () => {
      const last = (await bridge_calls(page, 'conversations_save')).at(-1);
      const messages = last ? (JSON.parse((last.args as { messages: string }).messages) as Array<{ content: string; thinking?: boolean }>) : [];
      return messages[1]?.thinking === false ? messages[1].content : null;
    };
    await expect.poll(saved_reply).toBe('');
    await send_message(page, 'Never mind');
    await page.getByText('Never asked for.').waitFor();
    await turn_over(page);
    const history = messages_of(streamed_chats()[1]!);
    expect(history.some((m) => m.content.includes('Running:'))).toBe(false);
    expect(history.at(-1)).toEqual({ role: 'user', content: 'Never mind' });
  });

  // The dialog covers the page, Stop included; a turn can still end while it is open, by a signal
  // the page raises itself: here an agent's time limit, on the page's own clock.
  it('runs nothing of an approval whose turn ends while it is open, and logs the call as cut short', async () => {
    const command = 'echo hi > ~/.kivo/workspace/denied.txt';
    const page = await open({
      generate: [
        { match: { model: 'gemma4:e4b' }, content: JSON.stringify([{ agent: 'coder', description: 'coder part' }]) },
        { match: { model: 'gemma4:e4b' }, content: `Running it. <tool name="shell" command="${command}" />` },
      ],
      before_load: (page) => page.clock.install(),
    });
    await send_message(page, 'Research why the build fails and fix the code');
    const dialog = page.getByRole('alertdialog', { name: 'Allow shell?' });
    await dialog.getByText(command).waitFor();
    await page.clock.fastForward(60_000);
    await dialog.waitFor({ state: 'detached' });
    await turn_over(page);

    // Read from this page, before anything reloads it.
    expect(await bridge_calls(page, 'tool_run_command')).toEqual([]);
    expect(existsSync(join(workspace, 'denied.txt'))).toBe(false);
    expect(streamed_chats()).toEqual([]);
    const executed = (await action_log(page)).filter((entry) => entry.automated === false);
    expect(executed).toEqual([
      expect.objectContaining({ tool: 'shell', args: { command }, result: 'The operation was aborted due to timeout', success: false, approved: false }),
    ]);
  });

  it('refuses a tool the policy denies, without asking, and tells the model so', async () => {
    const command = `echo hi > ~/.kivo/workspace/denied.txt`;
    const page = await open({
      chat: [native_call('run_command', { command }), streamed('Running commands is switched off for me.')],
      policy: { shell: 'deny' },
    });
    await send_message(page, 'Count the lines of my project');
    await page.getByText('Running commands is switched off for me.').waitFor();
    await turn_over(page);

    expect(messages_of(streamed_chats()[1]!).at(-1)).toEqual({ role: 'tool', content: 'Tool "run_command" was denied by user policy.' });
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    expect(await bridge_calls(page, 'tool_run_command')).toEqual([]);
    expect(existsSync(join(workspace, 'denied.txt'))).toBe(false);
    expect((await action_log(page))[0]).toMatchObject({
      tool: 'shell',
      args: { command },
      result: 'Denied by policy',
      success: false,
      approved: false,
      automated: false,
      undoable: false,
    });
  });
});
