// Whole chat turns from the composer: the page's own model clients against kivo_fake_model on
// the model server's port, the maker's chat proxy in the API stand-in, the hosted model API's
// stand-in, and the native store of kivo_cmdhost behind the desktop bridge.
// holds: port_11434
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { launch, new_context, screenshot, type Launched } from './browser';
import { install_fake_bridge, type BridgeCall } from './fake_bridge';
import { start_hosted_api, type HostedApi } from './hosted_api';
import { fake_model_available, fake_model_program, start_model_server, type ModelScenario, type ModelServer } from './model_server';
import { start_program, type Program } from './program';
import { read_ready_line, type ReadyLine } from './ready_line';
import { start_site, type Site } from './site_server';
import { start_api_standin, type ApiStandin } from './standin';

const cmdhost_program = process.env.KIVO_CMDHOST || resolve(import.meta.dirname, '../../build/tools/kivo_cmdhost/kivo_cmdhost');
// Runs where both programs are built in the default build folder, and always when the test run
// names them: a wrong name fails.
const named = !!process.env.KIVO_CMDHOST || !!process.env.KIVO_FAKE_MODEL;
const found = existsSync(cmdhost_program) && fake_model_available();

// The model test of the frame (stream false) gets an answer of its own, whenever it comes.
const MODEL_TEST_OK = { match: { stream: false }, content: 'hi' };

