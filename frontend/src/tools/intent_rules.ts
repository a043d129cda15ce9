// The intent rules: common requests answered by native commands before any model is asked.
// Rules are tested in order against the lower-cased message; the first match wins. Actions
// get the message as typed. Rules that send messages or change system settings run under the
// tool policy and write the action log, as the model's own tool calls do.
import * as native from '../platform/commands';
import { write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { dating_coach, dating_status } from './dating_actions';
import { failure_text, run_guarded, without_full_stop } from './tool_executor';
import { applescript_text, battery_report, message_lines } from './tool_registry';

export interface IntentRule {
  tool: string;
  description: string;
  patterns: RegExp[];
  // `signal` is the turn's: an approval the action asks for is withdrawn on Stop.
  execute: (text: string, signal?: AbortSignal) => Promise<string>;
}

export const PHONE_PATTERN = /\b(0\d{6,12}|\+\d{7,15}|\d{3}[-.]?\d{3}[-.]?\d{4})\b/i;
const WHITELIST_NUMBER = /\b(0\d{6,12}|\+\d{7,15})\b/i;

// What a message-sending request says to send: the text after "saying", "say", a colon, …
const MESSAGE_TEXT = /(?:saying\s+(?:that\s+)?|that\s+says?\s+|(?:just\s+)?say\s+(?:that\s+)?|tell\s+(?:them|her|him)\s+|with\s+message\s+|:\s*)([\s\S]+)$/i;
const WHATSAPP_TEXT = /(?:saying\s+(?:that\s+)?|that\s+says?\s+|(?:just\s+)?say\s+(?:that\s+)?|:\s*)([\s\S]+)$/i;
// One or two capitalised words after "to"; case matters here, and only here.
const RECIPIENT_NAME = /\bto\s+([A-Z][a-zà-ö]+(?:\s+[A-Z][a-zà-ö]+)?)/;

const text_of = (answer: unknown) => (typeof answer === 'string' ? answer : answer === null || answer === undefined ? '' : typeof answer === 'object' ? JSON.stringify(answer) : String(answer));

// ---------------------------------------------------------------- the pending send

export interface PendingSend {
  tool: 'send_imessage';
  phone?: string;
  name?: string;
  timestamp: number;
}

let pending: PendingSend | null = null;

export function pending_send(): PendingSend | null {
  return pending;
}

export function set_pending_send(next: PendingSend | null): void {
  pending = next;
}

// ---------------------------------------------------------------- guarded sends and settings

export async function send_imessage_guarded(to: string, message: string, signal?: AbortSignal): Promise<string> {
  return run_guarded('send_imessage', { to, message }, async () => text_of(await native.imessage_send(to, message)), signal);
}

function set_volume_guarded(level: number, signal?: AbortSignal): Promise<string> {
  return run_guarded('set_volume', { level: String(level) }, async () => text_of(await native.system_volume_set(level)), signal);
}

// ---------------------------------------------------------------- the auto-reply whitelist

async function whitelist(): Promise<string[]> {
  const list = await native.imessage_whitelist_get();
  return Array.isArray(list) ? list.map(String) : [];
}

function set_whitelist(contacts: string[]): Promise<unknown> {
  return native.imessage_whitelist_set(contacts);
}

async function whitelist_add(text: string): Promise<string> {
  const number = WHITELIST_NUMBER.exec(text)?.[1];
  if (number) {
    const list = await whitelist();
    if (list.includes(number)) return `${number} is already on the whitelist.`;
    await set_whitelist([...list, number]);
    return `Added ${number} to the whitelist. Kivo will now auto-reply to messages from this number.`;
  }
  const name = /(?:add|whitelist|allow)\s+([A-ZÀ-Ö][a-zà-ö]+(?:\s+[A-ZÀ-Ö][a-zà-ö]+)?)/i.exec(text)?.[1];
  if (!name) return 'NEEDS_MODEL_HELP: Ask the user who to add to the whitelist — a phone number or contact name.';
  try {
    const script = [
      'tell application "Contacts"',
      '\tset out to {}',
      `\trepeat with p in (every person whose name contains "${applescript_text(name)}")`,
      '\t\tset out to out & (value of phones of p)',
      '\tend repeat',
      '\treturn out',
      'end tell',
    ].join('\n');
    const phones = text_of(await native.script_applescript(script));
    if (phones.length > 3) {
      const phone = phones.split(', ')[0]!.trim();
      const list = await whitelist();
      if (!list.includes(phone)) await set_whitelist([...list, phone]);
      return `Added ${name} (${phone}) to the whitelist.`;
    }
  } catch {
    // falls through to asking the user
  }
  return `NEEDS_MODEL_HELP: I found the name "${name}" but couldn't find their phone number in Contacts. Ask the user for the phone number.`;
}

async function whitelist_remove(text: string): Promise<string> {
  const list = await whitelist();
  const number = WHITELIST_NUMBER.exec(text)?.[1];
  if (number && list.includes(number)) {
    await set_whitelist(list.filter((entry) => entry !== number));
    return `Removed ${number} from the whitelist.`;
  }
  const name = /(?:remove|delete)\s+([A-ZÀ-Ö][a-zà-ö]+)/i.exec(text)?.[1];
  const entry = name ? list.find((e) => e.toLowerCase().includes(name.toLowerCase())) : undefined;
  if (entry !== undefined) {
    await set_whitelist(list.filter((e) => e !== entry));
    return `Removed ${entry} from the whitelist.`;
  }
  return `NEEDS_MODEL_HELP: I couldn't find that contact in the whitelist. Current whitelist: ${list.length > 0 ? list.join(', ') : '(empty)'}. Ask who to remove.`;
}

// ---------------------------------------------------------------- the rules, in order

async function read_imessages(text: string): Promise<string> {
  const from = /from\s+(\w+)/i.exec(text)?.[1];
  const lines = message_lines(await native.imessage_read(from, 10), 'You', true);
  return lines.length === 0 ? 'No recent messages found.' : lines.join('\n');
}

async function send_imessage(text: string, signal?: AbortSignal): Promise<string> {
  const phone = PHONE_PATTERN.exec(text)?.[1];
  const message = MESSAGE_TEXT.exec(text)?.[1]?.trim() || undefined;
  if (phone && message) {
    try {
      await send_imessage_guarded(phone, message, signal);
      return `Message sent to ${phone}: "${message}"`;
    } catch (error) {
      return `Failed to send: ${without_full_stop(failure_text(error))}. The phone number was ${phone} and the message was "${message}".`;
    }
  }
  const name = RECIPIENT_NAME.exec(text)?.[1];
  set_pending_send({ tool: 'send_imessage', phone, name, timestamp: Date.now() });
  if (phone) return `NEEDS_MODEL_HELP: I found the phone number ${phone}${name ? ` (${name})` : ''} but no message content. Ask the user what they want to say.`;
  if (message) return `NEEDS_MODEL_HELP: I know the message ("${message}") but need a phone number. Ask the user for ${name ? `${name}'s` : "the recipient's"} phone number.`;
  return `NEEDS_MODEL_HELP: I need the recipient's phone number and the message to send.${name ? ` The user mentioned "${name}".` : ''} Ask them for both.`;
}

async function system_health(): Promise<string> {
  const [battery, wifi, disk] = await Promise.allSettled([native.system_battery(), native.wifi_status(), native.disk_space()]);
  const parts: string[] = [];
  if (battery.status === 'fulfilled') {
    try {
      parts.push(`Battery: ${battery_report(battery.value)}`);
    } catch {
      // an answer that cannot be read drops its part
    }
  }
  if (wifi.status === 'fulfilled') parts.push(`Wi-Fi: ${text_of((wifi.value as { network?: unknown } | null)?.network)}`);
  if (disk.status === 'fulfilled') parts.push(`Disk: ${text_of(disk.value)}`);
  return parts.join('\n\n');
}

async function spotify_search(text: string): Promise<string> {
  const query = text.replace(/\b(play|put on|listen to|on spotify|please|some)\b/gi, '').trim();
  return text_of(await native.spotify_play_search(query.length > 2 ? query : 'chill lo-fi beats'));
}

async function timer(text: string): Promise<string> {
  const duration = /(\d+)\s*(min|minute|sec|second|hour)/i.exec(text);
  let seconds = 300;
  if (duration) {
    const count = Number.parseInt(duration[1]!, 10);
    const unit = duration[2]!.toLowerCase();
    seconds = unit.startsWith('hour') ? count * 3600 : unit.startsWith('min') ? count * 60 : count;
  }
  const label = /(?:for|called|named)\s+"?([^"]+)"?/i.exec(text)?.[1] ?? 'Timer done!';
  return text_of(await native.set_timer(seconds, label));
}

