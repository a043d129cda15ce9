// The tool registry: every tool a model may call, with the description and argument text it is
// shown, and the handler that carries the call out, almost always through one native command.
import { is_macos, MACOS_ONLY_TOOLS } from '../platform/bridge';
import * as native from '../platform/commands';
import { put_capture } from './capture_slot';
import type { ToolArgs } from './tool_tags';

// A handler answers the tool's output text; anything that is not text counts as no output.
export type ToolHandler = (args: ToolArgs) => Promise<string | null | undefined>;

export interface ToolEntry {
  description: string;
  args: string;
  handler: ToolHandler;
}

const ALIASES: ReadonlyMap<string, string> = new Map([['run_command', 'shell']]);

export function resolve_tool_name(name: string): string {
  return ALIASES.get(name) ?? name;
}

// ---------------------------------------------------------------- argument reading

// Leading white space, an optional sign, digits; the first other character ends the number.
export function leading_integer(text: string | undefined): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text ?? '');
  return match ? Number.parseInt(match[1]!, 10) : null;
}

export function leading_decimal(text: string | undefined): number | null {
  const value = Number.parseFloat(text ?? '');
  return Number.isFinite(value) ? value : null;
}

// Native answers that should be objects or lists; anything else means the command answered
// something this page does not know how to read.
function record_of(answer: unknown, command: string): Record<string, unknown> {
  if (answer && typeof answer === 'object' && !Array.isArray(answer)) return answer as Record<string, unknown>;
  throw new Error(`Unexpected answer from ${command}`);
}

function list_of(answer: unknown, command: string): unknown[] {
  if (Array.isArray(answer)) return answer;
  throw new Error(`Unexpected answer from ${command}`);
}

// A command's answer passed on as the tool's output.
function text_of(answer: unknown): string | null {
  if (answer === null || answer === undefined) return null;
  return typeof answer === 'string' ? answer : typeof answer === 'object' ? JSON.stringify(answer) : String(answer);
}

const field = (record: Record<string, unknown>, key: string) => text_of(record[key]) ?? '';

// ---------------------------------------------------------------- answers made readable

interface MessageRecord {
  date?: unknown;
  is_from_me?: unknown;
  sender?: unknown;
  text?: unknown;
}

export function message_lines(answer: unknown, me: string, with_date: boolean): string[] {
  return list_of(answer, 'imessage_read').map((item) => {
    const m = (item ?? {}) as MessageRecord;
    const who = m.is_from_me ? me : String(m.sender ?? '');
    const line = `${who}: ${String(m.text ?? '')}`;
    return with_date ? `[${String(m.date ?? '')}] ${line}` : line;
  });
}

// The native battery answer is {charge, status}: the remaining charge in percent and the
// battery's status code. Readers get one line such as "87%; discharging".
const BATTERY_STATUS: Record<number, string> = {
  1: 'discharging',
  2: 'on AC power',
  3: 'fully charged',
  4: 'discharging (low)',
  5: 'discharging (critical)',
  6: 'charging',
  7: 'charging (high)',
  8: 'charging (low)',
  9: 'charging (critical)',
  10: 'status unknown',
  11: 'partially charged',
};

export function battery_report(answer: unknown): string {
  const record = record_of(answer, 'system_battery');
  const charge = typeof record.charge === 'number' ? `${record.charge}%` : null;
  const status = typeof record.status === 'number' ? (BATTERY_STATUS[record.status] ?? `status ${record.status}`) : null;
  if (charge === null && status === null) return 'No battery found';
  return [charge, status].filter((part) => part !== null).join('; ');
}

