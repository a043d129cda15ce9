import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  check_tool_permission,
  get_tool_policy,
  list_tool_policies,
  load_action_log,
  load_tool_policy,
  log_action,
  recent_actions,
  reset_tool_policies,
  set_approval_handler,
  set_tool_policy,
  type ActionFields,
} from './tool_policy';
import { TOOL_REGISTRY } from './tool_registry';

beforeEach(() => {
  localStorage.clear();
  reset_tool_policies();
  load_tool_policy();
});

afterEach(() => {
  set_approval_handler(null);
});

describe('default policy', () => {
  it.each([
    // changes, removals and messages ask first
    ['shell', 'ask'],
    ['write_file', 'ask'],
    ['send_imessage', 'ask'],
    ['kill_app', 'ask'],
    ['trash', 'ask'],
    ['applescript', 'ask'],
    ['toggle_dnd', 'ask'],
    ['toggle_dark_mode', 'ask'],
    // sending to another person, driving keyboard and mouse
    ['mail_send', 'ask'],
    ['send_whatsapp', 'ask'],
    // a page opened with what the model read in its address can carry that away
    ['open_url', 'ask'],
    ['click', 'ask'],
    ['move_mouse', 'ask'],
    ['type_text', 'ask'],
    ['press_key', 'ask'],
    ['scroll_screen', 'ask'],
    ['drag', 'ask'],
    ['batch', 'ask'],
    // reading and harmless actions run at once
    ['read_file', 'allow'],
    ['list_files', 'allow'],
    ['battery', 'allow'],
    ['timer', 'allow'],
    ['notify', 'allow'],
    ['weather', 'allow'],
    ['mail_read', 'allow'],
    ['glance', 'allow'],
    ['set_volume', 'allow'],
    ['a_tool_nobody_knows', 'allow'],
    ['constructor', 'allow'],
  ])('%s → %s', (tool, policy) => {
    expect(get_tool_policy(tool)).toBe(policy);
  });

  it('covers only registry names', () => {
    for (const entry of list_tool_policies()) expect(TOOL_REGISTRY.has(entry.name)).toBe(true);
  });
});

describe('overrides', () => {
  it('win over the defaults and are stored whole', () => {
    set_tool_policy('read_file', 'deny');
    set_tool_policy('shell', 'allow');
    set_tool_policy('open_url', 'ask');
    expect(get_tool_policy('read_file')).toBe('deny');
    expect(get_tool_policy('shell')).toBe('allow');
    expect(JSON.parse(localStorage.getItem('kivo_tool_policy')!)).toEqual({ read_file: 'deny', shell: 'allow', open_url: 'ask' });
  });

  it('list the two sets plus overridden names, sorted, and reset brings the defaults back', () => {
    set_tool_policy('weather', 'deny');
    set_tool_policy('shell', 'allow');
    const listed = list_tool_policies();
    expect(listed.map((e) => e.name)).toEqual([...listed.map((e) => e.name)].sort());
    expect(listed).toHaveLength(39);
    expect(listed.find((e) => e.name === 'weather')).toEqual({ name: 'weather', permission: 'deny', isDangerous: false });
    expect(listed.find((e) => e.name === 'shell')).toEqual({ name: 'shell', permission: 'allow', isDangerous: true });

    reset_tool_policies();
    expect(localStorage.getItem('kivo_tool_policy')).toBeNull();
    expect(get_tool_policy('shell')).toBe('ask');
    expect(list_tool_policies().map((e) => e.name)).not.toContain('weather');
    expect(list_tool_policies()).toHaveLength(38);
  });

  it.each([
    ['not json', { read_file: 'allow', shell: 'ask', wifi: 'allow' }],
    ['["deny"]', { read_file: 'allow', shell: 'ask', wifi: 'allow' }],
    ['{"read_file":"deny","shell":"maybe","wifi":7}', { read_file: 'deny', shell: 'ask', wifi: 'allow' }],
  ])('stored %s loads as %j', (stored, expected) => {
    localStorage.setItem('kivo_tool_policy', stored);
    load_tool_policy();
    expect({ read_file: get_tool_policy('read_file'), shell: get_tool_policy('shell'), wifi: get_tool_policy('wifi') }).toEqual(expected);
  });
});

