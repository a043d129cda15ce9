// One page function per desktop command. Each sends exactly the argument keys the native
// command reads, in parameter order; a parameter the caller leaves out is sent as null. The
// page calls native commands only through these.
import { call_device_command, desktop_invoke, type CommandArgs } from './bridge';

// What the page sends for an argument: a text, a number, a list, a flag, a record; "?" when the
// caller may leave it out (then null is sent).
export type ArgKind = 'text' | 'text?' | 'number' | 'number?' | 'list' | 'list?' | 'flag' | 'flag?' | 'record';

// Every wrapper's command with the argument keys and kinds it sends, in parameter order; the
// browser tests hold this against the native command table.
export const WRAPPED_COMMANDS: Array<{ name: string; args: Record<string, ArgKind> }> = [];

// `null` arguments: the command reads none and the call carries no argument object at all.
function command<P extends unknown[], R = unknown>(name: string, args: Record<string, ArgKind> | null, desktop_only = false) {
  WRAPPED_COMMANDS.push({ name, args: args ?? {} });
  const keys = args ? Object.keys(args) : null;
  return (...params: P): Promise<R> => {
    let sent: CommandArgs | undefined;
    if (keys) {
      sent = {};
      keys.forEach((key, i) => {
        sent![key] = params[i] ?? null;
      });
    }
    return desktop_only ? desktop_invoke<R>(name, sent) : call_device_command<R>(name, sent);
  };
}

// A command only the desktop showing the page may run (never a paired device); its callers keep
// their own fallback outside the desktop.
function desktop_command<P extends unknown[], R = unknown>(name: string, args: Record<string, ArgKind> | null) {
  return command<P, R>(name, args, true);
}

export const script_applescript = command<[code: string]>('script_applescript', { code: 'text' });
export const imessage_send = command<[to: string, message: string]>('imessage_send', { to: 'text', message: 'text' });
export const imessage_read = command<[from?: string, limit?: number]>('imessage_read', { from: 'text?', limit: 'number?' });
export const caffeinate_start = command<[reason?: string], number>('caffeinate_start', { reason: 'text?' });
export const caffeinate_stop = command<[pid: number], string>('caffeinate_stop', { pid: 'number' });
export const system_battery = command<[]>('system_battery', {});
export const system_volume_get = command<[], number>('system_volume_get', {});
export const system_volume_set = command<[level: number], string>('system_volume_set', { level: 'number' });
export const system_dnd_toggle = command<[], string>('system_dnd_toggle', {});
export const system_dark_mode_toggle = command<[], string>('system_dark_mode_toggle', {});
export const clipboard_read = command<[], string>('clipboard_read', {});
export const clipboard_write = command<[text: string], string>('clipboard_write', { text: 'text' });
export const notify = command<[title: string, body: string], string>('notify', { title: 'text', body: 'text' });
export const open_url = command<[url: string], string>('open_url', { url: 'text' });
export const open_app = command<[name: string], string>('open_app', { name: 'text' });
export const list_running_apps = command<[], string[]>('list_running_apps', {});
export const calendar_today = command<[], string>('calendar_today', {});
export const calendar_create_event = command<[title: string, startDate: string, endDate: string, calendarName?: string]>('calendar_create_event', { title: 'text', startDate: 'text', endDate: 'text', calendarName: 'text?' });
export const notes_list = command<[limit?: number], string>('notes_list', { limit: 'number?' });
export const notes_create = command<[title: string, body: string]>('notes_create', { title: 'text', body: 'text' });
// The whole screen: the page never asks for a region.
export const screenshot = command<[], string>('screenshot', { region: 'text?' });
export const spotlight_search = command<[query: string, folder?: string], string>('spotlight_search', { query: 'text', folder: 'text?' });
export const wifi_status = command<[]>('wifi_status', {});
export const finder_reveal = command<[path: string], string>('finder_reveal', { path: 'text' });
export const finder_trash = command<[path: string], string>('finder_trash', { path: 'text' });
export const tool_run_command = command<[command: string], string>('tool_run_command', { command: 'text' });
export const tool_read_file = command<[path: string], string>('tool_read_file', { path: 'text' });
export const tool_write_file = command<[path: string, content: string], string>('tool_write_file', { path: 'text', content: 'text' });
export const tool_list_files = command<[directory?: string], string>('tool_list_files', { directory: 'text?' });
export const tool_search_code = command<[query: string, filePattern?: string], string>('tool_search_code', { query: 'text', filePattern: 'text?' });
export const whatsapp_send = command<[to: string, message: string]>('whatsapp_send', { to: 'text', message: 'text' });
export const whatsapp_read = command<[]>('whatsapp_read', {});
export const spotify_now_playing = command<[]>('spotify_now_playing', {});
export const spotify_control = command<[action: string]>('spotify_control', { action: 'text' });
export const spotify_play_search = command<[query: string], string>('spotify_play_search', { query: 'text' });
export const speak = command<[text: string, voice?: string], string>('speak', { text: 'text', voice: 'text?' });
export const window_manage = command<[action: string], string>('window_manage', { action: 'text' });
export const set_timer = command<[seconds: number, label?: string], string>('set_timer', { seconds: 'number', label: 'text?' });
export const reminders_today = command<[], string>('reminders_today', {});
export const reminders_create = command<[title: string, notes?: string]>('reminders_create', { title: 'text', notes: 'text?' });
export const kill_app = command<[name: string], string>('kill_app', { name: 'text' });
export const top_processes = command<[count?: number], string>('top_processes', { count: 'number?' });
export const disk_space = command<[], string>('disk_space', {});
export const image_resize = command<[path: string, width: number, height: number], string>('image_resize', { path: 'text', width: 'number', height: 'number' });
export const image_convert = command<[path: string, format: string], string>('image_convert', { path: 'text', format: 'text' });
export const weather = command<[location?: string], string>('weather', { location: 'text?' });
export const word_count = command<[text?: string]>('word_count', { text: 'text?' });
export const tool_git_status = command<[path?: string], string>('tool_git_status', { path: 'text?' });