async function spotlight(text: string): Promise<string> {
  const query = text.replace(/\b(find|search|locate|where|is|are|the|my|file|document|folder|named|called)\b/gi, '').trim() || 'recent';
  return text_of(await native.spotlight_search(query));
}

async function morning_briefing(): Promise<string> {
  const [calendar, weather, messages, reminders] = await Promise.allSettled([
    native.calendar_today(),
    native.weather(),
    native.imessage_read(undefined, 5),
    native.reminders_today(),
  ]);
  const parts: string[] = [];
  if (calendar.status === 'fulfilled') parts.push(`📅 Calendar:\n${text_of(calendar.value)}`);
  if (weather.status === 'fulfilled') parts.push(`🌤 Weather: ${text_of(weather.value)}`);
  if (messages.status === 'fulfilled' && Array.isArray(messages.value) && messages.value.length > 0) {
    parts.push(`💬 Recent messages:\n${message_lines(messages.value, 'You', false).join('\n')}`);
  }
  if (reminders.status === 'fulfilled') parts.push(`✅ Reminders:\n${text_of(reminders.value)}`);
  return parts.length > 0 ? parts.join('\n\n') : 'All clear — nothing urgent.';
}

async function read_aloud(): Promise<string> {
  const clip = text_of(await native.clipboard_read());
  if (!clip) return 'Clipboard is empty — nothing to read.';
  await native.speak(clip.slice(0, 500));
  return `Reading aloud: "${clip.slice(0, 100)}..."`;
}

