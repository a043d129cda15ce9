// The chat's display pieces in the browser: replies as safe Markdown, the canvas under its own
// policy, the command palette from the keyboard, and conversations that outlive a reload in a
// plain browser and in the desktop (the real native store, through kivo_cmdhost).
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Frame } from 'playwright-core';
import { screenshot } from './browser';
import { type BridgeCall, type FakeBridgeOptions } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs, start_cmdhost, type Cmdhost } from './harness';

require_programs(CMDHOST_PROGRAM);

const suite = browser_suite();
const open = suite.open_app;

const conversation = (messages: Array<Record<string, unknown>>, title = 'Replies') => [
  { id: 'c-1', title, createdAt: '2026-01-03T10:00:00.000Z', messages },
];

describe('replies', () => {
  it('render a reply with an image handler, a script and a javascript: link inert', async () => {
    const hostile = [
      'Here you go: <img src=x onerror="window.__pwned = 1">',
      '',
      '<script>window.__pwned = 2</script>',
      '',
      '[click me](javascript:window.__pwned=3) and [docs](https://kivo.invalid/docs)',
    ].join('\n');
    const page = await open('/', {
      storage: {
        kivo_conversations: JSON.stringify(
          conversation([
            { id: 'u1', role: 'user', content: 'Show me <b>markup</b>', timestamp: '2026-01-03T10:00:00.000Z' },
            { id: 'a1', role: 'assistant', content: hostile, timestamp: '2026-01-03T10:00:04.000Z', model: 'cloud' },
          ]),
        ),
      },
    });
    const reply = page.locator('.message-assistant .markdown');
    await reply.getByText('click me').waitFor();
    await page.getByText('Via Claude').waitFor();
    expect(await reply.locator('img, script').count()).toBe(0);
    expect(await reply.textContent()).toContain('<img src=x onerror="window.__pwned = 1">');
    expect(await reply.getByText('click me').getAttribute('href')).toBeNull();
    await reply.getByText('click me').click();
    const docs = reply.getByRole('link', { name: 'docs' });
    expect(await docs.getAttribute('target')).toBe('_blank');
    expect(await docs.getAttribute('rel')).toBe('noopener noreferrer');
    expect(await page.locator('.message-user .message-text').textContent()).toBe('Show me <b>markup</b>');
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(new URL(page.url()).pathname).toBe('/');
    // Nothing even tried to run: the page's policy has nothing to refuse (checked after each test).
  });

  it('render the GitHub extensions, tool lines, badges and the thinking state', async () => {
    const markdown = [
      '## Plan',
      '',
      '| Step | Owner |',
      '|:--|--:|',
      '| Draft | Kivo |',
      '',
      '- [x] Outline',
      '- [ ] ~~Fax~~ Send',
      '',
      'See www.kivo.invalid for more[^1].',
      '',
      '```ts',
      'const answer = 42;',
      '```',
      '',
      '[^1]: The product site.',
    ].join('\n');
    const page = await open('/', {
      viewport: { width: 1024, height: 768 },
      storage: {
        kivo_conversations: JSON.stringify(
          conversation([
            { id: 'u1', role: 'user', content: 'Plan the launch', timestamp: '2026-01-03T10:00:00.000Z' },
            {
              id: 'a1',
              role: 'assistant',
              content: `__TOOL_CALL__read_file__\n${markdown}`,
              timestamp: '2026-01-03T10:00:09.000Z',
              model: 'local',
              orchestration: { agentsUsed: 3, durationMs: 8400, subtaskDescriptions: ['Outline', 'Research', 'Draft', 'Review'] },
            },
            { id: 'a2', role: 'assistant', content: '', timestamp: '2026-01-03T10:00:10.000Z', thinking: true },
          ]),
        ),
      },
    });
    const reply = page.locator('.message-assistant').first();
    await reply.locator('table').waitFor();
    expect(await reply.locator('.message-tools').textContent()).toContain('Using: read_file');
    expect(await reply.locator('th').allTextContents()).toEqual(['Step', 'Owner']);
    expect(await reply.locator('li input[type=checkbox]').count()).toBe(2);
    expect(await reply.locator('del').textContent()).toBe('Fax');
    expect(await reply.locator('pre code.language-ts').textContent()).toBe('const answer = 42;');
    expect(await reply.locator('section.footnotes li').textContent()).toBe('The product site.');
    expect(await reply.locator('.message-agents .tag').textContent()).toContain('3 agents · 8.4s');
    expect(await reply.locator('.message-subtasks').textContent()).toBe('Outline | Research | Draft');
    expect(await reply.locator('.message-meta').textContent()).toContain('Processed locally');
    await page.locator('.message-thinking', { hasText: 'Thinking...' }).waitFor();
    await reply.hover();
    await screenshot(page, 'messages-markdown');
  });
});