// Computer control. The desktop program has no such commands, so these calls are rejected as
// not found and the rejection reaches the tool that asked.
export const screen_capture = command<[scale_width?: number]>('screen_capture', { scale_width: 'number?' });
export const screen_size = command<[]>('screen_size', {});
export const mouse_move = command<[x: number, y: number]>('mouse_move', { x: 'number', y: 'number' });
export const mouse_click = command<[x: number, y: number, button?: string]>('mouse_click', { x: 'number', y: 'number', button: 'text?' });
export const mouse_drag = command<[x1: number, y1: number, x2: number, y2: number]>('mouse_drag', { x1: 'number', y1: 'number', x2: 'number', y2: 'number' });
export const key_type = command<[text: string]>('key_type', { text: 'text' });
export const key_press = command<[combo: string]>('key_press', { combo: 'text' });
export const scroll = command<[x: number, y: number, direction: string, amount?: number]>('scroll', { x: 'number', y: 'number', direction: 'text', amount: 'number?' });
export const batch_actions = command<[actions: unknown[]]>('batch_actions', { actions: 'list' });
export const find_element = command<[app: string, description: string]>('find_element', { app: 'text', description: 'text' });
export const frontmost_app = command<[], string>('frontmost_app', {});

// The screen observer and the idle time come from a native observer that the desktop program
// does not have: these calls are rejected as not found, and the page goes on without them.
export const idle_seconds = command<[]>('idle_seconds', {});
export const observer_start = command<[]>('observer_start', {});
export const observer_stop = command<[]>('observer_stop', {});
export const observer_status = command<[]>('observer_status', {});
export const observer_configure = command<[interval?: number, enabled?: boolean]>('observer_configure', { interval: 'number?', enabled: 'flag?' });
export const observer_recent = command<[limit?: number]>('observer_recent', { limit: 'number?' });
export const observer_store = command<[app: string, url: string | null, summary: string, resolution: string, tags?: string[]]>('observer_store', {
  app: 'text',
  url: 'text?',
  summary: 'text',
  resolution: 'text',
  tags: 'list?',
});

// The conversation store and the protected store of this machine.
export const conversations_list = desktop_command<[], unknown>('conversations_list', {});
export const conversations_get = desktop_command<[id: string], Record<string, unknown> | null>('conversations_get', { id: 'text' });
export const conversations_save = desktop_command<[id: string, title: string, messages: string, createdAt: string]>('conversations_save', {
  id: 'text',
  title: 'text',
  messages: 'text',
  createdAt: 'text',
});
export const conversations_delete = desktop_command<[id: string]>('conversations_delete', { id: 'text' });
export const secret_get = desktop_command<[key: string], unknown>('secret_get', { key: 'text' });
// A null value removes the entry.
export const secret_set = desktop_command<[key: string, value: string | null]>('secret_set', { key: 'text', value: 'text?' });

// The desktop program has none of these: the calls are rejected as not found and each caller goes
// on without them.
export const get_active_url = command<[]>('get_active_url', {});
export const list_all_windows = command<[]>('list_all_windows', {});
export const imessage_monitor_start = command<[]>('imessage_monitor_start', {});
export const imessage_monitor_stop = command<[]>('imessage_monitor_stop', {});
export const imessage_reply_mode_set = command<[mode: string]>('imessage_reply_mode_set', { mode: 'text' });
export const imessage_whitelist_get = command<[]>('imessage_whitelist_get', {});
export const imessage_whitelist_set = command<[contacts: string[]]>('imessage_whitelist_set', { contacts: 'list' });