async function whatsapp_send(text: string, signal?: AbortSignal): Promise<string> {
  const to = PHONE_PATTERN.exec(text)?.[1];
  const message = WHATSAPP_TEXT.exec(text)?.[1]?.trim();
  if (!to || !message) return "NEEDS_MODEL_HELP: I need the recipient's phone number and the message to send via WhatsApp.";
  return run_guarded('send_whatsapp', { to, message }, async () => text_of(await native.whatsapp_send(to, message)), signal);
}

async function import_contacts(): Promise<string> {
  try {
    const script = [
      'tell application "Contacts"',
      '\tset out to ""',
      '\trepeat with p in every person',
      '\t\tif (count of phones of p) > 0 then set out to out & (name of p) & " | " & (value of first phone of p) & linefeed',
      '\tend repeat',
      '\treturn out',
      'end tell',
    ].join('\n');
    const found = text_of(await native.script_applescript(script));
    if (found.length < 5) return 'No contacts found in Contacts.app.';
    const lines = found.split('\n').filter((line) => line.trim() !== '').slice(0, 50);
    return `Found ${lines.length} contacts with phone numbers:\n${lines.join('\n')}\n\nTell me which ones to add to the whitelist, or say "add all" to whitelist everyone.`;
  } catch {
    return 'Could not access Contacts.app. Grant Kivo access in System Settings → Privacy → Contacts.';
  }
}

function rule(tool: string, description: string, patterns: RegExp[], execute: IntentRule['execute']): IntentRule {
  return { tool, description, patterns, execute };
}

