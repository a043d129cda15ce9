// Tool policy and action log: each tool allowed, asked for or denied before it runs, and every
// run written to the log. Names are registry names, so run_command is governed by shell.
import { read_json, remove_key, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export type ToolPolicy = 'allow' | 'ask' | 'deny';

const POLICIES: readonly ToolPolicy[] = ['allow', 'ask', 'deny'];

// Asked for by default: tools that change or remove things, send something to another person,
// or drive the keyboard and mouse. A reply steered by a file or a web page the model read must
// not do any of that unasked.
export const DANGEROUS_TOOLS: readonly string[] = [
  'shell',
  'write_file',
  'send_imessage',
  'kill_app',
  'trash',
  'applescript',
  'toggle_dnd',
  'toggle_dark_mode',
  'mail_send',
  'send_whatsapp',
  'open_url',
  'click',
  'move_mouse',
  'type_text',
  'press_key',
  'scroll_screen',
  'drag',
  'batch',
];

export const SAFE_TOOLS: readonly string[] = [
  'battery',
  'wifi',
  'read_clipboard',
  'running_apps',
  'calendar_today',
  'reminders_today',
  'list_notes',
  'spotify_now_playing',
  'get_volume',
  'spotlight',
  'list_files',
  'read_file',
  'search_files',
  'read_imessages',
  'screenshot',
  'git_status',
  'top_processes',
  'timer',
  'speak',
  'notify',
];

const is_policy = (value: unknown): value is ToolPolicy => POLICIES.includes(value as ToolPolicy);

let overrides = new Map<string, ToolPolicy>();

export function get_tool_policy(tool: string): ToolPolicy {
  const chosen = overrides.get(tool);
  if (chosen) return chosen;
  if (SAFE_TOOLS.includes(tool)) return 'allow';
  if (DANGEROUS_TOOLS.includes(tool)) return 'ask';
  return 'allow';
}

export interface PolicyEntry {
  name: string;
  permission: ToolPolicy;
  isDangerous: boolean;
}

export function list_tool_policies(): PolicyEntry[] {
  const names = [...new Set([...DANGEROUS_TOOLS, ...SAFE_TOOLS, ...overrides.keys()])].sort();
  return names.map((name) => ({ name, permission: get_tool_policy(name), isDangerous: DANGEROUS_TOOLS.includes(name) }));
}

// Choices that storage refused: they hold for the page's life, over what storage has, until a
// later write stores them with the rest.
let unstored = new Map<string, ToolPolicy>();

// True when the choice was stored; false when it holds only until the page closes.
export function set_tool_policy(tool: string, policy: ToolPolicy): boolean {
  overrides.set(tool, policy);
  const stored = write_json(STORAGE_KEYS.tool_policy, Object.fromEntries(overrides));
  if (stored) unstored.clear();
  else unstored.set(tool, policy);
  return stored;
}

export function reset_tool_policies(): void {
  overrides = new Map();
  unstored = new Map();
  remove_key(STORAGE_KEYS.tool_policy);
}

// Only the three known answers are taken from storage; anything else is as if unset.
export function load_tool_policy(): void {
  const stored = read_json(STORAGE_KEYS.tool_policy);
  overrides = new Map();
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [name, policy] of Object.entries(stored)) {
      if (is_policy(policy)) overrides.set(name, policy);
    }
  }
  for (const [name, policy] of unstored) overrides.set(name, policy);
}

// ---------------------------------------------------------------- asking the user

export interface ApprovalRequest {
  tool: string;
  args: Record<string, string>;
  // Raised when whoever asked is gone (Stop, an agent's time limit): the question is withdrawn.
  signal?: AbortSignal;
}

export type ApprovalHandler = (request: ApprovalRequest) => Promise<boolean>;

let approval_handler: ApprovalHandler | null = null;

// The approval dialog registers itself while it is mounted; without it nothing can be approved.
export function set_approval_handler(handler: ApprovalHandler | null): void {
  approval_handler = handler;
}