// The application, the stores, the training data, the orchestration and the scheduler of this
// machine: only the desktop showing the page runs these.
export const get_system_info = desktop_command<[], unknown>('get_system_info', null);
export const check_ollama_warning = desktop_command<[], unknown>('check_ollama_warning', null);
export const flag_ollama_crash = desktop_command<[errorHint: string]>('flag_ollama_crash', { errorHint: 'text' });
export const downgrade_ollama = desktop_command<[]>('downgrade_ollama', null);
export const toggle_devtools = desktop_command<[]>('toggle_devtools', null);
export const read_gateway_token = desktop_command<[]>('read_gateway_token', null);
export const restart_gateway = desktop_command<[]>('restart_gateway', null);
// The model-server checks ask this machine's script runner, never a paired device's.
export const desktop_script_applescript = desktop_command<[code: string]>('script_applescript', { code: 'text' });
export const orchestrate = desktop_command<[request: string]>('orchestrate', { request: 'text' });
export const append_daily_memory = desktop_command<[entry: string]>('append_daily_memory', { entry: 'text' });
// No category: every category.
export const memory_read = desktop_command<[category?: string]>('memory_read', { category: 'text?' });
export const memory_get_stats = desktop_command<[]>('memory_get_stats', null);
export const memory_get_accuracy = desktop_command<[]>('memory_get_accuracy', null);
export const memory_get_learnings = desktop_command<[limit?: number]>('memory_get_learnings', { limit: 'number?' });
export const memory_get_timeline = desktop_command<[days?: number]>('memory_get_timeline', { days: 'number?' });
export const training_log_interaction = desktop_command<[userMessage: string, assistantResponse: string, modelSource: string]>('training_log_interaction', {
  userMessage: 'text',
  assistantResponse: 'text',
  modelSource: 'text',
});
export const training_check = desktop_command<[]>('training_check', null);
export const training_status = desktop_command<[]>('training_status', null);
export const training_start = desktop_command<[]>('training_start', null);
export const autonomous_queue_task = desktop_command<[goal: string, maxSteps?: number, budgetMs?: number | null, sessionId?: string | null, context?: string | null, priority?: number]>(
  'autonomous_queue_task',
  { goal: 'text', maxSteps: 'number?', budgetMs: 'number?', sessionId: 'text?', context: 'text?', priority: 'number?' },
);
export const autonomous_get_queue = desktop_command<[]>('autonomous_get_queue', null);
export const autonomous_resume_task = desktop_command<[taskId: string]>('autonomous_resume_task', { taskId: 'text' });
export const autonomous_checkpoint = desktop_command<[taskId: string, step: number, messages: string, toolSummary?: string]>('autonomous_checkpoint', {
  taskId: 'text',
  step: 'number',
  messages: 'text',
  toolSummary: 'text?',
});
export const autonomous_mark_done = desktop_command<[taskId: string, result: string]>('autonomous_mark_done', { taskId: 'text', result: 'text' });
export const autonomous_mark_failed = desktop_command<[taskId: string, reason: string]>('autonomous_mark_failed', { taskId: 'text', reason: 'text' });
export const background_list_tasks = desktop_command<[]>('background_list_tasks', {});
export const background_add_task = desktop_command<[task: Record<string, unknown>]>('background_add_task', { task: 'record' });
export const background_remove_task = desktop_command<[id: string]>('background_remove_task', { id: 'text' });
export const background_toggle_task = desktop_command<[id: string, enabled: boolean]>('background_toggle_task', { id: 'text', enabled: 'flag' });
export const background_get_briefing = desktop_command<[]>('background_get_briefing', {});
export const background_peek_briefing = desktop_command<[]>('background_peek_briefing', {});
export const background_run_task = desktop_command<[id: string]>('background_run_task', { id: 'text' });

// Installed on whichever machine runs the command: the desktop showing the page, else the paired one.
export const install_update = command<[]>('install_update', null);

// The desktop program has none of these either: the permission checks, the message monitor's
// state and the relay are rejected as not found, and each caller goes on without them.
export const check_permissions = command<[]>('check_permissions', {});
export const open_permission_settings = command<[permission: string]>('open_permission_settings', { permission: 'text' });
export const imessage_set_active = command<[active: boolean]>('imessage_set_active', { active: 'flag' });
export const imessage_mark_contacted = command<[sender: string]>('imessage_mark_contacted', { sender: 'text' });
export const relay_status = desktop_command<[]>('relay_status', null);
export const relay_get_fingerprint = desktop_command<[]>('relay_get_fingerprint', null);
WRAPPED_COMMANDS.push({ name: 'relay_configure', args: { jwt: 'text?', enabled: 'flag', deviceId: 'text?' } });
// Without a known device the id is left out rather than sent as null.
export function relay_configure(jwt: string | null, enabled: boolean, deviceId: string | null): Promise<unknown> {
  const sent: CommandArgs = { jwt, enabled };
  if (deviceId) sent.deviceId = deviceId;
  return desktop_invoke('relay_configure', sent);
}
