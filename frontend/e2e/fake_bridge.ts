// The desktop bridge as the shell installs it, for a page in plain Chromium. Installed before
// any page script runs; it records every call and answers from in-memory tables, and forwards
// every call they do not answer to kivo_cmdhost through a Playwright binding on the Node side.
import type { BrowserContext, Page } from 'playwright-core';

export interface BridgeCall {
  cmd: string;
  args: unknown;
  ok: boolean;
  value?: unknown;
  error?: string;
}

export interface FakeBridgeOptions {
  values?: Record<string, unknown>; // command → value it resolves with
  errors?: Record<string, string>; // command → text it rejects with
  cmdhost?: { url: string; token: string }; // forward every other call instead
}

const FORWARD_BINDING = '__kivo_cmdhost_invoke';

// Runs in the page. Unknown commands reject the way the desktop framework does.
function install(options: { values: Record<string, unknown>; errors: Record<string, string>; forward: boolean; binding: string }) {
  const calls: BridgeCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const w = window as unknown as Record<string, unknown>;
  const answer = async (cmd: string, args: unknown): Promise<unknown> => {
    if (cmd in options.errors) throw options.errors[cmd];
    if (cmd in options.values) return options.values[cmd];
    if (options.forward) {
      const reply = (await (w[options.binding] as (c: string, a: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>)(cmd, args ?? {}));
      if (reply.ok) return reply.value;
      throw reply.error;
    }
    throw `Command ${cmd} not found`;
  };
  w.__KIVO_IPC__ = Object.freeze({
    invoke(cmd: string, args?: unknown) {
      return answer(cmd, args).then(
        (value) => {
          calls.push({ cmd, args, ok: true, value });
          return value;
        },
        (error: unknown) => {
          calls.push({ cmd, args, ok: false, error: String(error) });
          return Promise.reject(error);
        },
      );
    },
    listen(event: string, handler: (payload: unknown) => void) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return Promise.resolve(() => listeners.get(event)?.delete(handler));
    },
  });
  w.__kivo_fake_bridge__ = {
    calls,
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
      return listeners.get(event)?.size ?? 0;
    },
  };
}

export async function install_fake_bridge(context: BrowserContext, options: FakeBridgeOptions = {}): Promise<void> {
  const cmdhost = options.cmdhost;
  if (cmdhost) {
    await context.exposeBinding(FORWARD_BINDING, async (_source, cmd: string, args: unknown) => {
      const response = await fetch(`${cmdhost.url}/invoke`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${cmdhost.token}` },
        body: JSON.stringify({ cmd, args }),
      });
      return response.json();
    });
  }
  await context.addInitScript(install, {
    values: options.values ?? {},
    errors: options.errors ?? {},
    forward: !!cmdhost,
    binding: FORWARD_BINDING,
  });
}

// The calls the page made through the bridge so far, in order; only those of one command when
// it is named.
export async function bridge_calls(page: Page, cmd?: string): Promise<BridgeCall[]> {
  const calls = await page.evaluate(() => (window as unknown as { __kivo_fake_bridge__: { calls: BridgeCall[] } }).__kivo_fake_bridge__.calls);
  return cmd === undefined ? calls : calls.filter((c) => c.cmd === cmd);
}
