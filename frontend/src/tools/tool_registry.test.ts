import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { take_capture } from './capture_slot';
import { battery_report, capability_list, leading_decimal, leading_integer, lookup_tool, TOOL_REGISTRY, tool_list_text, tool_prompt_sections } from './tool_registry';
import { install_ipc, remove_ipc, type IpcAnswer } from '../test_support/fake_ipc';

beforeEach(() => {
  take_capture();
});

afterEach(() => {
  remove_ipc();
});

describe('the registry table', () => {
  it('holds 65 tools in declaration order, run_command only as an alias', () => {
    const names = [...TOOL_REGISTRY.keys()];
    expect(names).toHaveLength(65);
    expect(names.slice(0, 4)).toEqual(['send_imessage', 'read_imessages', 'shell', 'read_file']);
    expect(names.slice(-3)).toEqual(['read_whatsapp', 'send_whatsapp', 'location_get']);
    expect(TOOL_REGISTRY.has('run_command')).toBe(false);
    expect(lookup_tool('run_command')).toBe(TOOL_REGISTRY.get('shell'));
  });

  it('lists the tools for the prompt, two blanks in', () => {
    const lines = tool_list_text().split('\n');
    expect(lines).toHaveLength(65);
    expect(lines[2]).toBe('  - shell: Run a shell command and return output | args: command (the shell command)');
    expect(lines[8]).toBe(
      '  - caffeinate: Prevent Mac from sleeping. Use action=start or action=stop (with pid) | args: action (start|stop), pid? (for stop), reason? (for start)',
    );
    const sections = tool_prompt_sections();
    expect(sections).toHaveLength(4);
    const section = sections.join('\n\n');
    expect(section.startsWith('## Your Tools\nTo use a tool, include this exact XML tag in your response:\n<tool name="tool_name" arg1="value1" arg2="value2" />\n\n')).toBe(true);
    expect(section).toContain(`Available tools:\n${tool_list_text()}\n\n## Examples\n\nUser: "Read my messages"`);
    expect(section).toContain('<tool name="spotify_search" query="chill lo-fi beats" />\n\n## Rules\n- ALWAYS use tools');
    expect(section).toContain('- Maximum 8 tool calls per turn.\n\n## Computer Control\nYou can see and control the entire Mac screen:\n1. `glance`');
    expect(section.endsWith('6. `batch` — multiple actions in one fast call')).toBe(true);
  });

  it('leaves the macOS-only tools off the capability list elsewhere', () => {
    const names = capability_list().map((c) => c.name);
    expect(names).toHaveLength(59);
    expect(names).not.toContain('send_imessage');
    expect(names).not.toContain('calendar_create');
    expect(names).toContain('send_whatsapp');
  });
});

describe('argument reading', () => {
  it.each([
    ['70%', 70],
    ['  -5 ', -5],
    ['+12abc', 12],
    ['loud', null],
    ['', null],
    [undefined, null],
  ])('integer of %j is %j', (text, value) => {
    expect(leading_integer(text)).toBe(value);
  });

  it.each([
    ['12.5px', 12.5],
    ['-0.5', -0.5],
    ['x', null],
    ['Infinity', null],
  ])('decimal of %j is %j', (text, value) => {
    expect(leading_decimal(text)).toBe(value);
  });
});

interface HandlerCase {
  name: string;
  tool: string;
  args?: Record<string, string>;
  answers: Record<string, IpcAnswer>;
  sent: Array<{ cmd: string; args: unknown }>;
  output?: string | null;
  failure?: string;
}

const CONTACTS_SCRIPT = [
  'tell application "Contacts"',
  '\tset found to every person whose name contains "Ann \\"Jr\\" \\\\ B"',
  '\tset out to {}',
  '\trepeat with p in found',
  '\t\tset end of out to (name of p) & " | phones: " & ((value of phones of p) as text) & " | email: " & ((value of emails of p) as text)',
  '\tend repeat',
  '\treturn out as text',
  'end tell',
].join('\n');

