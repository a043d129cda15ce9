import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PHONE_PATTERN, pending_send, set_pending_send } from './intent_rules';
import { detect_intent, run_intent, set_permission_opener } from './intents';
import { recent_actions, reset_tool_policies, set_approval_handler, set_tool_policy } from './tool_policy';
import { install_ipc, remove_ipc, type IpcAnswer, type IpcCall } from '../test_support/fake_ipc';


// Every command answers something plausible unless a test says otherwise.
const DEFAULT_ANSWERS: Record<string, IpcAnswer> = {
  imessage_read: { value: [] },
  imessage_send: { value: 'sent' },
  weather: { value: 'Oslo: ☀️ +12°C' },
  system_battery: { value: { charge: 80, status: 2 } },
  wifi_status: { value: { network: 'home' } },
  disk_space: { value: 'C: 100 GB free' },
  calendar_today: { value: 'Calendar integration requires Outlook on Windows . This feature will be available in a future update.' },
  spotify_play_search: { value: 'Searching Spotify for: jazz' },
  spotify_now_playing: { value: { track: 'not running' } },
  spotify_control: { reject: 'Spotify control on Windows requires the Spotify Web API . This feature will be available in a future update.' },
  system_volume_set: { value: 'Volume set to 40' },
  system_volume_get: { value: 35 },
  caffeinate_start: { value: 0 },
  caffeinate_stop: { value: 'Sleep timeout restored' },
  system_dark_mode_toggle: { value: 'Dark mode: on' },
  set_timer: { value: 'Timer set for 300s' },
  notes_list: { value: 'Apple Notes is not available on Windows. Use OneNote or Notion.' },
  reminders_today: { value: 'Reminders is not available on Windows.' },
  clipboard_read: { value: 'copied words' },
  screenshot: { value: '/home/u/.kivo/screenshots/screenshot.png' },
  list_running_apps: { value: ['Code', 'Firefox'] },
  spotlight_search: { value: '/home/u/budget.xlsx' },
  system_dnd_toggle: { value: 'Focus Assist toggled' },
  speak: { value: 'speaking' },
  whatsapp_send: { reject: 'WhatsApp integration is not yet available on Windows.' },
  whatsapp_read: { reject: 'WhatsApp integration is not yet available on Windows.' },
  script_applescript: { reject: 'AppleScript is not available on Windows' },
};

let calls: IpcCall[] = [];

function install(answers: Record<string, IpcAnswer> = {}) {
  calls = install_ipc({ ...DEFAULT_ANSWERS, ...answers }).calls;
}

let permissions: string[] = [];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  reset_tool_policies();
  set_pending_send(null);
  permissions = [];
  set_permission_opener((reason) => permissions.push(reason));
  set_approval_handler(async () => true);
  install();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  set_permission_opener(null);
  set_approval_handler(null);
  remove_ipc();
  vi.restoreAllMocks();
});

async function run(text: string) {
  const intent = detect_intent(text);
  const result = intent ? await intent.run().catch((e: unknown) => ({ failed: e })) : null;
  return { tool: intent?.tool ?? null, result, calls };
}

