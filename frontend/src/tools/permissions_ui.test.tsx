import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { PermissionsTab } from './permissions_tab';
import { ToolApprovalHost } from './tool_approval';
import { check_tool_permission, get_tool_policy, load_tool_policy, reset_tool_policies, set_tool_policy } from './tool_policy';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  reset_tool_policies();
  root = add_root();
});

afterEach(remove_roots);

const button = (name: string, within: ParentNode = root) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement | undefined;

async function click(element: HTMLElement | undefined) {
  await act(async () => element!.click());
}

describe('the approval dialog', () => {
  it('asks one request at a time and answers each', async () => {
    await act(async () => render(<ToolApprovalHost />, root));
    const first = check_tool_permission('shell', { command: 'echo "a" > b' });
    const second = check_tool_permission('send_whatsapp', { to: '+4712345678', message: 'hi' });
    await act(async () => {});

    const dialog = () => root.querySelector('[role="alertdialog"]') as HTMLElement;
    expect(dialog().querySelector('h2')!.textContent).toBe('Allow shell?');
    expect([...dialog().querySelectorAll('dd')].map((d) => d.textContent)).toEqual(['echo "a" > b']);

    await click(button('Allow'));
    expect(await first).toBe('allowed');
    expect(dialog().querySelector('h2')!.textContent).toBe('Allow send_whatsapp?');

    await act(async () => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(await second).toBe('refused');
    expect(dialog()).toBeNull();
  });

  it('withdraws a question whose asker is gone, and asks nothing of one gone already', async () => {
    await act(async () => render(<ToolApprovalHost />, root));
    const gone = new AbortController();
    gone.abort();
    expect(await check_tool_permission('shell', { command: 'ls' }, gone.signal)).toBe('withdrawn');
    await act(async () => {});
    expect(root.querySelector('[role="alertdialog"]')).toBeNull();

    const stop = new AbortController();
    const first = check_tool_permission('shell', { command: 'make' }, stop.signal);
    const second = check_tool_permission('write_file', { path: '~/a', content: 'b' }, new AbortController().signal);
    await act(async () => {});
    expect(root.querySelector('h2')!.textContent).toBe('Allow shell?');
    await act(async () => stop.abort());
    expect(await first).toBe('withdrawn');
    // The next question takes its place; the withdrawn one is never shown again.
    expect(root.querySelector('h2')!.textContent).toBe('Allow write_file?');
    await click(button('Allow'));
    expect(await second).toBe('allowed');
    expect(root.querySelector('[role="alertdialog"]')).toBeNull();
  });

  it('refuses what still waits when it goes away', async () => {
    await act(async () => render(<ToolApprovalHost />, root));
    const waiting = check_tool_permission('trash', { path: '~/a' });
    await act(async () => {});
    await act(async () => render(null, root));
    expect(await waiting).toBe('refused');
    expect(await check_tool_permission('trash', { path: '~/a' })).toBe('refused');
  });
});

describe('the Permissions tab', () => {
  it('lists both sets and overridden tools with their effective policy', async () => {
    set_tool_policy('weather', 'deny');
    await act(async () => render(<PermissionsTab />, root));
    expect(root.querySelector('h3')!.textContent).toBe('Tool Permissions');
    expect(button('All (39)')).toBeDefined();
    expect(button('Dangerous (18)')).toBeDefined();
    expect(button('Safe (21)')).toBeDefined();

    const row = (tool: string) => root.querySelector(`[data-tool="${tool}"]`) as HTMLElement;
    const active = (tool: string) => row(tool).querySelector('[aria-pressed="true"]')!.textContent;
    expect(active('shell')).toBe('ask');
    expect(active('read_file')).toBe('allow');
    expect(active('weather')).toBe('deny');
    expect(row('shell').querySelector('[aria-label="Dangerous"]')).not.toBeNull();

    await click(button('deny', row('read_file')));
    expect(active('read_file')).toBe('deny');
    expect(get_tool_policy('read_file')).toBe('deny');

    await click(button('Dangerous (18)'));
    expect(root.querySelectorAll('.permission-row')).toHaveLength(18);

    await click(button('Reset to defaults'));
    expect(get_tool_policy('read_file')).toBe('allow');
    expect(root.querySelector('[data-tool="weather"]')).toBeNull();
    expect(button('All (38)')).toBeDefined();
    expect(root.querySelector('.permissions-note')!.textContent).toBe(
      'Allow: Tool runs immediately. Ask: Shows approval dialog first. Deny: Tool is blocked. Dangerous tools (shell, file write, messaging) default to "Ask".',
    );
  });

  it('says so when storage refuses a change, and keeps the change for the page', async () => {
    await act(async () => render(<PermissionsTab />, root));
    const row = (tool: string) => root.querySelector(`[data-tool="${tool}"]`) as HTMLElement;
    const real_set = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    try {
      await click(button('deny', row('read_file')));
    } finally {
      Storage.prototype.setItem = real_set;
    }
    expect(root.querySelector('[role="alert"]')!.textContent).toBe(
      'Could not save the change: the page storage is full or turned off. It holds until Kivo is closed.',
    );
    // A new signed-in start in the same page reads storage again; the choice still holds.
    load_tool_policy();
    expect(get_tool_policy('read_file')).toBe('deny');
    await click(button('ask', row('shell')));
    expect(root.querySelector('[role="alert"]')).toBeNull();
    expect(JSON.parse(localStorage.getItem('kivo_tool_policy')!)).toEqual({ read_file: 'deny', shell: 'ask' });
  });
});