describe('canvas', () => {
  let listener: Server;
  let hits: string[];

  beforeAll(async () => {
    hits = [];
    listener = createServer((request, response) => {
      hits.push(request.url ?? '');
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' }).end('reached');
    });
    await new Promise<void>((ok) => listener.listen(0, '127.0.0.1', ok));
  });

  afterAll(() => new Promise<void>((ok) => listener.close(() => ok())));

  it('is empty until a reply fills it, and closes again', async () => {
    const page = await open('/');
    await page.getByRole('button', { name: 'Show canvas' }).click();
    await page.getByText('AI-generated HTML will render here').waitFor();
    await page.getByText('Ask Kivo to create a page, chart, or widget').waitFor();
    await screenshot(page, 'canvas-empty');
    await page.getByRole('button', { name: 'Close canvas' }).click();
    await page.getByText('AI-generated HTML will render here').waitFor({ state: 'detached' });
  });

  // Served under its own policy only by the page table (kivo_pageserve, kivo_desk).
  it.skipIf(!process.env.KIVO_PAGESERVE)('runs the reply\'s scripts, which cannot reach the network, this site or the page', async () => {
    const port = (listener.address() as AddressInfo).port;
    const html = `<!doctype html><html><body><h1 id="status">static</h1><p id="fetch">not tried</p><p id="parent">not tried</p>
<style>h1 { color: rgb(200, 0, 0) }</style>
<script>
document.getElementById('status').textContent = 'script ran';
try { window.parent.document.title = 'taken'; document.getElementById('parent').textContent = 'parent reachable'; }
catch (e) { document.getElementById('parent').textContent = 'parent out of reach'; }
new Image().src = 'http://localhost:${port}/image';
fetch('http://localhost:${port}/fetch').then(
  function () { document.getElementById('fetch').textContent = 'fetch reached'; },
  function () { document.getElementById('fetch').textContent = 'fetch failed'; });
</script></body></html>`;
    const page = await open('/');
    await page.getByText('What can I do for you?').waitFor();
    // The frame exactly as the canvas draws it: the canvas page in a script-only sandbox, given
    // its HTML by message once it has loaded.
    await page.evaluate((content) => {
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.setAttribute('title', 'Kivo Canvas');
      frame.src = '/canvas.html';
      frame.addEventListener('load', () => frame.contentWindow!.postMessage(content, '*'));
      document.body.append(frame);
    }, html);
    const canvas = (): Frame => page.frames().find((f) => f.url().endsWith('/canvas.html'))!;
    await expect.poll(() => canvas()?.locator('#fetch').textContent().catch(() => null)).toBe('fetch failed');
    const frame = canvas();
    expect(await frame.locator('#status').textContent()).toBe('script ran');
    expect(await frame.locator('#status').evaluate((e) => getComputedStyle(e).color)).toBe('rgb(200, 0, 0)');
    expect(await frame.locator('#parent').textContent()).toBe('parent out of reach');
    expect(await page.title()).not.toBe('taken');
    expect(hits).toEqual([]);
    // What the policy refused: the canvas's own requests, and nothing of the main page.
    expect(suite.faults.length).toBeGreaterThanOrEqual(2);
    expect(suite.faults.every((line) => line.includes(`http://localhost:${port}/`))).toBe(true);
    suite.faults.length = 0;
  });
});