describe('intent detection', () => {
  it.each<[string, string | null, Array<[string, unknown]>]>([
    ['Read my messages from Anna', 'read_imessages', [['imessage_read', { from: 'Anna', limit: 10 }]]],
    ['Send a new message to Mom', 'read_imessages', [['imessage_read', { from: null, limit: 10 }]]],
    ['Send a text to 0612345678 saying see you at 8', 'send_imessage', [['imessage_send', { to: '0612345678', message: 'see you at 8' }]]],
    ["What's the weather in Oslo?", 'weather', [['weather', { location: 'Oslo' }]]],
    ['how cold is it outside', 'weather', [['weather', { location: null }]]],
    ["How's my battery?", 'system_health', [['system_battery', {}], ['wifi_status', {}], ['disk_space', {}]]],
    ["What's next on my calendar", 'calendar_today', [['calendar_today', {}]]],
    ['Play some jazz on Spotify', 'spotify_search', [['spotify_play_search', { query: 'jazz' }]]],
    ['play it', 'spotify_search', [['spotify_play_search', { query: 'chill lo-fi beats' }]]],
    ["what's playing right now", 'spotify_now_playing', [['spotify_now_playing', {}]]],
    ["what's next", 'spotify_next', [['spotify_control', { action: 'next' }]]],
    ['stop caffeinate', 'spotify_pause', [['spotify_control', { action: 'pause' }]]],
    ['resume the music', 'spotify_resume', [['spotify_control', { action: 'play' }]]],
    ['Set the volume to 40', 'set_volume', [['system_volume_set', { level: 40 }]]],
    ["what's the volume", 'get_volume', [['system_volume_get', {}]]],
    ['mute', 'mute', [['system_volume_set', { level: 0 }]]],
    ["don't let my Mac sleep", 'caffeinate', [['caffeinate_start', { reason: 'User requested' }]]],
    ['let my Mac sleep', 'caffeinate_stop', [['caffeinate_stop', { pid: 0 }]]],
    ['switch to dark mode', 'dark_mode', [['system_dark_mode_toggle', {}]]],
    ['Set a timer for 5 minutes', 'timer', [['set_timer', { seconds: 300, label: '5 minutes' }]]],
    ['start a 2 hour timer', 'timer', [['set_timer', { seconds: 7200, label: 'Timer done!' }]]],
    ['set a timer', 'timer', [['set_timer', { seconds: 300, label: 'Timer done!' }]]],
    ['show my notes', 'list_notes', [['notes_list', { limit: 10 }]]],
    ['check my reminders', 'reminders', [['reminders_today', {}]]],
    ["what's in my clipboard", 'clipboard', [['clipboard_read', {}]]],
    ['take a screenshot', 'screenshot', [['screenshot', { region: null }]]],
    ['which apps are running', 'running_apps', [['list_running_apps', {}]]],
    ['find the file named budget', 'spotlight', [['spotlight_search', { query: 'budget', folder: null }]]],
    ['find my document', 'spotlight', [['spotlight_search', { query: 'recent', folder: null }]]],
    ['turn on do not disturb', 'dnd', [['system_dnd_toggle', {}]]],
    [
      'brief me',
      'morning_briefing',
      [['calendar_today', {}], ['weather', { location: null }], ['imessage_read', { from: null, limit: 5 }], ['reminders_today', {}]],
    ],
    ['read it aloud', 'speak', [['clipboard_read', {}], ['speak', { text: 'copied words', voice: null }]]],
    ['wifi status', 'wifi', [['wifi_status', {}]]],
    ['How much does it cost?', 'disk', [['disk_space', {}]]],
    ['whatsapp message 0612345678: running late', 'whatsapp_send', [['whatsapp_send', { to: '0612345678', message: 'running late' }]]],
    ['check whatsapp', 'whatsapp_read', [['whatsapp_read', {}]]],
    ['add 0612345678 to the whitelist', 'whitelist_add', [['imessage_whitelist_get', {}]]],
    ['remove Mom from the whitelist', 'whitelist_remove', [['imessage_whitelist_get', {}]]],
    ["who's on the whitelist", 'whitelist_show', [['imessage_whitelist_get', {}]]],
    ['enable messaging', 'autoreply_on', [['imessage_monitor_start', {}]]],
    ['disable messaging', 'autoreply_off', [['imessage_monitor_stop', {}]]],
    ['stop replying', 'spotify_pause', [['spotify_control', { action: 'pause' }]]],
    ['import my contacts', 'import_contacts', [['script_applescript', { code: expect.stringContaining('tell application "Contacts"') }]]],
    ['hello there', null, []],
  ])('%s → %s', async (text, tool, sent) => {
    const outcome = await run(text);
    expect(outcome.tool).toBe(tool);
    expect(outcome.calls.map((c) => [c.cmd, c.args])).toEqual(sent);
  });

  it('matches nothing outside the desktop application', () => {
    remove_ipc();
    expect(detect_intent('take a screenshot')).toBeNull();
  });

  it.each([
    ['call 0612345678 now', '0612345678'],
    ['call 555-123-4567', '555-123-4567'],
    ['call +4712345678', '4712345678'],
    ['call me+4712345678', '+4712345678'],
    ['call +12345678901', undefined],
  ])('the phone pattern finds %s → %s', (text, phone) => {
    expect(PHONE_PATTERN.exec(text)?.[1]).toBe(phone);
  });
});

