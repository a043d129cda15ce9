// The fake bridge forwarding to the real native commands of kivo_cmdhost. Runs only where the
// program is built (KIVO_CMDHOST, or the default build folder).
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { start_site, type Site } from './site_server';
import { start_api_standin, type ApiStandin } from './api_standin';
import { launch, new_context, type Launched } from './browser';
import { install_fake_bridge, type BridgeCall } from './fake_bridge';
import { read_ready_line, type ReadyLine } from './ready_line';
import { start_program, type Program } from './program';

const program = process.env.KIVO_CMDHOST || resolve(import.meta.dirname, '../../build/tools/kivo_cmdhost/kivo_cmdhost');

describe.skipIf(!existsSync(program))('bridge forwarded to kivo_cmdhost', () => {
  let site: Site;
  let api: ApiStandin;
  let chromium: Launched;
  let host: Program;
  let ready: ReadyLine;
  let home: string;
  let context: BrowserContext;

  beforeAll(async () => {
    // The native stores write below HOME: keep them in a folder of their own.
    home = mkdtempSync(join(tmpdir(), 'kivo-cmdhost-home-'));
    host = start_program(program, { ...process.env, HOME: home });
    ready = await read_ready_line(host.child);
    if (!ready.token) throw new Error('kivo_cmdhost printed no token');
    site = await start_site();
    api = await start_api_standin();
    chromium = await launch();
    context = await new_context(chromium.browser, { api });
    await install_fake_bridge(context, { cmdhost: { url: ready.url, token: ready.token } });
  });

  afterAll(async () => {
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
    await chromium?.close();
    await api?.close();
    await site?.close();
    await host?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  it('runs the start-up commands natively and passes rejections through as plain text', async () => {
    const page = await context.newPage();
    await page.goto(site.url + '/');
    await page.getByText('What can I do for you?').waitFor();
    await page.waitForFunction(() =>
      (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls.some((c) => c.cmd === 'get_system_info'),
    );
    const calls = await page.evaluate(() => (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls);
    const info = calls.find((c) => c.cmd === 'get_system_info')!;
    expect(info.ok).toBe(true);
    expect(typeof (info.value as { ramGB?: unknown }).ramGB).toBe('number');

    const rejection = await page.evaluate(() =>
      window.__KIVO_IPC__!.invoke('memory_reed', {}).then(
        () => 'resolved',
        (error: unknown) => error,
      ),
    );
    expect(rejection).toBe('Command memory_reed not found');

    const invalid = await page.evaluate(() =>
      window.__KIVO_IPC__!.invoke('conversations_save', { id: 'c', title: 't', messages: '[]', created_at: 'x' }).then(
        () => 'resolved',
        (error: unknown) => error,
      ),
    );
    expect(invalid).toBe(
      'invalid args `createdAt` for command `conversations_save`: command conversations_save missing required key createdAt',
    );

    const saved = await page.evaluate(() =>
      window.__KIVO_IPC__!.invoke('memory_save', { category: 'facts', content: 'from the page' }).then(() =>
        window.__KIVO_IPC__!.invoke('memory_read', { category: 'facts' }),
      ),
    );
    expect(saved).toEqual({ facts: ['from the page'] });
  });
});