describe('command palette', () => {
  it('filters and runs an entry from the keyboard alone', async () => {
    const page = await open('/', { viewport: { width: 800, height: 600 } });
    await page.getByText('What can I do for you?').waitFor();
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await palette.waitFor();
    expect(await palette.locator('[role=option]').count()).toBe(18);
    await screenshot(page, 'palette-800x600');
    await page.keyboard.type('cloud');
    expect(await palette.locator('[role=option] .palette-label').allTextContents()).toEqual(['Configure cloud']);
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    // "Background tasks" by its label, then "Channels" by its description.
    await page.keyboard.type('background');
    expect(await palette.locator('[role=option] .palette-label').allTextContents()).toEqual(['Background tasks', 'Channels']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await page.locator('section.panel[data-panel="settings"]').getByRole('heading', { name: 'Channels & Background Tasks' }).waitFor();
  });

  it('fits a phone screen', async () => {
    const page = await open('/', { viewport: { width: 390, height: 844 } });
    await page.getByText('What can I do for you?').waitFor();
    await page.keyboard.press('Control+k');
    const box = await page.getByRole('dialog', { name: 'Command palette' }).boundingBox();
    expect(box!.x).toBeGreaterThanOrEqual(0);
    expect(box!.x + box!.width).toBeLessThanOrEqual(390);
    await screenshot(page, 'palette-390x844');
  });
});

describe('conversations in a plain browser', () => {
  it('survive a reload in local storage', async () => {
    const page = await open('/');
    const composer = page.getByRole('textbox', { name: 'Message Kivo' });
    await composer.fill('Remember the milk');
    await composer.press('Enter');
    await page.locator('.message-user', { hasText: 'Remember the milk' }).waitFor();
    // A turn saves its conversation as it ends: reload once it has.
    await expect.poll(() => page.evaluate(() => localStorage.getItem('kivo_conversations') ?? '')).toContain('Remember the milk');
    await page.reload();
    await page.locator('.message-user', { hasText: 'Remember the milk' }).waitFor();
    expect(await page.locator('.conv-title').allTextContents()).toEqual(['Remember the milk']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kivo_conversations') ?? '[]'));
    expect(stored).toHaveLength(1);
    expect(stored[0].messages[0]).toMatchObject({ role: 'user', content: 'Remember the milk' });
    expect(stored[0].messages[0].timestamp).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

describe('conversations in the desktop program', () => {
  let host: Cmdhost;
  let bridge: FakeBridgeOptions;

  beforeAll(async () => {
    host = await start_cmdhost();
    bridge = { cmdhost: host.bridge };
  });

  afterAll(() => host?.stop());

  it('survive a reload in the native store, and stay out of local storage', async () => {
    const page = await open('/', { bridge });
    const composer = page.getByRole('textbox', { name: 'Message Kivo' });
    await composer.fill('Book the dentist');
    await composer.press('Enter');
    await page.locator('.message-user', { hasText: 'Book the dentist' }).waitFor();
    const saved = () =>
      page.evaluate(() =>
        (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls.filter((c) => c.cmd === 'conversations_save' && c.ok).length,
      );
    // A conversation that a turn starts is saved once, when the turn is over (here, with no model
    // server, after its failure; that can take a while on a busy machine).
    await expect.poll(saved, { timeout: 30000 }).toBe(1);
    await page.reload();
    await page.locator('.message-user', { hasText: 'Book the dentist' }).waitFor();
    expect(await page.locator('.conv-title').allTextContents()).toEqual(['Book the dentist']);
    expect(await page.evaluate(() => localStorage.getItem('kivo_conversations'))).toBeNull();
    const listed = await page.evaluate(() => window.__KIVO_IPC__!.invoke('conversations_list'));
    expect(listed).toEqual([expect.objectContaining({ title: 'Book the dentist' })]);
  });
});