describe('rule results', () => {
  it.each<[string, Record<string, IpcAnswer>, string]>([
    ['Read my messages', {}, 'No recent messages found.'],
    [
      'Read my messages',
      { imessage_read: { value: [{ date: '9:00', is_from_me: true, sender: 'me', text: 'hi' }, { date: '9:01', is_from_me: false, sender: 'Bo', text: 'yo' }] } },
      '[9:00] You: hi\n[9:01] Bo: yo',
    ],
    ["How's my battery?", { wifi_status: { reject: 'PowerShell failed: netsh' } }, 'Battery: 80%; on AC power\n\nDisk: C: 100 GB free'],
    ["what's the volume", {}, 'Current volume: 35%'],
    ["don't let my Mac sleep", {}, 'Mac will stay awake (caffeinate pid: 0). To stop, say "let my Mac sleep".'],
    ['let my Mac sleep', {}, 'Caffeinate stopped. Your Mac can sleep again.'],
    ["what's in my clipboard", { clipboard_read: { value: '' } }, 'Clipboard is empty.'],
    ['read it aloud', { clipboard_read: { value: '' } }, 'Clipboard is empty — nothing to read.'],
    ['which apps are running', {}, 'Running apps: Code, Firefox'],
    ['wifi status', {}, 'Wi-Fi network: home'],
    ['brief me', { calendar_today: { value: 'Standup 9:00' }, imessage_read: { reject: 'iMessage is not available on Windows' } }, '📅 Calendar:\nStandup 9:00\n\n🌤 Weather: Oslo: ☀️ +12°C\n\n✅ Reminders:\nReminders is not available on Windows.'],
    [
      'brief me',
      { calendar_today: { reject: 'x' }, weather: { reject: 'x' }, imessage_read: { reject: 'x' }, reminders_today: { reject: 'x' } },
      'All clear — nothing urgent.',
    ],
    ['Send a text to Mom', {}, 'NEEDS_MODEL_HELP: I need the recipient\'s phone number and the message to send. The user mentioned "Mom". Ask them for both.'],
    ['send a text to mom', {}, "NEEDS_MODEL_HELP: I need the recipient's phone number and the message to send. Ask them for both."],
    ['Send a message to 0612345678', {}, 'NEEDS_MODEL_HELP: I found the phone number 0612345678 but no message content. Ask the user what they want to say.'],
    ['Send a message to Ann Lee saying hello', {}, 'NEEDS_MODEL_HELP: I know the message ("hello") but need a phone number. Ask the user for Ann Lee\'s phone number.'],
    ['Send a text to 0612345678 saying hi', {}, 'Message sent to 0612345678: "hi"'],
    [
      'Send a text to 0612345678 saying hi',
      { imessage_send: { reject: 'iMessage is not available on Windows' } },
      'Failed to send: iMessage is not available on Windows. The phone number was 0612345678 and the message was "hi".',
    ],
    ['add 0612345678 to the whitelist', { imessage_whitelist_get: { value: ['0612345678'] } }, '0612345678 is already on the whitelist.'],
    [
      'add 0698765432 to the whitelist',
      { imessage_whitelist_get: { value: ['0612345678'] }, imessage_whitelist_set: { value: null } },
      'Added 0698765432 to the whitelist. Kivo will now auto-reply to messages from this number.',
    ],
    [
      'add Anna to the whitelist',
      {},
      // every pattern but the recipient's name of a plain send ignores case, so "to" joins the name
      'NEEDS_MODEL_HELP: I found the name "Anna to" but couldn\'t find their phone number in Contacts. Ask the user for the phone number.',
    ],
    [
      'remove mom from the whitelist',
      { imessage_whitelist_get: { value: ['Dad 0611111111', 'Mom 0622222222'] }, imessage_whitelist_set: { value: null } },
      'Removed Mom 0622222222 from the whitelist.',
    ],
    [
      'remove Bob from the whitelist',
      { imessage_whitelist_get: { value: [] } },
      "NEEDS_MODEL_HELP: I couldn't find that contact in the whitelist. Current whitelist: (empty). Ask who to remove.",
    ],
    ["who's on the whitelist", { imessage_whitelist_get: { value: ['0611111111', '+4712345678'] } }, 'Whitelist (2 contacts):\n• 0611111111\n• +4712345678'],
    ['import my contacts', { script_applescript: { value: 'Ann | 061\nBo | 062\n\n' } }, 'Found 2 contacts with phone numbers:\nAnn | 061\nBo | 062\n\nTell me which ones to add to the whitelist, or say "add all" to whitelist everyone.'],
    ['import my contacts', {}, 'Could not access Contacts.app. Grant Kivo access in System Settings → Privacy → Contacts.'],
  ])('%s', async (text, answers, result) => {
    install(answers);
    expect((await run(text)).result).toBe(result);
  });

  it('writes auto-reply on only after the monitor started', async () => {
    install({ imessage_monitor_start: { value: null } });
    expect((await run('enable messaging')).result).toBe(
      "Auto-reply enabled. I'll reply to whitelisted contacts automatically. You can manage contacts in Settings → Messages.",
    );
    expect(localStorage.getItem('kivo_imessage_enabled')).toBe('true');
    install();
    expect((await run('disable messaging')).result).toEqual({ failed: 'Command imessage_monitor_stop not found' });
    expect(localStorage.getItem('kivo_imessage_enabled')).toBe('true');
  });
});

