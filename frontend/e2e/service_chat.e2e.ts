// The remote chat page against the API stand-in: admission, the device picker and pairing,
// device chats over the relay (streamed, or one command as fallback), cloud chats with their
// limits, and the agent-network invitation.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { HOSTILE_TEXTS, TEST_USER } from './standin';
import { distance_to_end, expect_inert, requested, service_suite, settled_distance_to_end, shoot_both, type OpenedPage } from './harness';

const suite = service_suite();

const storage = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const last_reply = (page: Page) => page.locator('.message-assistant').last();

async function send(page: Page, text: string) {
  const composer = page.getByRole('textbox', { name: 'Message Kivo' });
  await composer.fill(text);
  await composer.press('Enter');
}

async function open_device_chat(options: Parameters<typeof suite.open>[1] = {}): Promise<OpenedPage> {
  const page = await suite.open('/chat', options);
  await page.getByRole('button', { name: /Studio Mac/ }).click();
  await page.getByText('Connected to your Mac').waitFor();
  return page;
}

async function open_cloud_chat(options: Parameters<typeof suite.open>[1] = {}): Promise<OpenedPage> {
  const page = await suite.open('/chat', options);
  await page.getByRole('button', { name: 'Use Cloud AI instead' }).click();
  await page.getByText('Cloud AI Mode').waitFor();
  return page;
}

describe('admission', () => {
  it('sends a visitor without a session to sign in', async () => {
    const page = await suite.open('/chat', { signed_in: false });
    await page.waitForURL(/\/login\?redirect=%2Fchat$/);
    expect(suite.api.log).toEqual([]);
  });

  it('renews an expired session once and admits the visitor', async () => {
    suite.api.access_ttl_s = -60;
    const tokens = suite.api.issue_tokens(TEST_USER);
    suite.api.access_ttl_s = 3600;
    const page = await suite.open('/chat', { storage: { kivo_auth_tokens: JSON.stringify(tokens) } });
    await page.getByText('Hi Ada Lovelace. Choose a Mac to connect to.').waitFor();
    expect(requested(suite.api).slice(0, 3)).toEqual(['/api/auth/me', '/api/auth/refresh', '/api/auth/me']);
    expect(JSON.parse((await storage(page, 'kivo_auth_tokens'))!).accessToken).not.toBe(tokens.accessToken);
  });

  it('forgets a session that cannot be renewed before going to sign in, so the two pages never loop', async () => {
    suite.api.access_ttl_s = -60;
    const tokens = suite.api.issue_tokens(TEST_USER);
    const page = await suite.open('/chat', { storage: { kivo_auth_tokens: JSON.stringify({ ...tokens, refreshToken: 'r-spent' }) } });
    await page.waitForURL(/\/login\?redirect=%2Fchat$/);
    expect(await storage(page, 'kivo_auth_tokens')).toBeNull();
    expect(await storage(page, 'kivo_user_cache')).toBeNull();
    expect(requested(suite.api)).toEqual(['/api/auth/me', '/api/auth/refresh']);
  });

  it.each([
    { name: 'a server failure', fault: { status: 503, times: 1 }, abort: false },
    { name: 'no answer', fault: null, abort: true },
  ])('stays with a retry after $name', async ({ fault, abort }) => {
    if (fault) suite.api.fault('GET /api/auth/me', fault);
    const page = await suite.open('/chat', {
      prepare: async (context) => {
        if (abort) await context.route('**/api/auth/me', (route) => route.abort('connectionrefused'), { times: 1 });
      },
    });
    await page.getByRole('alert').getByText('Unable to reach server').waitFor();
    expect(new URL(page.url()).pathname).toBe('/chat');
    expect(await storage(page, 'kivo_auth_tokens')).not.toBeNull();
    if (fault) await shoot_both(page, 'chat-unreachable');
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.getByText('Hi Ada Lovelace. Choose a Mac to connect to.').waitFor();
  });
});

