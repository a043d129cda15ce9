// What the browser tests of whole chat turns share: the desktop page with the native commands of
// kivo_cmdhost behind the bridge, the machine fixed at 16 GB with the model server on its default
// port (kivo_fake_model), and the composer.
import { expect } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import type { ModelReply, ModelServer } from './model_server';
import type { ReadyLine } from './ready_line';
import type { OpenedPage, OpenOptions, Suite } from './harness';

// The model test of the frame (stream false) gets an answer of its own, whenever it comes.
export const MODEL_TEST_OK: ModelReply = { match: { stream: false }, content: 'hi' };

export interface TurnOptions {
  cmdhost?: { url: string; token: string }; // the bridge forwards here; the suite's kivo_cmdhost if not given
  hosted_url?: string; // the hosted model API's stand-in; the suite's if not given
  values?: Record<string, unknown>; // bridge answers beside the forwarded ones
  viewport?: { width: number; height: number };
  prepare?: (context: BrowserContext) => Promise<unknown>; // runs before the page loads
  before_load?: (page: Page) => Promise<void>; // runs on the page before it navigates (a clock to install)
}

// The options that open the desktop page in the suite's context.
export function turn_options(suite: Suite, options: TurnOptions = {}): OpenOptions {
  const cmdhost = options.cmdhost ?? { url: suite.ready.url, token: suite.ready.token! };
  return {
    model_server: true,
    hosted_api: options.hosted_url ?? suite.hosted.url,
    viewport: options.viewport ?? { width: 800, height: 600 },
    bridge: { cmdhost, values: { get_system_info: { ramGB: 16, ollamaPorts: [11434] }, ...options.values } },
    prepare: options.prepare,
    before_load: options.before_load,
  };
}

// Opens the main page in the suite's context. Ready once the frame has seen the model server and
// tested its model.
export async function open_turn(suite: Suite, model: ModelServer, options: TurnOptions = {}): Promise<OpenedPage> {
  const page = await suite.open_app('/', turn_options(suite, options));
  // The composer, not the welcome: with conversations in the store, the first one loaded is
  // selected, and the welcome may never show.
  await page.getByRole('textbox', { name: 'Message Kivo' }).waitFor();
  // Under load the first probe of the server can time out; the next one comes 30 s later.
  await expect.poll(() => model.chats().some((c) => c.stream === false), { timeout: 40000 }).toBe(true);
  return page;
}

export async function send_message(page: Page, text: string): Promise<void> {
  const composer = page.getByRole('textbox', { name: 'Message Kivo' });
  await composer.fill(text);
  await composer.press('Enter');
}

// The composer's Send button is back: the turn is over.
export const turn_over = (page: Page) => page.getByRole('button', { name: 'Send' }).waitFor();

// A native command straight on kivo_cmdhost, as the desktop would run it.
export async function invoke_native(ready: ReadyLine, cmd: string, args: unknown): Promise<{ ok: boolean; value?: unknown; error?: string }> {
  const response = await fetch(`${ready.url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${ready.token}` },
    body: JSON.stringify({ cmd, args }),
  });
  return (await response.json()) as { ok: boolean; value?: unknown; error?: string };
}

// Each test starts without conversations: the page would select the last one saved.
export async function delete_conversations(ready: ReadyLine): Promise<void> {
  const saved = ((await invoke_native(ready, 'conversations_list', {})).value ?? []) as Array<{ id: string }>;
  for (const { id } of saved) await invoke_native(ready, 'conversations_delete', { id });
}