export const INTENT_RULES: readonly IntentRule[] = [
  rule(
    'read_imessages',
    'Reading your iMessages...',
    [/\b(read|check|show|get|see)\b.*(imessage|imessages|message|messages|texts?|sms)\b/i, /\b(unread|latest|recent|new)\b.*(message|messages|texts?)\b/i, /\bmy\s+(messages?|texts?|imessages?)\b/i],
    read_imessages,
  ),
  rule(
    'send_imessage',
    'Preparing to send a message...',
    [/\b(send|text|message)\b.*\b(to|for)\b/i, /\b(say|tell)\s+(hi|hello|hey|thanks|goodbye)\s+(to)\b/i, /\b(say|tell)\s+\w+\s+(to|that)\b/i, /\bsay\s+hi\s+to\b/i],
    send_imessage,
  ),
  rule('weather', 'Checking the weather...', [/\b(weather|temperature|forecast|how.*(hot|cold|warm))\b/i, /\bwhat.*weather\b/i], async (text) => {
    const location = /(?:weather|forecast|temperature)\s+(?:in|for|at)\s+(.+?)(?:\?|$)/i.exec(text)?.[1]?.trim();
    return text_of(await native.weather(location || undefined));
  }),
  rule(
    'system_health',
    'Checking system status...',
    [/\b(battery|charge|power)\b/i, /\b(system|mac|computer)\s*(health|status|check|info)\b/i, /how.*\b(mac|computer|system)\b.*doing/i],
    system_health,
  ),
  rule(
    'calendar_today',
    'Checking your calendar...',
    [
      /\b(calendar|schedule|events?|meetings?|agenda)\b.*\b(today|tomorrow|this week)\b/i,
      /\bwhat.*(on|in)\s*(my)?\s*(calendar|schedule)\b/i,
      /\b(my|today'?s?)\s*(calendar|schedule|events?|meetings?|agenda)\b/i,
    ],
    async () => text_of(await native.calendar_today()),
  ),
  rule(
    'spotify_search',
    'Searching Spotify...',
    [/\b(play|put on|listen|queue)\b.*\b(music|song|spotify|track|album|playlist)\b/i, /\b(play|put on)\s+(?:some\s+)?(.+?)(?:\s+on\s+spotify)?$/i],
    spotify_search,
  ),
  rule(
    'spotify_now_playing',
    'Checking Spotify...',
    [/\b(what'?s?|which)\b.*(playing|listening|on spotify|current.*(song|track))\b/i, /\bnow\s*playing\b/i],
    async () => `Now playing: ${text_of((await native.spotify_now_playing() as { track?: unknown } | null)?.track)}`,
  ),
  rule('spotify_next', 'Skipping track...', [/\b(skip|next)\s*(song|track)?\b/i], async () => text_of(await native.spotify_control('next'))),
  rule('spotify_pause', 'Pausing music...', [/\b(pause|stop)\s*(music|song|track|spotify|playback)?\b/i], async () => text_of(await native.spotify_control('pause'))),
  rule('spotify_resume', 'Resuming music...', [/\b(resume|unpause|continue)\s*(music|song|track|spotify|playback)?\b/i], async () =>
    text_of(await native.spotify_control('play')),
  ),
  rule('set_volume', 'Setting volume...', [/\b(set|change)\s*(the)?\s*volume\s*(to)?\s*(\d+)/i, /\bvolume\s*(\d+)\b/i], async (text, signal) => {
    const level = /\d+/.exec(text)?.[0];
    if (level === undefined) return "Couldn't parse volume level.";
    return set_volume_guarded(Number.parseInt(level, 10), signal);
  }),
  rule('get_volume', 'Checking volume...', [/\b(what'?s?|current|check)\s*(the)?\s*volume\b/i], async () => `Current volume: ${text_of(await native.system_volume_get())}%`),
  rule('mute', 'Muting...', [/\b(mute|silence|quiet)\b/i], (_text, signal) => set_volume_guarded(0, signal)),
  rule(
    'caffeinate',
    'Keeping your Mac awake...',
    [/\b(keep|prevent|stop|don'?t).*(awake|sleep|sleeping|turning off|screen off)\b/i, /\bcaffeinate\b/i, /\bstay\s*awake\b/i],
    async (_text, signal) => {
      const pid = await run_guarded('caffeinate', { action: 'start', reason: 'User requested' }, async () => text_of(await native.caffeinate_start('User requested')), signal);
      return `Mac will stay awake (caffeinate pid: ${pid}). To stop, say "let my Mac sleep".`;
    },
  ),
  // Keep-awake on this platform is a power setting, so letting the machine sleep is the native
  // stop (its pid is ignored; the start reports 0), and a failure is reported as one.
  rule('caffeinate_stop', 'Allowing Mac to sleep...', [/\b(let|allow).*(sleep|sleeping)\b/i, /\bstop\s*caffeinate\b/i], async (_text, signal) => {
    await run_guarded('caffeinate', { action: 'stop', pid: '0' }, async () => text_of(await native.caffeinate_stop(0)), signal);
    return 'Caffeinate stopped. Your Mac can sleep again.';
  }),
  rule('dark_mode', 'Toggling dark mode...', [/\b(dark|light)\s*mode\b/i, /\btoggle\s*(dark|light)\b/i], (_text, signal) =>
    run_guarded('toggle_dark_mode', {}, async () => text_of(await native.system_dark_mode_toggle()), signal),
  ),
  rule(
    'timer',
    'Setting timer...',
    [/\b(set|start)\s*(a)?\s*timer\b/i, /\btimer\s*(for)?\s*(\d+)\s*(min|minute|sec|second|hour)/i, /\b(\d+)\s*(min|minute|sec|second|hour)\s*timer\b/i],
    timer,
  ),
  rule('list_notes', 'Getting your notes...', [/\b(show|list|read|get)\s*(my)?\s*(notes?|apple\s*notes?)\b/i], async () => text_of(await native.notes_list(10))),
  rule('reminders', 'Checking your reminders...', [/\b(show|list|get|check)\s*(my)?\s*(reminders?|todos?|tasks?)\b/i, /\b(today'?s?|my)\s*(reminders?|todos?|tasks?)\b/i], async () =>
    text_of(await native.reminders_today()),
  ),
  rule('clipboard', 'Reading clipboard...', [/\b(what'?s?|show|read)\s*(in|on)?\s*(my)?\s*(clipboard|copied)\b/i, /\b(clipboard|copied)\s*(content|text)\b/i], async () => {
    const clip = text_of(await native.clipboard_read());
    return clip ? `Clipboard content:\n${clip.slice(0, 2000)}` : 'Clipboard is empty.';
  }),
  rule(
    'screenshot',
    'Looking at your screen...',
    [/\b(look|see|show|what'?s?)\s*(at)?\s*(my)?\s*(screen|display|desktop)\b/i, /\bscreenshot\b/i, /\bwhat\s+am\s+i\s+(doing|looking\s+at|working\s+on)\b/i],
    async () => `Screenshot saved to: ${text_of(await native.screenshot())}`,
  ),
  rule(
    'running_apps',
    'Checking running apps...',
    [/\b(what|which)\s*(apps?|programs?|applications?)\s*(are)?\s*(running|open)\b/i, /\b(running|open)\s*(apps?|programs?|applications?)\b/i],
    async () => {
      const apps = await native.list_running_apps();
      return `Running apps: ${(Array.isArray(apps) ? apps : []).map(String).join(', ')}`;
    },
  ),
  rule('spotlight', 'Searching for files...', [/\b(find|search|locate|where)\s*(is|are)?\s*(the|my)?\s*(file|document|folder)/i], spotlight),
  rule('dnd', 'Toggling Do Not Disturb...', [/\b(do\s*not\s*disturb|dnd|focus\s*mode)\b/i, /\b(mute|silence)\s*(notifications?|alerts?)\b/i], (_text, signal) =>
    run_guarded('toggle_dnd', {}, async () => text_of(await native.system_dnd_toggle()), signal),
  ),
  rule('morning_briefing', 'Getting your briefing...', [/\b(morning|daily)\s*(briefing|summary|update|report)\b/i, /\bbrief\s*me\b/i], morning_briefing),
  rule('speak', 'Reading aloud...', [/\b(read|say|speak)\s*(this|that|it)?\s*(aloud|out\s*loud)\b/i, /\bread\s*(my)?\s*(clipboard|text)\s*(aloud|out)\b/i], read_aloud),
  rule('wifi', 'Checking Wi-Fi...', [/\b(wi-?fi|wifi|network|internet)\s*(status|name|connected)?\b/i], async () =>
    `Wi-Fi network: ${text_of((await native.wifi_status() as { network?: unknown } | null)?.network)}`,
  ),
  rule('disk', 'Checking disk space...', [/\b(disk|storage|space|how much)\s*(space|left|free|remaining|usage)?\b/i], async () => text_of(await native.disk_space())),
  rule(
    'whatsapp_send',
    'Sending WhatsApp message...',
    [/\b(whatsapp|whats\s*app)\b.*\b(send|text|message|write)\b/i, /\b(send|text|message)\b.*\b(whatsapp|whats\s*app)\b/i, /\b(whatsapp|whats\s*app)\b.*\b(to)\b/i],
    whatsapp_send,
  ),
  rule('whatsapp_read', 'Reading WhatsApp messages...', [/\b(read|check|show)\b.*\b(whatsapp|whats\s*app)\b/i, /\b(whatsapp|whats\s*app)\b.*\b(messages?|chat)\b/i], async () =>
    text_of(await native.whatsapp_read()),
  ),
  rule(
    'whitelist_add',
    'Updating whitelist...',
    [
      /\b(add|whitelist|allow)\b.*\b(whitelist|auto.?reply|messaging)\b/i,
      /\badd\s+.+\s+to\s+(the\s+)?whitelist\b/i,
      /\bwhitelist\s+.+/i,
      /\badd\s+(my\s+)?(\w+\s+)*\d{7,}/i,
      /\badd\s+(my\s+)?(friend|contact|buddy|colleague|mom|dad|wife|husband|partner|boss)/i,
    ],
    whitelist_add,
  ),
  rule('whitelist_remove', 'Updating whitelist...', [/\b(remove|delete)\b.*\b(from\s+)?(whitelist|auto.?reply)\b/i], whitelist_remove),
  rule('whitelist_show', 'Checking whitelist...', [/\b(show|list|who.?s)\s*(on|in)\s*(the\s+)?whitelist\b/i, /\bwhitelist\s*(list|status)\b/i], async () => {
    const list = await whitelist();
    if (list.length === 0) return 'Whitelist is empty — Kivo will reply to ALL incoming messages when auto-reply is on.';
    return `Whitelist (${list.length} contacts):\n${list.map((entry) => `• ${entry}`).join('\n')}`;
  }),
  rule(
    'dating_coach',
    'Getting dating tips...',
    [
      /\b(dating|match|matches)\b.*\b(help|tips?|advice|coach|suggest)\b/i,
      /\b(help|tips?|advice)\b.*\b(dating|match|matches|reply|respond)\b/i,
      /\bwhat\s+should\s+i\s+say\s+to\b/i,
      /\bhelp\s+me\s+(reply|respond|talk|chat)\s+(to|with)\b/i,
      /\b(dating|match)\s*(coach|tips?|advice|help)\b/i,
    ],
    dating_coach,
  ),
  rule(
    'dating_status',
    'Checking dating matches...',
    [/\b(my|show|check|see)\s*(dating)?\s*(match|matches)\b/i, /\bwho\s+(matched|likes|liked)\s+(me|with me)\b/i, /\b(dating|match)\s*(status|update|overview)\b/i],
    dating_status,
  ),
  rule(
    'autoreply_on',
    'Enabling auto-reply...',
    [/\b(enable|turn on|start|activate)\s*(auto.?repl|messaging|imessage\s*bot)\b/i, /\b(answer|reply to)\s*(my\s+)?(messages?|texts?|imessages?)\s*(for me|automatically)?\b/i, /\bgod\s*mode\b/i],
    async () => {
      await native.imessage_monitor_start();
      write_text(STORAGE_KEYS.imessage_enabled, 'true');
      return "Auto-reply enabled. I'll reply to whitelisted contacts automatically. You can manage contacts in Settings → Messages.";
    },
  ),
  rule('autoreply_off', 'Disabling auto-reply...', [/\b(disable|turn off|stop|deactivate)\s*(auto.?repl|messaging|imessage\s*bot)\b/i, /\bstop\s*(answering|replying)\b/i], async () => {
    await native.imessage_monitor_stop();
    write_text(STORAGE_KEYS.imessage_enabled, 'false');
    return "Auto-reply disabled. I'll stop replying to messages.";
  }),
  rule('import_contacts', 'Importing contacts...', [/\b(import|sync|load)\s*(my\s+)?(contacts?|address\s*book|phone\s*book)\b/i], import_contacts),
];