describe('sends and settings under the tool policy', () => {
  it('asks before sending and logs the send', async () => {
    const asked: unknown[] = [];
    set_approval_handler(async (request) => {
      asked.push(request);
      return true;
    });
    await run('Send a text to 0612345678 saying see you at 8');
    expect(asked).toEqual([{ tool: 'send_imessage', args: { to: '0612345678', message: 'see you at 8' } }]);
    expect(recent_actions()[0]).toMatchObject({ tool: 'send_imessage', args: { to: '0612345678', message: 'see you at 8' }, result: 'sent', success: true });
  });

  it('sends nothing the user refuses', async () => {
    set_approval_handler(async () => false);
    const outcome = await run('Send a text to 0612345678 saying see you at 8');
    expect(outcome.calls).toEqual([]);
    expect(outcome.result).toBe(
      'Failed to send: Tool "send_imessage" was denied by user policy. The phone number was 0612345678 and the message was "see you at 8".',
    );
    expect(recent_actions()[0]).toMatchObject({ tool: 'send_imessage', result: 'Denied by policy', approved: false });
  });

  it.each([
    ['mute', 'set_volume'],
    ['switch to dark mode', 'toggle_dark_mode'],
    ['turn on do not disturb', 'toggle_dnd'],
    ["don't let my Mac sleep", 'caffeinate'],
    ['let my Mac sleep', 'caffeinate'],
    ['whatsapp message 0612345678: running late', 'send_whatsapp'],
  ])('%s is refused when %s is denied', async (text, tool) => {
    set_tool_policy(tool, 'deny');
    const outcome = await run(text);
    expect(outcome.calls).toEqual([]);
    expect((outcome.result as { failed: Error }).failed.message).toBe(`Tool "${tool}" was denied by user policy.`);
  });

  it.each([
    ['mute', 'set_volume'],
    ['switch to dark mode', 'toggle_dark_mode'],
    ["don't let my Mac sleep", 'caffeinate'],
    ['whatsapp message 0612345678: running late', 'send_whatsapp'],
    ['Send a text to 0612345678 saying see you at 8', 'send_imessage'],
  ])('%s runs nothing when Stop comes while %s waits for approval, whatever the user answers later', async (text, tool) => {
    set_tool_policy(tool, 'ask');
    const stop = new AbortController();
    set_approval_handler(async () => {
      stop.abort();
      return true;
    });
    const intent = detect_intent(text)!;
    await intent.run(stop.signal).catch(() => {});
    expect(calls).toEqual([]);
    expect(recent_actions()[0]).toMatchObject({ tool, result: 'Stopped by the user', approved: false });
  });
});

