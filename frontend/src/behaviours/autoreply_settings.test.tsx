import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { AutoReplyFullSettings, AutoReplySettings, parse_contacts } from './autoreply_settings';
import { install_ipc, remove_ipc, type IpcAnswer, type IpcCall } from '../test_support/fake_ipc';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;
let calls: IpcCall[];
let answers: Record<string, IpcAnswer>;

beforeEach(() => {
  localStorage.clear();
  ({ calls, answers } = install_ipc());
  root = add_root();
});

afterEach(() => {
  remove_roots();
  remove_ipc();
});

const button = (name: string) => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name) as HTMLButtonElement;
// Lets the commands' answers arrive and the forms draw them.
async function settle() {
  await act(async () => {
    await new Promise((done) => setTimeout(done, 0));
  });
}

async function press(name: string) {
  await act(async () => button(name).click());
  await settle();
}

const switch_on = () => root.querySelector('[role="switch"]')!.getAttribute('aria-checked');

describe('the auto-reply switch', () => {
  it('stays off when the monitor command is refused, as it is on this platform', async () => {
    await act(async () => render(<AutoReplySettings onAdvanced={() => {}} />, root));
    await press('iMessage Auto-Reply');
    expect(calls.map((c) => c.cmd)).toEqual(['imessage_monitor_start']);
    expect(switch_on()).toBe('false');
    expect(localStorage.getItem('kivo_imessage_enabled')).toBeNull();
    expect(root.textContent).not.toContain('Reply Mode');
  });

  it('turns on when the monitor starts, and a reply mode reaches the settings and the monitor', async () => {
    answers.imessage_monitor_start = { value: null };
    answers.imessage_reply_mode_set = { value: null };
    await act(async () => render(<AutoReplySettings onAdvanced={() => {}} />, root));
    await press('iMessage Auto-Reply');
    expect(switch_on()).toBe('true');
    expect(localStorage.getItem('kivo_imessage_enabled')).toBe('true');
    await press('Draft first');
    expect(JSON.parse(localStorage.getItem('kivo_autonomy_settings')!).replyMode).toBe('draft');
    expect(calls.at(-1)).toEqual({ cmd: 'imessage_reply_mode_set', args: { mode: 'draft' } });
  });
});

describe('the full form', () => {
  it('shows the switch off when the whitelist cannot be read, even if the stored switch says on', async () => {
    localStorage.setItem('kivo_imessage_enabled', 'true');
    await act(async () => render(<AutoReplyFullSettings />, root));
    await settle();
    expect(switch_on()).toBe('false');
  });

  it('edits the whitelist on screen first, then sends the whole list', async () => {
    localStorage.setItem('kivo_imessage_enabled', 'true');
    answers.imessage_whitelist_get = { value: ['+4670111'] };
    answers.imessage_whitelist_set = { value: null };
    await act(async () => render(<AutoReplyFullSettings />, root));
    await settle();
    expect(switch_on()).toBe('true');
    expect(root.textContent).toContain('1 contact whitelisted');
    const input = root.querySelector<HTMLInputElement>('input[placeholder="Phone or email"]')!;
    for (const entry of ['  bo@example.com ', '+4670111', '   ']) {
      await act(async () => {
        input.value = entry;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await act(async () => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    }
    expect(root.textContent).toContain('2 contacts whitelisted');
    expect(calls.filter((c) => c.cmd === 'imessage_whitelist_set').map((c) => c.args)).toEqual([{ contacts: ['+4670111', 'bo@example.com'] }]);
    await press('Clear all');
    expect(root.textContent).toContain('Empty = replies to everyone. Add contacts to limit.');
  });
});

describe('contacts import', () => {
  it('reads one contact a line and drops short or missing phone numbers', () => {
    expect(parse_contacts('Ada Lovelace|+44 20 7946 0000\n|555-0100\nBo|123\nNo phone|\nCy\n')).toEqual([
      { name: 'Ada Lovelace', phone: '+44 20 7946 0000' },
      { name: 'Unknown', phone: '555-0100' },
    ]);
  });
});