describe('check_tool_permission', () => {
  it('allows, denies, and asks the dialog for "ask"', async () => {
    const asked: unknown[] = [];
    set_approval_handler(async (request) => {
      asked.push(request);
      return request.args.command === 'ls';
    });
    set_tool_policy('read_file', 'deny');
    expect(await check_tool_permission('wifi', {})).toBe('allowed');
    expect(await check_tool_permission('read_file', { path: 'a' })).toBe('refused');
    expect(await check_tool_permission('shell', { command: 'ls' })).toBe('allowed');
    expect(await check_tool_permission('shell', { command: 'rm x' })).toBe('refused');
    expect(asked).toEqual([
      { tool: 'shell', args: { command: 'ls' } },
      { tool: 'shell', args: { command: 'rm x' } },
    ]);
  });

  it('says no when no approval can be had', async () => {
    expect(await check_tool_permission('shell', {})).toBe('refused');
    set_approval_handler(async () => {
      throw new Error('dialog gone');
    });
    expect(await check_tool_permission('shell', {})).toBe('refused');
  });
});

const FIELDS: ActionFields = { tool: 'wifi', args: {}, result: 'ok', success: true, approved: true, automated: false, undoable: false };

describe('action log', () => {
  it('completes entries with id, time and undone, newest first', () => {
    const entry = log_action({ ...FIELDS, args: { a: '1' } });
    expect(Object.keys(entry)).toEqual(['tool', 'args', 'result', 'success', 'approved', 'automated', 'undoable', 'id', 'timestamp', 'undone']);
    expect(entry.id).toMatch(new RegExp(`^act_${entry.timestamp}_[0-9a-z]{4}$`));
    expect(entry.undone).toBe(false);
    log_action({ ...FIELDS, tool: 'battery' });
    expect(recent_actions()[0]!.tool).toBe('battery');
  });

  it('keeps 500 in memory and stores the newest 100', () => {
    for (let i = 0; i < 501; i++) log_action({ ...FIELDS, result: `run ${i}` });
    expect(recent_actions()).toHaveLength(500);
    expect(recent_actions()[0]!.result).toBe('run 500');
    expect(recent_actions()[499]!.result).toBe('run 1');
    const stored = JSON.parse(localStorage.getItem('kivo_action_log')!) as Array<{ result: string }>;
    expect(stored).toHaveLength(100);
    expect(stored[0]!.result).toBe('run 500');
    expect(stored[99]!.result).toBe('run 401');

    load_action_log();
    expect(recent_actions()).toHaveLength(100);
  });

  it('cuts each argument to 500 characters and gives up its oldest stored entries when storage is full', () => {
    const entry = log_action({ ...FIELDS, tool: 'write_file', args: { path: 'a.txt', content: 'x'.repeat(5_000_000) } });
    expect(entry.args).toEqual({ path: 'a.txt', content: 'x'.repeat(500) });
    for (let i = 0; i < 9; i++) log_action({ ...FIELDS, result: `run ${i}` });
    // Storage that takes no more than about five entries.
    const real_set = Storage.prototype.setItem;
    const limit = JSON.stringify(JSON.parse(localStorage.getItem('kivo_action_log')!).slice(0, 5)).length + 200;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (value.length > limit) throw new DOMException('full', 'QuotaExceededError');
      real_set.call(this, key, value);
    };
    try {
      log_action({ ...FIELDS, result: 'newest' });
      const stored = JSON.parse(localStorage.getItem('kivo_action_log')!) as Array<{ result: string }>;
      expect(stored.length).toBeGreaterThan(0);
      expect(stored.length).toBeLessThan(11);
      expect(stored[0]!.result).toBe('newest');
      set_tool_policy('shell', 'deny');
      expect(JSON.parse(localStorage.getItem('kivo_tool_policy')!)).toEqual({ shell: 'deny' });
    } finally {
      Storage.prototype.setItem = real_set;
    }
  });
});