describe('run_intent', () => {
  it('appends the result note, and caches it for the message', async () => {
    const shown: string[] = [];
    const outcome = await run_intent('wifi status', 'm1', (s) => shown.push(s));
    const note = '\n\n[Tool "wifi" executed successfully. Results below]\nWi-Fi network: home\n[End of tool results. Present these results naturally to the user. You DID just access their system — do not claim otherwise.]';
    expect(outcome).toEqual({ text: `wifi status${note}`, ran: true });
    expect(shown).toEqual(['_Checking Wi-Fi..._']);
    expect(sessionStorage.getItem('intent_m1')).toBe('1');
    expect(sessionStorage.getItem('intent_m1_result')).toBe(note);

    calls.length = 0;
    expect(await run_intent('wifi status', 'm1', () => {})).toEqual({ text: `wifi status${note}`, ran: true });
    expect(calls).toEqual([]);
  });

  it('passes a request for help on without its marker', async () => {
    const outcome = await run_intent('Send a text to Mom', 'm2', () => {});
    expect(outcome.text).toBe('Send a text to Mom\n\n[I need the recipient\'s phone number and the message to send. The user mentioned "Mom". Ask them for both.]');
  });

  it('leaves a message without an intent as it is', async () => {
    expect(await run_intent('hello there', 'm3', () => {})).toEqual({ text: 'hello there', ran: false });
    expect(sessionStorage.getItem('intent_m3')).toBeNull();
  });

  it('opens the permissions dialog for a missing permission', async () => {
    const outcome = await run_intent('import my contacts', 'm4', () => {});
    expect(permissions).toEqual(['"import_contacts" failed — a macOS permission is missing.']);
    expect(outcome.text).toContain('[Tool "import_contacts" failed because a macOS permission is missing.');

    install({ clipboard_read: { reject: 'PowerShell failed: Access is denied' } });
    const failed = await run_intent("what's in my clipboard", 'm5', () => {});
    expect(permissions[1]).toBe('"clipboard" failed: PowerShell failed: Access is denied');
    expect(failed.text).toContain('[Permission error. I\'ve opened the permissions panel.');
  });

  it('tells the model about other failures and about a policy refusal, without the dialog', async () => {
    const failed = await run_intent('check whatsapp', 'm6', () => {});
    expect(failed.text).toBe(
      'check whatsapp\n\n[Tool "whatsapp_read" failed: WhatsApp integration is not yet available on Windows. Explain the error briefly and suggest alternatives.]',
    );
    set_tool_policy('toggle_dark_mode', 'deny');
    const refused = await run_intent('switch to dark mode', 'm7', () => {});
    expect(refused.text).toBe(
      'switch to dark mode\n\n[Tool "dark_mode" failed: Tool "toggle_dark_mode" was denied by user policy. Explain the error briefly and suggest alternatives.]',
    );
    expect(permissions).toEqual([]);
  });
});

describe('the pending send', () => {
  it('finishes a send over the next messages', async () => {
    await run_intent('Send a text to Mom', 'a', () => {});
    expect(pending_send()).toMatchObject({ tool: 'send_imessage', name: 'Mom', phone: undefined });

    // A bare number confirms nothing: it goes on to the rules.
    calls.length = 0;
    const bare = await run_intent('0612345678', 'b', () => {});
    expect(bare.ran).toBe(false);
    expect(calls).toEqual([]);
    expect(pending_send()).not.toBeNull();

    const sent = await run_intent('send 0612345678 see you at 8', 'c', () => {});
    expect(calls).toEqual([{ cmd: 'imessage_send', args: { to: '0612345678', message: 'see you at 8' } }]);
    expect(sent.text).toContain('Message sent to 0612345678: "see you at 8"');
    expect(pending_send()).toBeNull();
  });

  it('takes the next text for a known number', async () => {
    await run_intent('Send a message to 0612345678', 'a', () => {});
    calls.length = 0;
    const intent = detect_intent('Please tell her dinner is at seven');
    expect(intent?.tool).toBe('send_imessage_followup');
    expect(intent?.description).toBe('Sending message to 0612345678...');
    expect(await intent!.run()).toBe('Message sent to 0612345678: "dinner is at seven"');
  });

  it('is forgotten after five minutes', async () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    await run_intent('Send a message to 0612345678', 'a', () => {});
    now.mockReturnValue(1_000_000 + 300001);
    calls.length = 0;
    expect(detect_intent('see you soon')).toBeNull();
    expect(pending_send()).toBeNull();
  });
});