describe.skipIf(!named && !found)('chat turns', () => {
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
    home = mkdtempSync(join(tmpdir(), 'kivo-chat-home-'));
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
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
    context = null;
    await model?.stop();
    model = null;
    api.reset();
    hosted.reset();
    // Each test starts without conversations: the page would select the last one saved.
    const saved = ((await native('conversations_list', {})).value ?? []) as Array<{ id: string }>;
    for (const { id } of saved) await native('conversations_delete', { id });
    expect(refused).toEqual([]);
    refused = [];
  });

  // The desktop page with the native commands of kivo_cmdhost, the machine fixed at 16 GB with the
  // model server on its default port.
  async function open(scenario: ModelScenario, values: Record<string, unknown> = {}, viewport = { width: 800, height: 600 }): Promise<Page> {
    model = await start_model_server(scenario);
    context = await new_context(chromium.browser, { api, model_server: true, hosted_api: hosted.url, viewport });
    await install_fake_bridge(context, {
      cmdhost: { url: ready.url, token: ready.token! },
      values: { get_system_info: { ramGB: 16, ollamaPorts: [11434] }, ...values },
    });
    const page = await context.newPage();
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) refused.push(message.text());
    });
    page.on('pageerror', (error) => refused.push(`page error: ${error.message}`));
    await page.goto(site.url + '/');
    await page.getByText('What can I do for you?').waitFor();
    // The frame has seen the server and tested its model.
    // Under load the first probe of the server can time out; the next one comes 30 s later.
    await expect.poll(() => model!.chats().some((c) => c.stream === false), { timeout: 40000 }).toBe(true);
    return page;
  }

  async function send(page: Page, text: string): Promise<void> {
    const composer = page.getByRole('textbox', { name: 'Message Kivo' });
    await composer.fill(text);
    await composer.press('Enter');
  }

  const calls = (page: Page) =>
    page.evaluate(() => (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls);
  const called = async (page: Page, cmd: string) => (await calls(page)).filter((c) => c.cmd === cmd);

  async function native(cmd: string, args: unknown): Promise<{ ok: boolean; value?: unknown; error?: string }> {
    const response = await fetch(`${ready.url}/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${ready.token}` },
      body: JSON.stringify({ cmd, args }),
    });
    return (await response.json()) as { ok: boolean; value?: unknown; error?: string };
  }

  const turn_over = (page: Page) => page.getByRole('button', { name: 'Send' }).waitFor();

  it('streams a local reply, logs it for training and saves the conversation in the native store', async () => {
    const reply = 'Lisbon is sunny today — 24 °C with a light breeze from the west.';
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: reply.match(/.{1,9}/g)!, chunks: [37, 5, 80, 3], interval_ms: 40 }] },
    });
    await send(page, 'Is Lisbon sunny today?');
    await page.getByText(reply).waitFor();
    await turn_over(page);

    const chat = model!.chats().find((c) => c.stream === true)!;
    expect(chat.model).toBe('gemma4:e4b');
    expect(chat.keep_alive).toBe(-1);
    expect((chat.options as { num_ctx: number }).num_ctx).toBe(8192);
    const messages = chat.messages as Array<{ role: string; content: string }>;
    expect(messages[0]!.role).toBe('system');
    expect(messages[0]!.content).toContain('You are Kivo, a desktop AI assistant');
    expect(messages.slice(1)).toEqual([{ role: 'user', content: 'Is Lisbon sunny today?' }]);

    await expect.poll(async () => (await called(page, 'training_log_interaction')).length).toBe(1);
    const [logged] = await called(page, 'training_log_interaction');
    expect(logged!.args).toEqual({ userMessage: 'Is Lisbon sunny today?', assistantResponse: reply, modelSource: 'local' });
    expect(logged!.ok).toBe(true);
    expect((await called(page, 'append_daily_memory'))[0]!.args).toEqual({ entry: `Is Lisbon sunny today? → ${reply}` });

    await expect.poll(async () => (await called(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
    const list = (await native('conversations_list', {})).value as Array<{ id: string; title: string }>;
    const saved = list.find((c) => c.title === 'Is Lisbon sunny today?')!;
    const stored = (await native('conversations_get', { id: saved.id })).value as { messages: string };
    const stored_messages = JSON.parse(stored.messages) as Array<{ role: string; content: string; model?: string }>;
    expect(stored_messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Is Lisbon sunny today?'],
      ['assistant', reply],
    ]);
    expect(stored_messages[1]!.model).toBe('local');

    await page.getByRole('button', { name: /What should I wear/ }).waitFor();
    await page.getByText('Processed locally').waitFor();
    await screenshot(page, 'chat-local-reply');
    await page.reload();
    await page.getByText(reply).waitFor();
  });

  it('keeps the partial text when stopped mid-stream, logs nothing and still saves', async () => {
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: ['Here is the first part ', 'of a long essay', ' that never ends'], hang_after: 2 }] },
    });
    await send(page, 'Write me a long essay');
    await page.getByText('Here is the first part of a long essay').waitFor();
    await page.getByRole('button', { name: 'Stop generating' }).click();
    await turn_over(page);
    await expect.poll(async () => (await called(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
    expect(await page.getByText('Here is the first part of a long essay').count()).toBe(1);
    expect(await page.getByText('never ends').count()).toBe(0);
    expect(await called(page, 'training_log_interaction')).toEqual([]);
    expect(await called(page, 'append_daily_memory')).toEqual([]);
    await screenshot(page, 'chat-stopped');
  });

  it('switches to the chat proxy when the local model fails', async () => {
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, status: 404, error: "model 'gemma4:e4b' not found, try pulling it first" }] },
    });
    api.relay.chat_replies = [{ status: 503, body: '{"error":"busy"}' }, { texts: ['The proxy ', 'answers instead.'] }];
    // Long enough to see the status, which the turn shows before it asks the proxy.
    api.fault('POST /api/chat/stream', { delay_ms: 1500, times: 1 });
    await send(page, 'Summarise my day');
    await page.getByText('Switching to cloud…').waitFor();
    await page.getByText('The proxy answers instead.').waitFor();
    await turn_over(page);

    const proxied = api.log.filter((r) => r.method === 'POST' && r.path === '/api/chat/stream');
    expect(proxied).toHaveLength(2); // 503 once, then the answer
    expect(proxied[0]!.headers.authorization).toMatch(/^Bearer .+\.standin$/);
    const body = JSON.parse(proxied[1]!.body) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['model', 'max_tokens', 'system', 'messages']);
    expect(body.messages).toEqual([{ role: 'user', content: 'Summarise my day' }]);
    expect(await called(page, 'training_log_interaction')).toEqual([]);
  });

  it('answers from the hosted model with the user key when routing says cloud', async () => {
    hosted.replies = [{ texts: ['Hosted ', 'model ', 'reply.'] }];
    const page = await open({ replies: { chat: [MODEL_TEST_OK] } }, { secret_get: 'sk-test-user-key' });
    const routing = page.getByRole('button', { name: /^Auto$/ });
    await routing.click();
    await page.getByRole('button', { name: /^Local$/ }).click();
    await page.getByRole('button', { name: /^Cloud$/ }).waitFor();
    await send(page, 'Compare two sorting algorithms');
    await page.getByText('Hosted model reply.').waitFor();
    await turn_over(page);

    const [request] = hosted.log;
    expect(request!.headers['x-api-key']).toBe('sk-test-user-key');
    expect(request!.headers['anthropic-version']).toBe('2023-06-01');
    expect(request!.headers['anthropic-dangerous-direct-browser-access']).toBe('true');
    const body = JSON.parse(request!.body) as { model: string; stream: boolean; system: Array<{ cache_control: unknown }>; messages: unknown };
    expect(body.model).toBe('claude-sonnet-4-6');
    expect(body.stream).toBe(true);
    expect(body.system[0]!.cache_control).toEqual({ type: 'ephemeral' });
    expect(body.messages).toEqual([{ role: 'user', content: 'Compare two sorting algorithms' }]);
    expect(model!.chats().filter((c) => c.stream === true)).toEqual([]);
    await expect.poll(async () => (await called(page, 'training_log_interaction')).map((c) => (c.args as { modelSource: string }).modelSource)).toEqual(['cloud']);
    expect(JSON.stringify(await page.evaluate(() => ({ ...localStorage })))).not.toContain('sk-test-user-key');
    await screenshot(page, 'chat-hosted-reply');
  });

  it('fits a conversation in a phone-sized window', async () => {
    const page = await open(
      { replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: ['A short answer that wraps on a narrow screen.'] }] } },
      {},
      { width: 390, height: 800 },
    );
    await send(page, 'Hello from my phone');
    await page.getByText('A short answer that wraps on a narrow screen.').waitFor();
    await turn_over(page);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    expect(overflow).toBe(0);
    await screenshot(page, 'chat-narrow');
  });
});