// What became of a call's permission: `withdrawn` when the caller's signal was raised before an
// answer came (then nothing is asked, or the question goes), whatever the user clicks afterwards.
export type PermissionAnswer = 'allowed' | 'refused' | 'withdrawn';

// Whether the call may run, asked under the caller's signal. An "allow" tool is allowed even under
// a raised signal: the caller decides whether it still runs, and the log tells the two apart.
export async function check_tool_permission(tool: string, args: Record<string, string>, signal?: AbortSignal): Promise<PermissionAnswer> {
  const policy = get_tool_policy(tool);
  if (policy === 'allow') return 'allowed';
  if (policy === 'deny') return 'refused';
  if (signal?.aborted) return 'withdrawn';
  if (!approval_handler) return 'refused';
  const asked = approval_handler(signal ? { tool, args, signal } : { tool, args });
  const answer = asked.then(
    (approved): PermissionAnswer => (approved === true ? 'allowed' : 'refused'),
    (): PermissionAnswer => 'refused',
  );
  return signal ? until_withdrawn(answer, signal) : answer;
}

// The answer, or `withdrawn` as soon as the signal is raised.
function until_withdrawn(answer: Promise<PermissionAnswer>, signal: AbortSignal): Promise<PermissionAnswer> {
  return new Promise<PermissionAnswer>((resolve) => {
    // Raised while the question was being put: the answer comes after it, whatever it is.
    if (signal.aborted) return resolve('withdrawn');
    const on_abort = () => resolve('withdrawn');
    signal.addEventListener('abort', on_abort, { once: true });
    void answer.then(resolve).finally(() => signal.removeEventListener('abort', on_abort));
  });
}

// ---------------------------------------------------------------- action log

export interface ActionLogEntry {
  tool: string;
  args: Record<string, string>;
  result: string;
  success: boolean;
  approved: boolean;
  automated: boolean;
  undoable: boolean;
  id: string;
  timestamp: number;
  undone: boolean;
}

export type ActionFields = Omit<ActionLogEntry, 'id' | 'timestamp' | 'undone'>;

const LOG_IN_MEMORY = 500;
const LOG_STORED = 100;
const LOGGED_ARGUMENT_MAX = 500;
const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';

let action_log: ActionLogEntry[] = [];

function random_suffix(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(4));
  return [...bytes].map((b) => ID_CHARS[b % ID_CHARS.length]).join('');
}

export function log_action(fields: ActionFields): ActionLogEntry {
  const now = Date.now();
  const entry: ActionLogEntry = {
    tool: fields.tool,
    args: cut_arguments(fields.args),
    result: fields.result,
    success: fields.success,
    approved: fields.approved,
    automated: fields.automated,
    undoable: fields.undoable,
    id: `act_${now}_${random_suffix()}`,
    timestamp: now,
    undone: false,
  };
  action_log.unshift(entry);
  if (action_log.length > LOG_IN_MEMORY) action_log.length = LOG_IN_MEMORY;
  store_action_log();
  return entry;
}

// A file's whole content as an argument would fill the page's storage: the log keeps the start.
function cut_arguments(args: Record<string, string>): Record<string, string> {
  const cut: Record<string, string> = {};
  for (const [name, value] of Object.entries(args)) cut[name] = typeof value === 'string' ? value.slice(0, LOGGED_ARGUMENT_MAX) : value;
  return cut;
}

// A log that no longer fits gives up its oldest entries until it does, so it never takes the
// room the user's own settings (the tool policy among them) need.
function store_action_log(): void {
  let kept = action_log.slice(0, LOG_STORED);
  while (!write_json(STORAGE_KEYS.action_log, kept)) {
    if (kept.length === 0) {
      remove_key(STORAGE_KEYS.action_log);
      return;
    }
    kept = kept.slice(0, -1);
  }
}

export function load_action_log(): void {
  const stored = read_json(STORAGE_KEYS.action_log);
  if (Array.isArray(stored)) action_log = stored as ActionLogEntry[];
}

// Newest first.
export function recent_actions(): readonly ActionLogEntry[] {
  return action_log;
}
