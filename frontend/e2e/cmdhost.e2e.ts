// The fake bridge forwarding to the real native commands of kivo_cmdhost. Runs where the program
// is built in the default build folder, and always when KIVO_CMDHOST names it: a wrong name fails.
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { new_context } from './browser';
import { bridge_calls, install_fake_bridge, type BridgeCall } from './fake_bridge';
import { browser_suite, CMDHOST_PROGRAM, require_programs } from './harness';
import { WRAPPED_COMMANDS, type ArgKind } from '../src/platform/commands';

require_programs(CMDHOST_PROGRAM);

// Computer control, the screen observer, the window and browser queries, the permission checks,
// the message monitor and the relay have no native half: these are meant to be rejected as not found.
const NO_NATIVE_COMMAND = [
  'screen_capture',
  'screen_size',
  'mouse_move',
  'mouse_click',
  'mouse_drag',
  'key_type',
  'key_press',
  'scroll',
  'batch_actions',
  'find_element',
  'frontmost_app',
  'idle_seconds',
  'observer_start',
  'observer_stop',
  'observer_status',
  'observer_configure',
  'observer_recent',
  'observer_store',
  'get_active_url',
  'list_all_windows',
  'check_permissions',
  'open_permission_settings',
  'imessage_monitor_start',
  'imessage_monitor_stop',
  'imessage_reply_mode_set',
  'imessage_whitelist_get',
  'imessage_whitelist_set',
  'imessage_set_active',
  'imessage_mark_contacted',
  'relay_configure',
  'relay_status',
  'relay_get_fingerprint',
];

interface NativeArg {
  key: string;
  kind: string;
  optional: boolean;
}

// The native kinds that accept what the page sends for each of its kinds.
const ACCEPTS: Record<string, string[]> = {
  text: ['text', 'any'],
  number: ['u32', 'u64', 'i64', 'any'],
  list: ['text list', 'any'],
  flag: ['boolean', 'any'],
  record: ['BackgroundTask', 'any'],
};

// Why a wrapper's arguments would be refused by the native entry; none when they fit.
function argument_faults(sent: Record<string, ArgKind>, native: NativeArg[]): string[] {
  const faults: string[] = [];
  for (const [key, kind] of Object.entries(sent)) {
    const entry = native.find((a) => a.key === key);
    const base = kind.replace('?', '');
    if (!entry) faults.push(`${key} is not an argument`);
    else if (!ACCEPTS[base]!.includes(entry.kind)) faults.push(`${key} sent as ${base}, read as ${entry.kind}`);
    else if (kind.endsWith('?') && !entry.optional && entry.kind !== 'any') faults.push(`${key} may be null but is required`);
  }
  for (const entry of native) {
    if (!entry.optional && !(entry.key in sent)) faults.push(`${entry.key} is required but never sent`);
  }
  return faults;
}

describe('bridge forwarded to kivo_cmdhost', () => {
  // The native stores write below HOME: the suite keeps them in a folder of their own.
  const suite = browser_suite({ cmdhost: true });
  let context: BrowserContext;

  beforeAll(async () => {
    context = await new_context(suite.browser, { api: suite.api });
    await install_fake_bridge(context, { cmdhost: { url: suite.ready.url, token: suite.ready.token! } });
  });

  afterAll(async () => {
    await context?.unrouteAll({ behavior: 'ignoreErrors' });
    await context?.close();
  });

  it('runs the start-up commands natively and passes rejections through as plain text', async () => {
    const page = await context.newPage();
    await page.goto(suite.site.url + '/');
    await page.getByText('What can I do for you?').waitFor();
    await page.waitForFunction(() =>
      (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls.some((c) => c.cmd === 'get_system_info'),
    );
    const calls = await bridge_calls(page);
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

  it('has every command a page wrapper calls, with the argument keys and kinds it sends', async () => {
    const response = await fetch(`${suite.ready.url}/table`, { headers: { Authorization: `Bearer ${suite.ready.token}` } });
    expect(response.status).toBe(200);
    const table = (await response.json()) as Array<{ name: string; args: NativeArg[] }>;
    const native = new Map(table.map((c) => [c.name, c.args]));
    expect(native.size).toBeGreaterThan(0);
    const faults: Record<string, string[]> = {};
    for (const wrapper of WRAPPED_COMMANDS) {
      const args = native.get(wrapper.name);
      if (NO_NATIVE_COMMAND.includes(wrapper.name)) {
        if (args) faults[wrapper.name] = ['is in the native table after all'];
      } else if (!args) faults[wrapper.name] = ['is not in the native table'];
      else if (argument_faults(wrapper.args, args).length > 0) faults[wrapper.name] = argument_faults(wrapper.args, args);
    }
    expect(faults).toEqual({});
    const unauthorised = await fetch(`${suite.ready.url}/table`);
    expect(unauthorised.status).toBe(401);
  });

});

// Holding the wrappers against the native table holds every call only while no call goes around them.
describe('native commands called from the page', () => {
  it('go through the wrappers only, and every name expected absent is one a wrapper calls', () => {
    const root = resolve(import.meta.dirname, '../src');
    expect(readFileSync(join(root, 'platform', 'commands.ts'), 'utf8')).toMatch(DIRECT_CALL);
    expect(direct_calls(root)).toEqual([]);
    const wrapped = new Set(WRAPPED_COMMANDS.map((w) => w.name));
    expect(NO_NATIVE_COMMAND.filter((name) => !wrapped.has(name))).toEqual([]);
  });

  it('finds a direct call however it is written', () => {
    const written = [
      "desktop_invoke('memory_read', { category: null })",
      'call_device_command<unknown>(\n  name, args)',
      "desktop_invoke<Partial<Record<string, number>>>('relay_status')",
      "window.__KIVO_IPC__!.invoke('x', {})",
      'bridge.invoke(cmd, args)',
    ];
    for (const text of written) expect(text).toMatch(DIRECT_CALL);
    for (const text of ['export async function desktop_invoke<T = unknown>(name: string) {', 'const invoke_count = 1;']) {
      expect(text).not.toMatch(DIRECT_CALL);
    }
  });
});

// A call of the bridge's own functions, or of the native bridge object, whatever the command
// name is made of; the definitions in the bridge module do not count.
const DIRECT_CALL = /(?<!function\s+)\b(?:desktop_invoke|call_device_command)\s*(?:<(?:[^<>]|<(?:[^<>]|<[^<>]*>)*>)*>)?\s*\(|__KIVO_IPC__|\.invoke\s*\(/;

// Where the page's own sources (tests aside) call the native side directly: outside the wrappers
// module only the bridge module may, and it only reaches the native bridge object.
function direct_calls(root: string): string[] {
  const found: string[] = [];
  const bridge_module = join(root, 'platform', 'bridge.ts');
  const visit = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      // The unit tests' stand-in for the bridge is test code too.
      if (entry.isDirectory()) {
        if (path !== join(root, 'test_support')) visit(path);
      }
      else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && path !== join(root, 'platform', 'commands.ts')) {
        readFileSync(path, 'utf8')
          .split('\n')
          .forEach((line, i) => {
            const match = DIRECT_CALL.exec(line);
            if (!match) return;
            if (path === bridge_module && !/\b(?:desktop_invoke|call_device_command)\b/.test(match[0])) return;
            found.push(`${path.slice(root.length + 1)}:${i + 1}: ${line.trim()}`);
          });
      }
    }
  };
  visit(root);
  return found;
}