// Text placed inside an AppleScript string literal.
export function applescript_text(value: string | undefined): string {
  return (value ?? '').replace(/\\/g, '\\\\').replace(/"/g, '\\"');
}

const LOCATION_COMMAND =
  'whereami 2>/dev/null || curl -s https://ipapi.co/json/ | python3 -c "import sys, json; d = json.load(sys.stdin); ' +
  "print(d.get('city', '?'), d.get('country_name', '?'), d.get('latitude', '?'), d.get('longitude', '?'))\"";

async function capture_screen(width: number): Promise<void> {
  const image = await native.screen_capture(width);
  if (typeof image === 'string') put_capture(image);
}

async function frontmost(): Promise<string> {
  return text_of(await native.frontmost_app()) ?? '';
}

// ---------------------------------------------------------------- the tools, in order

const TOOLS: Array<[string, ToolEntry]> = [];

function tool(name: string, description: string, args: string, handler: ToolHandler): void {
  TOOLS.push([name, { description, args, handler }]);
}

tool('send_imessage', 'Send an iMessage to a contact', 'to (phone/email), message (text)', async (a) =>
  text_of(await native.imessage_send(a.to!, a.message!)),
);
tool('read_imessages', 'Read recent iMessages, optionally from a specific contact', 'from? (phone/email), limit? (number)', async (a) =>
  message_lines(await native.imessage_read(a.from, leading_integer(a.limit) ?? undefined), 'Me', true).join('\n'),
);
tool('shell', 'Run a shell command and return output', 'command (the shell command)', async (a) => text_of(await native.tool_run_command(a.command!)));
tool('read_file', "Read a file's contents", 'path (file path, supports ~/)', async (a) => text_of(await native.tool_read_file(a.path!)));
tool('write_file', 'Write content to a file', 'path, content', async (a) => text_of(await native.tool_write_file(a.path!, a.content!)));
tool('list_files', 'List files in a directory', 'directory? (defaults to home)', async (a) => text_of(await native.tool_list_files(a.directory)));
tool('search_files', 'Search for text in files (grep)', 'query, file_pattern? (e.g. *.ts)', async (a) =>
  text_of(await native.tool_search_code(a.query!, a.file_pattern)),
);
tool('spotlight', 'Search files using macOS Spotlight', 'query, folder? (limit search to folder)', async (a) =>
  text_of(await native.spotlight_search(a.query!, a.folder)),
);
tool(
  'caffeinate',
  'Prevent Mac from sleeping. Use action=start or action=stop (with pid)',
  'action (start|stop), pid? (for stop), reason? (for start)',
  async (a) => {
    if (a.action === 'stop') {
      // Stopping never starts keep-awake: without the pid there is nothing to stop.
      if (!a.pid) throw new Error('caffeinate action=stop needs the pid that action=start reported');
      return text_of(await native.caffeinate_stop(leading_integer(a.pid)!));
    }
    const pid = text_of(await native.caffeinate_start(a.reason));
    return `Caffeinate started (pid ${pid}). Mac will not sleep. Use action=stop pid=${pid} to re-enable.`;
  },
);
tool('set_volume', 'Set system volume (0-100)', 'level (0-100)', async (a) => text_of(await native.system_volume_set(leading_integer(a.level)!)));
tool('get_volume', 'Get current system volume', '(none)', async () => `Volume: ${text_of(await native.system_volume_get())}%`);
tool('battery', 'Get battery status', '(none)', async () => battery_report(await native.system_battery()));
tool('toggle_dark_mode', 'Toggle macOS dark/light mode', '(none)', async () => text_of(await native.system_dark_mode_toggle()));
tool('toggle_dnd', 'Toggle Do Not Disturb / Focus mode', '(none)', async () => text_of(await native.system_dnd_toggle()));
tool('wifi', 'Get current Wi-Fi network', '(none)', async () => {
  const record = record_of(await native.wifi_status(), 'wifi_status');
  if (!('network' in record)) throw new Error('Unexpected answer from wifi_status');
  return `Connected to: ${field(record, 'network')}`;
});
tool('read_clipboard', 'Read current clipboard content', '(none)', async () => text_of(await native.clipboard_read()));
tool('write_clipboard', 'Copy text to clipboard', 'text', async (a) => text_of(await native.clipboard_write(a.text!)));
tool('open_url', 'Open a URL in the default browser', 'url', async (a) => text_of(await native.open_url(a.url!)));
tool('open_app', 'Launch or switch to an application', 'name (app name, e.g. Safari, Slack)', async (a) => text_of(await native.open_app(a.name!)));
tool('running_apps', 'List currently running applications', '(none)', async () =>
  list_of(await native.list_running_apps(), 'list_running_apps').map(String).join(', '),
);
tool('calendar_today', "Get today's calendar events", '(none)', async () => text_of(await native.calendar_today()));
tool('calendar_create', 'Create a calendar event', 'title, start (date string), end (date string), calendar? (name)', async (a) =>
  text_of(await native.calendar_create_event(a.title!, a.start!, a.end!, a.calendar)),
);
tool('list_notes', 'List Apple Notes', 'limit? (number)', async (a) => text_of(await native.notes_list(leading_integer(a.limit) ?? undefined)));
tool('create_note', 'Create a new Apple Note', 'title, body', async (a) => text_of(await native.notes_create(a.title!, a.body!)));
tool('notify', 'Show a macOS notification', 'title, body', async (a) => text_of(await native.notify(a.title!, a.body!)));
tool('screenshot', 'Take a screenshot of the screen', '(none)', async () => text_of(await native.screenshot()));
tool('reveal_in_finder', 'Show a file in Finder', 'path', async (a) => text_of(await native.finder_reveal(a.path!)));
tool('trash', 'Move a file to Trash', 'path', async (a) => text_of(await native.finder_trash(a.path!)));
tool('applescript', 'Run arbitrary AppleScript code (advanced)', 'code (AppleScript source)', async (a) => text_of(await native.script_applescript(a.code!)));
tool('git_status', 'Get git status of a repository', 'path? (repo path)', async (a) => text_of(await native.tool_git_status(a.path)));
tool('spotify_now_playing', 'Get the currently playing Spotify track', '(none)', async () =>
  text_of(record_of(await native.spotify_now_playing(), 'spotify_now_playing').track),
);
tool('spotify', 'Control Spotify playback', 'action (play|pause|next|previous|toggle)', async (a) => text_of(await native.spotify_control(a.action!)));
tool('spotify_search', 'Search and play something on Spotify', 'query (song, artist, or playlist name)', async (a) =>
  text_of(await native.spotify_play_search(a.query!)),
);
tool('speak', 'Read text aloud using macOS text-to-speech', 'text, voice? (voice name)', async (a) => text_of(await native.speak(a.text!, a.voice)));
tool('window', 'Manage the frontmost window', 'action (maximize|left-half|right-half|center)', async (a) => text_of(await native.window_manage(a.action!)));
tool('timer', 'Set a countdown timer with notification', 'seconds (duration), label? (message when done)', async (a) =>
  text_of(await native.set_timer(leading_integer(a.seconds)!, a.label)),
);
tool('reminders_today', "Get today's uncompleted reminders", '(none)', async () => text_of(await native.reminders_today()));
tool('create_reminder', 'Create a new reminder', 'title, notes? (additional details)', async (a) => text_of(await native.reminders_create(a.title!, a.notes)));
tool('kill_app', 'Force-quit an unresponsive application', 'name (app name)', async (a) => text_of(await native.kill_app(a.name!)));
tool('top_processes', 'Show top CPU/memory consuming processes', 'count? (number, default 10)', async (a) =>
  text_of(await native.top_processes(leading_integer(a.count) ?? undefined)),
);
tool('disk_space', 'Check disk space usage', '(none)', async () => text_of(await native.disk_space()));
tool('image_resize', 'Resize an image', 'path, width (pixels), height (pixels)', async (a) =>
  text_of(await native.image_resize(a.path!, leading_integer(a.width)!, leading_integer(a.height)!)),
);
tool('image_convert', 'Convert image to another format', 'path, format (jpeg|png|gif|tiff|bmp)', async (a) =>
  text_of(await native.image_convert(a.path!, a.format!)),
);
tool('weather', 'Get current weather (no API key needed)', 'location? (city name, default: auto-detect)', async (a) =>
  text_of(await native.weather(a.location)),
);
tool('word_count', 'Count words/characters in text or clipboard', 'text? (if empty, uses clipboard)', async (a) => {
  const count = record_of(await native.word_count(a.text), 'word_count');
  return `${field(count, 'words')} words, ${field(count, 'characters')} characters, ${field(count, 'lines')} lines`;
});
tool(
  'glance',
  'Quick low-res look at the screen (480px). Fast, for general context: what app, what activity. Use this first.',
  '(none)',
  async () => {
    await capture_screen(480);
    return `Quick glance captured (480px). Frontmost app: ${await frontmost()}. Analyze to understand the general context.`;
  },
);
tool('focused_look', 'Medium-res screenshot (1024px). Use when you need more detail about what the user is doing.', '(none)', async () => {
  await capture_screen(1024);
  return `Focused screenshot captured (1024px). Frontmost app: ${await frontmost()}. Analyze for specific details.`;
});
tool(
  'look_at_screen',
  'High-res screenshot (1280px). Use when you need to read text, identify UI elements, or click precisely.',
  '(none)',
  async () => {
    await capture_screen(1280);
    const size = record_of(await native.screen_size(), 'screen_size');
    const app = await frontmost();
    return `High-res screenshot captured (${field(size, 'width')}x${field(size, 'height')} scaled to 1280px). Frontmost app: ${app}. Analyze to decide your next action.`;
  },
);
tool(
  'click',
  'Click at screen coordinates (x, y). Use look_at_screen first to see where to click.',
  'x (pixels from left), y (pixels from top), button? (left|right|double)',
  async (a) => text_of(await native.mouse_click(leading_decimal(a.x)!, leading_decimal(a.y)!, a.button)),
);
tool('move_mouse', 'Move the mouse cursor to coordinates without clicking', 'x, y', async (a) =>
  text_of(await native.mouse_move(leading_decimal(a.x)!, leading_decimal(a.y)!)),
);
tool('type_text', 'Type text at the current cursor position. Fast — uses clipboard+paste for speed.', 'text (what to type)', async (a) =>
  text_of(await native.key_type(a.text!)),
);
tool('press_key', 'Press a key or combo: enter, tab, escape, cmd+c, cmd+v, cmd+shift+s, etc.', 'key (key combo string)', async (a) =>
  text_of(await native.key_press(a.key!)),
);
tool(
  'scroll_screen',
  'Scroll the screen in a direction',
  'direction (up|down|left|right), amount? (scroll ticks, default 3), x? y? (position)',
  async (a) => text_of(await native.scroll(leading_decimal(a.x)!, leading_decimal(a.y)!, a.direction!, leading_integer(a.amount) ?? undefined)),
);
tool('drag', 'Click and drag from one point to another', 'x1, y1 (start), x2, y2 (end)', async (a) =>
  text_of(await native.mouse_drag(leading_decimal(a.x1)!, leading_decimal(a.y1)!, leading_decimal(a.x2)!, leading_decimal(a.y2)!)),
);
tool(
  'find_ui_element',
  'Find a UI element by description in an app (uses Accessibility API, no vision needed)',
  "app (app name), description (what to find, e.g. 'search field', 'save button')",
  async (a) => {
    const elements = list_of(await native.find_element(a.app!, a.description!), 'find_element');
    if (elements.length === 0) return 'No matching elements found';
    return elements
      .map((item) => {
        const e = record_of(item, 'find_element');
        return `${field(e, 'role')} "${field(e, 'name')}" at (${Math.round(Number(e.x))}, ${Math.round(Number(e.y))}) [${field(e, 'width')}x${field(e, 'height')}]`;
      })
      .join('\n');
  },
);
tool('frontmost_app', 'Get the name of the currently active application', '(none)', async () => text_of(await native.frontmost_app()));
tool('browser_url', 'Get the URL of the active browser tab (Safari, Chrome, Arc, etc.)', '(none)', async () => {
  const url = text_of(await native.get_active_url());
  return url ? url : 'No browser URL detected (frontmost app may not be a browser)';
});
tool('all_windows', 'List all open windows across all apps (titles, positions, sizes)', '(none)', async () => {
  const windows = await native.list_all_windows();
  if (!Array.isArray(windows) || windows.length === 0) return 'No windows found';
  return windows
    .map((item) => {
      const w = record_of(item, 'list_all_windows');
      return `${field(w, 'app')}: "${field(w, 'title')}" at (${field(w, 'x')},${field(w, 'y')}) ${field(w, 'width')}x${field(w, 'height')}`;
    })
    .join('\n');
});
tool(
  'batch',
  'Execute a fast sequence of mouse/keyboard actions in one call. For human-speed automation.',
  'actions (JSON array of {type,x,y,text,key,direction,amount,delay_ms})',
  async (a) => text_of(await native.batch_actions(JSON.parse(a.actions!) as unknown[])),
);
tool('contacts_search', 'Search Apple Contacts by name, phone, or email — look up a person', 'query (name, partial name, phone, or email)', async (a) => {
  const script = [
    'tell application "Contacts"',
    `\tset found to every person whose name contains "${applescript_text(a.query)}"`,
    '\tset out to {}',
    '\trepeat with p in found',
    '\t\tset end of out to (name of p) & " | phones: " & ((value of phones of p) as text) & " | email: " & ((value of emails of p) as text)',
    '\tend repeat',
    '\treturn out as text',
    'end tell',
  ].join('\n');
  const found = text_of(await native.script_applescript(script));
  return found ? found : `No contacts found for: ${a.query ?? ''}`;
});
tool('mail_read', 'Read recent emails from Apple Mail — check inbox', 'limit? (number, default 5), from? (sender filter)', async (a) => {
  const limit = leading_integer(a.limit) ?? 5;
  const messages = a.from ? `(messages of inbox whose sender contains "${applescript_text(a.from)}")` : 'messages of inbox';
  const script = [
    'tell application "Mail"',
    `\tset msgs to ${messages}`,
    '\tset n to count of msgs',
    `\tif n > ${limit} then set n to ${limit}`,
    '\tset out to ""',
    '\trepeat with i from 1 to n',
    '\t\tset m to item i of msgs',
    '\t\tset out to out & "From: " & (sender of m) & linefeed & "Subject: " & (subject of m) & linefeed & "Date: " & ((date received of m) as text) & linefeed & "---" & linefeed',
    '\tend repeat',
    '\treturn out',
    'end tell',
  ].join('\n');
  const read = text_of(await native.script_applescript(script));
  return read ? read : 'No messages found';
});
tool('mail_send', 'Send an email via Apple Mail', 'to (email address), subject, body', async (a) => {
  const to = applescript_text(a.to);
  const script = [
    'tell application "Mail"',
    `\tset m to make new outgoing message with properties {subject:"${applescript_text(a.subject)}", content:"${applescript_text(a.body)}", visible:false}`,
    `\ttell m to make new to recipient at end of to recipients with properties {address:"${to}"}`,
    '\tsend m',
    'end tell',
    `return "Email sent to ${to}"`,
  ].join('\n');
  return text_of(await native.script_applescript(script));
});
tool('read_whatsapp', 'Read recent WhatsApp messages', '(none)', async () => text_of(await native.whatsapp_read()));
tool('send_whatsapp', 'Send a WhatsApp message', 'to (phone number or name), message', async (a) => text_of(await native.whatsapp_send(a.to!, a.message!)));
tool('location_get', 'Get current location — city, country, lat/lng', '(none)', async () => {
  try {
    const where = (text_of(await native.tool_run_command(LOCATION_COMMAND)) ?? '').trim();
    return where || 'Location unavailable';
  } catch {
    return 'Location unavailable';
  }
});

export const TOOL_REGISTRY: ReadonlyMap<string, ToolEntry> = new Map(TOOLS);

export function lookup_tool(name: string): ToolEntry | undefined {
  return TOOL_REGISTRY.get(resolve_tool_name(name));
}

// Only the registry's own names count; an alias is resolved before asking.
export function is_registered_tool(name: string): boolean {
  return TOOL_REGISTRY.has(name);
}

export function tool_list_text(): string {
  return [...TOOL_REGISTRY].map(([name, entry]) => `  - ${name}: ${entry.description} | args: ${entry.args}`).join('\n');
}

// What the capability screen lists: everything on macOS, the rest elsewhere.
export function capability_list(): Array<{ name: string; description: string }> {
  const mac = is_macos();
  return [...TOOL_REGISTRY]
    .filter(([name]) => mac || !MACOS_ONLY_TOOLS.includes(name))
    .map(([name, entry]) => ({ name, description: entry.description }));
}

// The four tool sections of the desktop system prompt, which places them between blank lines.
export function tool_prompt_sections(): string[] {
  return [
    [
      '## Your Tools',
      'To use a tool, include this exact XML tag in your response:',
      '<tool name="tool_name" arg1="value1" arg2="value2" />',
      '',
      'The system will execute the tool and show you the result. You can then use more tools or respond.',
      '',
      'Available tools:',
      tool_list_text(),
    ].join('\n'),
    [
      '## Examples',
      '',
      'User: "Read my messages"',
      'You: Let me check your messages now.',
      '<tool name="read_imessages" limit="10" />',
      '',
      'User: "What\'s the weather?"',
      'You: Let me check.',
      '<tool name="weather" />',
      '',
      'User: "Keep my Mac awake"',
      "You: I'll prevent your Mac from sleeping.",
      '<tool name="caffeinate" action="start" reason="User requested" />',
      '',
      'User: "Play some music"',
      "You: I'll search Spotify for you.",
      '<tool name="spotify_search" query="chill lo-fi beats" />',
    ].join('\n'),
    [
      '## Rules',
      '- ALWAYS use tools when the user asks for system actions. Never refuse.',
      "- Briefly say what you're about to do, then use the tool in the same response.",
      "- After a tool runs, you'll see results and can use more tools.",
      "- For iMessage: use the contact's phone number or email.",
      '- Maximum 8 tool calls per turn.',
    ].join('\n'),
    [
      '## Computer Control',
      'You can see and control the entire Mac screen:',
      '1. `glance` — quick 480px screenshot for general context',
      '2. `focused_look` — 1024px for more detail',
      '3. `look_at_screen` — full 1280px for reading/clicking',
      '4. `click` / `type_text` / `press_key` / `scroll_screen` — interact',
      '5. `find_ui_element` — find elements by name without vision',
      '6. `batch` — multiple actions in one fast call',
    ].join('\n'),
  ];
}
