// Whole chat turns from the composer: the page's own model clients against kivo_fake_model on
// the model server's port, the maker's chat proxy in the API stand-in, the hosted model API's
// stand-in, and the native store of kivo_cmdhost behind the desktop bridge.
// holds: port_11434
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot } from './browser';
import { delete_conversations, invoke_native, MODEL_TEST_OK, open_turn, send_message, turn_over } from './chat_turns';
import { bridge_calls } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';
import { fake_model_program, type ModelScenario, type ModelServer } from './model_server';

// Runs where both programs are built in the default build folder, and always when the test run
// names them: a wrong name fails.
require_programs(CMDHOST_PROGRAM, fake_model_program());

describe('chat turns', () => {
  const suite = browser_suite({ cmdhost: true, hosted: true });
  // Each test starts without conversations, deleted once its page is gone.
  afterEach(async () => {
    await suite.close();
    await delete_conversations(suite.ready);
  });
  let model: ModelServer | null = null;

  async function open(scenario: ModelScenario, values: Record<string, unknown> = {}, viewport = { width: 800, height: 600 }): Promise<Page> {
    model = await suite.model(scenario);
    return open_turn(suite, model, { values, viewport });
  }

  it('streams a local reply, logs it for training and saves the conversation in the native store', async () => {
    const reply = 'Lisbon is sunny today — 24 °C with a light breeze from the west.';
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: reply.match(/.{1,9}/g)!, chunks: [37, 5, 80, 3], interval_ms: 40 }] },
    });
    await send_message(page, 'Is Lisbon sunny today?');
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

    await expect.poll(async () => (await bridge_calls(page, 'training_log_interaction')).length).toBe(1);
    const [logged] = await bridge_calls(page, 'training_log_interaction');
    expect(logged!.args).toEqual({ userMessage: 'Is Lisbon sunny today?', assistantResponse: reply, modelSource: 'local' });
    expect(logged!.ok).toBe(true);
    expect((await bridge_calls(page, 'append_daily_memory'))[0]!.args).toEqual({ entry: `Is Lisbon sunny today? → ${reply}` });

    await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
    const list = (await invoke_native(suite.ready, 'conversations_list', {})).value as Array<{ id: string; title: string }>;
    const saved = list.find((c) => c.title === 'Is Lisbon sunny today?')!;
    const stored = (await invoke_native(suite.ready, 'conversations_get', { id: saved.id })).value as { messages: string };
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
    await send_message(page, 'Write me a long essay');
    await page.getByText('Here is the first part of a long essay').waitFor();
    await page.getByRole('button', { name: 'Stop generating' }).click();
    await turn_over(page);
    await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
    expect(await page.getByText('Here is the first part of a long essay').count()).toBe(1);
    expect(await page.getByText('never ends').count()).toBe(0);
    expect(await bridge_calls(page, 'training_log_interaction')).toEqual([]);
    expect(await bridge_calls(page, 'append_daily_memory')).toEqual([]);
    await screenshot(page, 'chat-stopped');
  });

  it('stops a tier-model download at once and keeps no status as the reply', async () => {
    const page = await open({
      models: [{ name: 'gemma4:e4b' }],
      replies: {
        chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: ['Never sent.'] }],
        // Two progress lines, then a download that would take for ever.
        pull: [{ lines: [{ status: 'pulling manifest' }, { status: 'pulling 8eeb52dfb3bb', total: 100, completed: 40 }], hang_after: 2 }],
      },
    });
    await page.locator('.model-button').click();
    await page.locator('.menu-item', { hasText: 'Gemma 4 Pro' }).click();
    await send_message(page, 'Plan my week');
    await page.getByText('Downloading Gemma 4 Pro... 40%').waitFor();
    await screenshot(page, 'chat-downloading');
    await page.getByRole('button', { name: 'Stop generating' }).click();
    await turn_over(page);
    expect(await page.getByText('Downloading Gemma 4 Pro').count()).toBe(0);
    expect(model!.chats().filter((c) => c.stream === true)).toEqual([]);
    expect(model!.requests().filter((r) => r.path === '/api/pull').map((r) => JSON.parse(r.body))).toEqual([{ name: 'gemma4:26b', stream: true }]);

    await expect.poll(async () => (await bridge_calls(page, 'conversations_save')).some((c) => c.ok)).toBe(true);
    const list = (await invoke_native(suite.ready, 'conversations_list', {})).value as Array<{ id: string; title: string }>;
    const saved = list.find((c) => c.title === 'Plan my week')!;
    const stored = (await invoke_native(suite.ready, 'conversations_get', { id: saved.id })).value as { messages: string };
    expect((JSON.parse(stored.messages) as Array<{ role: string; content: string }>).map((m) => [m.role, m.content])).toEqual([
      ['user', 'Plan my week'],
      ['assistant', ''],
    ]);
  });

  it('fails a local stream on its error line and lets the cloud answer instead', async () => {
    const cut = JSON.stringify({ model: 'gemma4:e4b', message: { role: 'assistant', content: 'Half an ans' }, done: false });
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, body: `${cut}\n{"error":"llama runner: model failed to load"}\n` }] },
    });
    suite.api.relay.chat_replies = [{ texts: ['The cloud ', 'answers in full.'] }];
    await send_message(page, 'Tell me a story');
    await page.getByText('The cloud answers in full.').waitFor();
    await turn_over(page);
    expect(await page.getByText('Half an ans').count()).toBe(0);
    expect(await bridge_calls(page, 'training_log_interaction')).toEqual([]);
    // The native tool loop and the plain stream after it both met the error.
    expect(model!.chats().filter((c) => c.stream === true)).toHaveLength(2);
  });

  it('switches to the chat proxy when the local model fails', async () => {
    const page = await open({
      replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, status: 404, error: "model 'gemma4:e4b' not found, try pulling it first" }] },
    });
    suite.api.relay.chat_replies = [{ status: 503, body: '{"error":"busy"}' }, { texts: ['The proxy ', 'answers instead.'] }];
    // Long enough to see the status, which the turn shows before it asks the proxy.
    suite.api.fault('POST /api/chat/stream', { delay_ms: 1500, times: 1 });
    await send_message(page, 'Summarise my day');
    await page.getByText('Switching to cloud…').waitFor();
    await page.getByText('The proxy answers instead.').waitFor();
    await turn_over(page);

    const proxied = suite.api.log.filter((r) => r.method === 'POST' && r.path === '/api/chat/stream');
    expect(proxied).toHaveLength(2); // 503 once, then the answer
    expect(proxied[0]!.headers.authorization).toMatch(/^Bearer .+\.standin$/);
    const body = JSON.parse(proxied[1]!.body) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['model', 'max_tokens', 'system', 'messages']);
    expect(body.messages).toEqual([{ role: 'user', content: 'Summarise my day' }]);
    expect(await bridge_calls(page, 'training_log_interaction')).toEqual([]);
  });

  it('answers from the hosted model with the user key when routing says cloud', async () => {
    suite.hosted.replies = [{ texts: ['Hosted ', 'model ', 'reply.'] }];
    const page = await open({ replies: { chat: [MODEL_TEST_OK] } }, { secret_get: 'sk-test-user-key' });
    const routing = page.getByRole('button', { name: /^Auto$/ });
    await routing.click();
    await page.getByRole('button', { name: /^Local$/ }).click();
    await page.getByRole('button', { name: /^Cloud$/ }).waitFor();
    await send_message(page, 'Compare two sorting algorithms');
    await page.getByText('Hosted model reply.').waitFor();
    await turn_over(page);

    const [request] = suite.hosted.log;
    expect(request!.headers['x-api-key']).toBe('sk-test-user-key');
    expect(request!.headers['anthropic-version']).toBe('2023-06-01');
    expect(request!.headers['anthropic-dangerous-direct-browser-access']).toBe('true');
    const body = JSON.parse(request!.body) as { model: string; stream: boolean; system: Array<{ cache_control: unknown }>; messages: unknown };
    expect(body.model).toBe('claude-sonnet-4-6');
    expect(body.stream).toBe(true);
    expect(body.system[0]!.cache_control).toEqual({ type: 'ephemeral' });
    expect(body.messages).toEqual([{ role: 'user', content: 'Compare two sorting algorithms' }]);
    expect(model!.chats().filter((c) => c.stream === true)).toEqual([]);
    await expect.poll(async () => (await bridge_calls(page, 'training_log_interaction')).map((c) => (c.args as { modelSource: string }).modelSource)).toEqual(['cloud']);
    expect(JSON.stringify(await page.evaluate(() => ({ ...localStorage })))).not.toContain('sk-test-user-key');
    await screenshot(page, 'chat-hosted-reply');
  });

  it('fits a conversation in a phone-sized window', async () => {
    const page = await open(
      { replies: { chat: [MODEL_TEST_OK, { match: { stream: true }, pieces: ['A short answer that wraps on a narrow screen.'] }] } },
      {},
      { width: 390, height: 800 },
    );
    await send_message(page, 'Hello from my phone');
    await page.getByText('A short answer that wraps on a narrow screen.').waitFor();
    await turn_over(page);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    expect(overflow).toBe(0);
    await screenshot(page, 'chat-narrow');
  });
});