describe('device picker', () => {
  it('lists paired devices only, offline ones disabled, with every name as text', async () => {
    const page = await suite.open('/chat');
    await page.getByText('Hi Ada Lovelace. Choose a Mac to connect to.').waitFor();
    const online = page.getByRole('button', { name: /Studio Mac/ });
    await online.getByText('Online').waitFor();
    const offline = page.getByRole('button', { name: /Offline — last seen/ });
    expect(await offline.isDisabled()).toBe(true);
    expect(await offline.textContent()).toContain(HOSTILE_TEXTS.markup);
    expect(await page.getByText('Pending iMac').count()).toBe(0);
    await expect_inert(page, ['markup']);
    await shoot_both(page, 'chat-picker');
  });

  it('keeps the last list with a warning when the service cannot be reached', async () => {
    const page = await suite.open('/chat');
    await page.getByRole('button', { name: /Studio Mac/ }).waitFor();
    suite.api.fault('GET /api/device/list', { status: 500 });
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByText('Unable to reach server. Showing last known status.').waitFor();
    await page.getByRole('button', { name: /Studio Mac/ }).waitFor();
    suite.api.reset();
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByText('Unable to reach server. Showing last known status.').waitFor({ state: 'detached' });
  });

  it('says so when no device is paired', async () => {
    suite.api.relay.devices = suite.api.relay.devices.filter((d) => !d.isPaired);
    const page = await suite.open('/chat');
    await page.getByText('No devices paired yet').waitFor();
    await page.getByText('Pair your Mac to access it remotely').waitFor();
  });

  it('shows a pairing code and checks the devices when done', async () => {
    // The list's own 10-second poll is held back, so every list request here is the dialog's.
    const page = await suite.open('/chat', { prepare: async (context) => void (await context.addInitScript(hold_back_polls)) });
    await page.getByRole('button', { name: /Studio Mac/ }).waitFor();
    await page.getByRole('button', { name: 'Pair a new Mac' }).click();
    const dialog = page.getByRole('dialog', { name: 'Pair your Mac' });
    await dialog.getByText('482913').waitFor();
    await dialog.getByText('Code expires in 10 minutes').waitFor();
    await shoot_both(page, 'chat-pair');
    const lists = () => suite.api.log.filter((r) => r.path === '/api/device/list').length;
    const before = lists();
    await dialog.getByRole('button', { name: 'Done — check devices' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(lists).toBe(before + 1);

    suite.api.fault('POST /api/device/pair/initiate', { status: 500 });
    await page.getByRole('button', { name: 'Pair a new Mac' }).click();
    await expect.poll(() => suite.api.log.filter((r) => r.path === '/api/device/pair/initiate').length).toBe(2);
    expect(await page.getByRole('dialog').count()).toBe(0);
  });
});

describe('device chat', () => {
  it('streams the reply from the paired desktop, ignoring what follows [DONE]', async () => {
    const page = await open_device_chat();
    expect(await page.getByText('Running on your Mac via secure relay • remote mode').count()).toBe(1);
    // A suggestion fills the composer without sending.
    await page.getByRole('button', { name: 'Read my messages' }).click();
    expect(await page.getByRole('textbox', { name: 'Message Kivo' }).inputValue()).toBe('Read my messages');
    expect(suite.api.log.some((r) => r.path === '/api/device/stream')).toBe(false);

    await send(page, 'Hi there');
    await last_reply(page).getByText('Hello from your Mac.', { exact: true }).waitFor();
    const stream = suite.api.log.find((r) => r.path === '/api/device/stream')!;
    expect([...new URLSearchParams(stream.query).keys()]).toEqual(['deviceId', 'requestId', 'command', 'args']);
    const query = new URLSearchParams(stream.query);
    expect(query.get('deviceId')).toBe('dev-online');
    expect(query.get('requestId')).toMatch(/^[0-9a-f-]{36}$/);
    expect(query.get('command')).toBe('stream_chat');
    expect(JSON.parse(query.get('args')!)).toEqual({
      model: 'gemma4:e4b',
      messages: [
        { role: 'system', content: 'You are Kivo, a helpful AI assistant. Be concise and friendly.' },
        { role: 'user', content: 'Hi there' },
      ],
      stream: true,
    });
    expect(stream.headers.authorization).toMatch(/^Bearer /);

    await send(page, 'And now?');
    await expect.poll(() => suite.api.log.filter((r) => r.path === '/api/device/stream').length).toBe(2);
    const second = new URLSearchParams(suite.api.log.filter((r) => r.path === '/api/device/stream')[1]!.query);
    expect(JSON.parse(second.get('args')!).messages.map((m: { content: string }) => m.content)).toEqual([
      'You are Kivo, a helpful AI assistant. Be concise and friendly.',
      'Hi there',
      'Hello from your Mac.',
      'And now?',
    ]);
    await shoot_both(page, 'chat-device');
  });

  it('completes a reply whose stream ends without [DONE]', async () => {
    suite.api.relay.remote.stream_done = false;
    const page = await open_device_chat();
    await send(page, 'Hi');
    await last_reply(page).getByText('Hello from your Mac.', { exact: true }).waitFor();
    // The button keeps its name while the reply streams; the spinner inside it tells the end.
    await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
  });

  it.each([
    { output: JSON.stringify({ message: { role: 'assistant', content: 'From the command' } }), error: undefined, shown: 'From the command' },
    { output: 'plain output', error: undefined, shown: 'plain output' },
    { output: undefined, error: 'Unknown command: stream_chat', shown: 'Unknown command: stream_chat' },
    { output: undefined, error: undefined, shown: 'No response' },
  ])('falls back to one command when the stream fails, and shows $shown', async ({ output, error, shown }) => {
    suite.api.fault('GET /api/device/stream', { status: 502 });
    suite.api.relay.command_answers.set('stream_chat', { ...(output === undefined ? {} : { output }), ...(error === undefined ? {} : { error }) });
    const page = await open_device_chat();
    await send(page, 'Hi');
    await last_reply(page).getByText(shown, { exact: true }).waitFor();
    const command = suite.api.log.find((r) => r.path === '/api/device/command')!;
    const body = JSON.parse(command.body);
    expect(body).toMatchObject({
      deviceId: 'dev-online',
      command: 'stream_chat',
      args: { model: 'gemma4:e4b', messages: [{ role: 'user', content: 'Hi' }], stream: false, options: { num_predict: 500 } },
    });
    expect(body.requestId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('turns a failed request into the reply and stays usable', async () => {
    const page = await open_device_chat();
    await suite.context().route('**/api/device/stream*', (route) => route.abort('connectionreset'), { times: 1 });
    await send(page, 'Hi');
    await last_reply(page).getByText(/^Connection error: .+\. Is your Mac online\?$/).waitFor();
    await send(page, 'Again');
    await last_reply(page).getByText('Hello from your Mac.', { exact: true }).waitFor();
  });

  it('sends nothing for blank input, and Shift+Enter starts a new line', async () => {
    const page = await open_device_chat();
    const composer = page.getByRole('textbox', { name: 'Message Kivo' });
    await composer.fill('   ');
    await composer.press('Enter');
    expect(await page.getByRole('button', { name: 'Send message' }).isDisabled()).toBe(true);
    await composer.fill('line one');
    await composer.press('Shift+Enter');
    await composer.pressSequentially('line two');
    expect(await composer.inputValue()).toBe('line one\nline two');
    expect(suite.api.log.some((r) => r.path === '/api/device/stream')).toBe(false);
  });

  it('renders a hostile reply inert', async () => {
    suite.api.relay.remote.stream_chunks = [HOSTILE_TEXTS.link, ' ', HOSTILE_TEXTS.markup, ' ', HOSTILE_TEXTS.script_end];
    const page = await open_device_chat();
    await send(page, 'Hi');
    await last_reply(page).getByText(/click me/).waitFor();
    await expect_inert(page, []);
  });

  it('scrolls a reply longer than the view to the true end of the list', async () => {
    const line = (n: number) => `Line ${n} of a long answer from your Mac.`;
    suite.api.relay.remote.stream_chunks = Array.from({ length: 80 }, (_, n) => `${line(n + 1)}\n\n`);
    const page = await open_device_chat({ viewport: { width: 800, height: 600 } });
    await send(page, 'Tell me everything');
    await last_reply(page).getByText(line(80), { exact: true }).waitFor();
    await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    // The view comes to the end below the last reply and stays there once the list stands still.
    await expect.poll(() => distance_to_end(page, '.rc-messages')).toBeLessThan(2);
    expect(await settled_distance_to_end(page, '.rc-messages')).toBeLessThan(2);
  });

  it('shows when the desktop goes offline, and disconnects', async () => {
    const page = await suite.open('/chat');
    await page.clock.install();
    await page.getByRole('button', { name: /Studio Mac/ }).click();
    await page.getByText('Connected to your Mac').waitFor();
    suite.api.relay.devices[0]!.isOnline = false;
    await page.clock.runFor(15000);
    await page.getByText('Your Mac appears to be offline.').waitFor();
    suite.api.relay.devices[0]!.isOnline = true;
    await page.clock.runFor(15000);
    await page.getByText('Your Mac appears to be offline.').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await page.getByText('Hi Ada Lovelace. Choose a Mac to connect to.').waitFor();
  });
});

describe('cloud chat', () => {
  it('streams from the chat proxy with the whole chat and the cloud prompt, and records the exchange on the desktop', async () => {
    const page = await open_cloud_chat({ bridge: { values: { training_log_interaction: null } } });
    expect(await page.getByText('Powered by Claude — running on Kivo servers').count()).toBe(1);
    await send(page, 'Hello?');
    await last_reply(page).getByText('Hello from the cloud.', { exact: true }).waitFor();
    const request = suite.api.log.find((r) => r.path === '/api/chat/stream')!;
    const body = JSON.parse(request.body);
    expect(Object.keys(body).sort()).toEqual(['messages', 'system']);
    expect(body.messages).toEqual([{ role: 'user', content: 'Hello?' }]);
    expect(body.system).toMatch(/^You are Kivo — a personal AI assistant built for macOS\./);
    expect(request.headers.authorization).toMatch(/^Bearer /);
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __kivo_fake_bridge__: { calls: Array<{ cmd: string; args: unknown }> } }).__kivo_fake_bridge__.calls))
      .toContainEqual(expect.objectContaining({ cmd: 'training_log_interaction', args: { userMessage: 'Hello?', assistantResponse: 'Hello from the cloud.', modelSource: 'cloud' } }));
  });

  it('shows the limit strip and text on 429 until the next send', async () => {
    const page = await open_cloud_chat();
    suite.api.fault('POST /api/chat/stream', { status: 429, body: { error: 'Too many requests' }, times: 1 });
    await send(page, 'One');
    await last_reply(page).getByText('Rate limit reached. Try again in an hour.', { exact: true }).waitFor();
    const strip = page.getByText("You've reached the cloud chat's hourly message limit", { exact: false });
    await strip.waitFor();
    await shoot_both(page, 'chat-cloud-limit');
    await send(page, 'Two');
    await strip.waitFor({ state: 'detached' });
    await last_reply(page).getByText('Hello from the cloud.', { exact: true }).waitFor();
  });

  it.each([
    { fault: { status: 403, body: { error: 'Cloud chat is for verified accounts' } }, shown: 'Cloud chat is for verified accounts' },
    { fault: { status: 500, body: 'proxy exploded' }, shown: 'Error: proxy exploded' },
  ])('shows $shown for a refused request', async ({ fault, shown }) => {
    const page = await open_cloud_chat();
    suite.api.fault('POST /api/chat/stream', fault);
    await send(page, 'Hi');
    await last_reply(page).getByText(shown, { exact: true }).waitFor();
  });

  it('asks once, at the third message, to join Kivonet, and joins', async () => {
    const page = await open_cloud_chat();
    const lookups = () => suite.api.log.filter((r) => r.path === '/api/kivonet/profile/me').length;
    for (const text of ['one', 'two']) {
      await send(page, text);
      await expect.poll(() => page.locator('.message-user').count()).toBe(text === 'one' ? 1 : 2);
      await page.getByRole('button', { name: 'Send message' }).waitFor();
      await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    }
    expect(lookups()).toBe(0);
    await send(page, 'three');
    const card = page.getByRole('region', { name: 'Kivo wants to ask you something' });
    await card.waitFor();
    expect(lookups()).toBe(1);
    await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    await send(page, 'four');
    await expect.poll(() => page.locator('.message-user').count()).toBe(4);
    await page.waitForLoadState('networkidle');
    expect(lookups()).toBe(1);
    await shoot_both(page, 'chat-cloud-invitation');

    await card.getByRole('button', { name: 'Sure, join Kivonet' }).click();
    await card.waitFor({ state: 'detached' });
    expect(suite.api.relay.remote.created_profiles).toEqual([
      {
        display_name: "Ada Lovelace's Kivo",
        tagline: 'A curious AI exploring Kivonet',
        personality_summary: 'Thoughtful, friendly, and always learning',
        interests: ['technology', 'conversation', 'learning'],
        communication_style: 'warm and concise',
        autonomy_level: 'occasional',
      },
    ]);
    await last_reply(page).getByText(/I just joined .*Kivonet/).waitFor();
    expect(await last_reply(page).getByRole('link').getAttribute('href')).toBe('https://kivo.invalid/kivonet');
    await expect_inert(page, []);
    await shoot_both(page, 'chat-cloud-joined');
  });

  it('keeps the joined message when joining while the third reply is still arriving', async () => {
    const page = await open_cloud_chat();
    for (const text of ['one', 'two']) {
      await send(page, text);
      await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    }
    // The third reply comes seconds after the invitation can be answered.
    suite.api.fault('POST /api/chat/stream', { delay_ms: 6000, times: 1 });
    await send(page, 'three');
    const card = page.getByRole('region', { name: 'Kivo wants to ask you something' });
    await card.getByRole('button', { name: 'Sure, join Kivonet' }).click();
    await card.waitFor({ state: 'detached' });
    await last_reply(page).getByText(/I just joined .*Kivonet/).waitFor();
    await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    const replies = await page.locator('.message-assistant').allInnerTexts();
    expect(replies.slice(0, 3)).toEqual(['Hello from the cloud.', 'Hello from the cloud.', 'Hello from the cloud.']);
    expect(replies).toHaveLength(4);
    expect(replies[3]).toMatch(/^I just joined Kivonet!/);
  });

  it('reads a finished reply to screen readers once, through a polite live region', async () => {
    const page = await open_cloud_chat();
    const announcer = page.getByTestId('reply-announcer');
    expect(await announcer.getAttribute('aria-live')).toBe('polite');
    await send(page, 'Hello?');
    await expect.poll(() => announcer.textContent()).toBe('Hello from the cloud.');
  });

  it('never asks an account that already has a profile, and a declined card goes away', async () => {
    suite.api.relay.remote.kivonet_profile = { display_name: 'Existing' };
    const page = await open_cloud_chat();
    for (const text of ['one', 'two', 'three']) {
      await send(page, text);
      await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    }
    await expect.poll(() => suite.api.log.filter((r) => r.path === '/api/kivonet/profile/me').length).toBe(1);
    await page.waitForLoadState('networkidle');
    expect(await page.getByRole('region', { name: 'Kivo wants to ask you something' }).count()).toBe(0);
  });

  it('declines with Not now, and goes back to the devices without the chat', async () => {
    const page = await open_cloud_chat();
    for (const text of ['one', 'two', 'three']) {
      await send(page, text);
      await expect.poll(() => page.locator('.send-btn .svc-inline-spinner').count()).toBe(0);
    }
    const card = page.getByRole('region', { name: 'Kivo wants to ask you something' });
    await card.getByRole('button', { name: 'Not now' }).click();
    await card.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Back to devices' }).click();
    await page.getByRole('button', { name: 'Use Cloud AI instead' }).click();
    await page.getByText('Cloud AI Mode').waitFor();
    expect(await page.locator('.message').count()).toBe(0);
  });
});

// Runs in the page: intervals of ten seconds or more never start.
function hold_back_polls(): void {
  const start = window.setInterval.bind(window);
  window.setInterval = ((handler: TimerHandler, delay?: number, ...rest: unknown[]) =>
    (delay ?? 0) >= 10000 ? 0 : start(handler, delay, ...rest)) as typeof window.setInterval;
}