describe('handlers', () => {
  it.each<HandlerCase>([
    {
      name: 'set_volume reads the leading number',
      tool: 'set_volume',
      args: { level: '70%' },
      answers: { system_volume_set: { value: 'Volume set to 70' } },
      sent: [{ cmd: 'system_volume_set', args: { level: 70 } }],
      output: 'Volume set to 70',
    },
    {
      name: 'set_volume without a number sends null',
      tool: 'set_volume',
      args: { level: 'loud' },
      answers: { system_volume_set: { reject: 'invalid args `level` for command `system_volume_set`: invalid type: null' } },
      sent: [{ cmd: 'system_volume_set', args: { level: null } }],
      failure: 'invalid args `level` for command `system_volume_set`: invalid type: null',
    },
    {
      name: 'read_imessages formats one line per message',
      tool: 'read_imessages',
      args: { limit: '10' },
      answers: {
        imessage_read: {
          value: [
            { date: '9:01', is_from_me: false, sender: '+4711', text: 'hi' },
            { date: '9:02', is_from_me: true, sender: 'x', text: 'hello' },
          ],
        },
      },
      sent: [{ cmd: 'imessage_read', args: { from: null, limit: 10 } }],
      output: '[9:01] +4711: hi\n[9:02] Me: hello',
    },
    {
      name: 'search_files sends its file pattern',
      tool: 'search_files',
      args: { query: 'TODO', file_pattern: '*.ts' },
      answers: { tool_search_code: { value: 'a.ts:1:TODO' } },
      sent: [{ cmd: 'tool_search_code', args: { query: 'TODO', filePattern: '*.ts' } }],
      output: 'a.ts:1:TODO',
    },
    {
      name: 'calendar_create sends the keys the command reads',
      tool: 'calendar_create',
      args: { title: 'Dentist', start: '2026-03-01 10:00', end: '2026-03-01 11:00' },
      answers: { calendar_create_event: { reject: 'Calendar creation requires Outlook on Windows' } },
      sent: [{ cmd: 'calendar_create_event', args: { title: 'Dentist', startDate: '2026-03-01 10:00', endDate: '2026-03-01 11:00', calendarName: null } }],
      failure: 'Calendar creation requires Outlook on Windows',
    },
    {
      name: 'caffeinate start reports the pid',
      tool: 'caffeinate',
      args: { action: 'start', reason: 'User requested' },
      answers: { caffeinate_start: { value: 0 } },
      sent: [{ cmd: 'caffeinate_start', args: { reason: 'User requested' } }],
      output: 'Caffeinate started (pid 0). Mac will not sleep. Use action=stop pid=0 to re-enable.',
    },
    {
      name: 'caffeinate stop with pid 0 stops',
      tool: 'caffeinate',
      args: { action: 'stop', pid: '0' },
      answers: { caffeinate_stop: { value: 'Sleep timeout restored' } },
      sent: [{ cmd: 'caffeinate_stop', args: { pid: 0 } }],
      output: 'Sleep timeout restored',
    },
    {
      name: 'caffeinate stop without a pid never starts keep-awake',
      tool: 'caffeinate',
      args: { action: 'stop' },
      answers: { caffeinate_start: { value: 0 } },
      sent: [],
      failure: 'caffeinate action=stop needs the pid that action=start reported',
    },
    {
      name: 'battery reads charge and status',
      tool: 'battery',
      answers: { system_battery: { value: { charge: 41, status: 1 } } },
      sent: [{ cmd: 'system_battery', args: {} }],
      output: '41%; discharging',
    },
    {
      name: 'wifi names the network',
      tool: 'wifi',
      answers: { wifi_status: { value: { network: 'home' } } },
      sent: [{ cmd: 'wifi_status', args: {} }],
      output: 'Connected to: home',
    },
    {
      name: 'spotify_now_playing without a track yields no text',
      tool: 'spotify_now_playing',
      answers: { spotify_now_playing: { value: {} } },
      sent: [{ cmd: 'spotify_now_playing', args: {} }],
      output: null,
    },
    {
      name: 'running_apps joins the names',
      tool: 'running_apps',
      answers: { list_running_apps: { value: ['Code', 'Firefox'] } },
      sent: [{ cmd: 'list_running_apps', args: {} }],
      output: 'Code, Firefox',
    },
    {
      name: 'word_count reads the three counts',
      tool: 'word_count',
      args: { text: 'a b\nc' },
      answers: { word_count: { value: { words: 3, characters: 5, lines: 2 } } },
      sent: [{ cmd: 'word_count', args: { text: 'a b\nc' } }],
      output: '3 words, 5 characters, 2 lines',
    },
    {
      name: 'press_key sends the key as combo',
      tool: 'press_key',
      args: { key: 'cmd+c' },
      answers: {},
      sent: [{ cmd: 'key_press', args: { combo: 'cmd+c' } }],
      failure: 'Command key_press not found',
    },
    {
      name: 'click sends decimals',
      tool: 'click',
      args: { x: '10.5', y: '20px', button: 'right' },
      answers: { mouse_click: { value: 'clicked' } },
      sent: [{ cmd: 'mouse_click', args: { x: 10.5, y: 20, button: 'right' } }],
      output: 'clicked',
    },
    {
      name: 'find_ui_element rounds positions',
      tool: 'find_ui_element',
      args: { app: 'Mail', description: 'send button' },
      answers: { find_element: { value: [{ role: 'AXButton', name: 'Send', x: 10.4, y: 20.6, width: 40, height: 20 }] } },
      sent: [{ cmd: 'find_element', args: { app: 'Mail', description: 'send button' } }],
      output: 'AXButton "Send" at (10, 21) [40x20]',
    },
    {
      name: 'all_windows without a list finds none',
      tool: 'all_windows',
      answers: { list_all_windows: { value: 'nothing' } },
      sent: [{ cmd: 'list_all_windows', args: {} }],
      output: 'No windows found',
    },
    {
      name: 'batch fails on text that is not JSON',
      tool: 'batch',
      args: { actions: '[{type:click}]' },
      answers: { batch_actions: { value: 'ok' } },
      sent: [],
      failure: 'JSON',
    },
    {
      name: 'batch sends the parsed list',
      tool: 'batch',
      args: { actions: '[{"type":"click","x":1}]' },
      answers: { batch_actions: { value: 'done' } },
      sent: [{ cmd: 'batch_actions', args: { actions: [{ type: 'click', x: 1 }] } }],
      output: 'done',
    },
    {
      name: 'contacts_search escapes the query inside the script',
      tool: 'contacts_search',
      args: { query: 'Ann "Jr" \\ B' },
      answers: { script_applescript: { value: '' } },
      sent: [{ cmd: 'script_applescript', args: { code: CONTACTS_SCRIPT } }],
      output: 'No contacts found for: Ann "Jr" \\ B',
    },
    {
      name: 'location_get says so when nothing answers',
      tool: 'location_get',
      answers: { tool_run_command: { reject: 'Command failed:\n\n' } },
      sent: [{ cmd: 'tool_run_command', args: { command: expect.stringContaining('whereami 2>/dev/null || curl -s') } }],
      output: 'Location unavailable',
    },
  ])('$name', async ({ tool, args, answers, sent, output, failure }) => {
    const calls = install_ipc(answers).calls;
    const run = lookup_tool(tool)!.handler(args ?? {});
    if (failure !== undefined) {
      const error = await run.then(
        () => 'resolved',
        (e: unknown) => (typeof e === 'string' ? e : (e as Error).message),
      );
      expect(error).toContain(failure);
    } else {
      expect((await run) ?? null).toBe(output);
    }
    expect(calls).toEqual(sent);
  });

  it('puts the glance image in the capture slot and names the frontmost app', async () => {
    const calls = install_ipc({ screen_capture: { value: 'BASE64' }, frontmost_app: { value: 'Code' } }).calls;
    expect(await lookup_tool('glance')!.handler({})).toBe(
      'Quick glance captured (480px). Frontmost app: Code. Analyze to understand the general context.',
    );
    expect(calls.map((c) => c.cmd)).toEqual(['screen_capture', 'frontmost_app']);
    expect(calls[0]!.args).toEqual({ scale_width: 480 });
    expect(take_capture()).toBe('BASE64');
  });

  it('leaves the capture slot alone when the screen cannot be captured', async () => {
    install_ipc({});
    await expect(lookup_tool('look_at_screen')!.handler({})).rejects.toBe('Command screen_capture not found');
    expect(take_capture()).toBeNull();
  });
});

describe('battery_report', () => {
  it.each([
    [{ charge: 87, status: 2 }, '87%; on AC power'],
    [{ charge: 12, status: 4 }, '12%; discharging (low)'],
    [{ charge: 100, status: 3 }, '100%; fully charged'],
    [{ charge: 50, status: 99 }, '50%; status 99'],
    [{ charge: null, status: null }, 'No battery found'],
  ])('%j → %s', (answer, text) => {
    expect(battery_report(answer)).toBe(text);
  });

  it('refuses an answer that is no record', () => {
    expect(() => battery_report([1, 2])).toThrow('Unexpected answer from system_battery');
  });
});
