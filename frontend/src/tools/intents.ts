// Intent fast path: before a turn calls any model, the user's message is tested against the
// intent rules; a matching rule runs at once and its result reaches the model as a note after
// the message. A send that lacked a number or a text can be finished by the next message.
import { is_desktop_app } from '../platform/bridge';
import { INTENT_RULES, PHONE_PATTERN, pending_send, send_imessage_guarded, set_pending_send } from './intent_rules';
import { PolicyDenied, without_full_stop } from './tool_executor';

export interface DetectedIntent {
  tool: string;
  description: string;
  run: (signal?: AbortSignal) => Promise<string>; // the turn's signal withdraws an approval it asks
}

const PENDING_MS = 300000;
const CONFIRM = /\b(send|yes|go|do it|confirm|ok|try|again|resend)\b/;
const FILLER = /\b(send|yes|go|do it|confirm|ok|just|say|tell|her|him|them|that|please)\b/gi;

// The next message of an unfinished send: a number, a text, or a confirmation.
function follow_up(text: string, lower: string): DetectedIntent | null {
  const waiting = pending_send();
  if (!waiting) return null;
  const number = PHONE_PATTERN.exec(text)?.[1];
  const phone = number ?? waiting.phone;
  if (!phone || !(CONFIRM.test(lower) || !number)) return null;
  let message = text.replace(FILLER, '');
  if (number) message = message.replace(number, '');
  message = message.replace(/\s+/g, ' ').trim();
  if (message.length <= 1) return null;
  set_pending_send(null);
  console.log(`[Kivo Intent] Follow-up send: to=${phone}, msg="${message}"`);
  return {
    tool: 'send_imessage_followup',
    description: `Sending message to ${phone}...`,
    run: async (signal) => {
      try {
        await send_imessage_guarded(phone, message, signal);
        return `Message sent to ${phone}: "${message}"`;
      } catch (error) {
        return `Failed to send: ${failure_message(error)}`;
      }
    },
  };
}

export function detect_intent(text: string): DetectedIntent | null {
  if (!is_desktop_app()) return null;
  const lower = text.toLowerCase();
  const waiting = pending_send();
  if (waiting && Date.now() - waiting.timestamp > PENDING_MS) set_pending_send(null);
  const followed = follow_up(text, lower);
  if (followed) return followed;

  for (const rule of INTENT_RULES) {
    if (!rule.patterns.some((pattern) => pattern.test(lower))) continue;
    console.log(`[Kivo Intent] Matched "${rule.tool}" for: "${text.slice(0, 50)}"`);
    return {
      tool: rule.tool,
      description: rule.description,
      run: async (signal) => {
        console.log(`[Kivo Intent] Executing: ${rule.tool}`);
        try {
          const result = await rule.execute(text, signal);
          console.log(`[Kivo Intent] Result (${result.length} chars): ${result.slice(0, 100)}`);
          return result;
        } catch (error) {
          console.log('[Kivo Intent] Error:', error);
          throw error;
        }
      },
    };
  }
  console.log(`[Kivo Intent] No match for: "${text.slice(0, 50)}"`);
  return null;
}

function failure_message(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.message) return error.message;
  return 'unknown error';
}

// ---------------------------------------------------------------- inside the chat turn

type PermissionOpener = (reason: string) => void;
let open_permissions: PermissionOpener = () => {};

// The frame registers how the permission dialog opens.
export function set_permission_opener(opener: PermissionOpener | null): void {
  open_permissions = opener ?? (() => {});
}

const PERMISSION_RESULT = ['Full Disk Access', 'Permission denied', 'Operation not permitted', 'Grant Kivo'];
const PERMISSION_FAILURE = ['not permitted', 'permission', 'access', 'denied'];

function session_get(key: string): string | null {
  try {
    return window.sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function session_set(key: string, value: string): void {
  try {
    window.sessionStorage.setItem(key, value);
  } catch {
    // the cache only saves a repeat run
  }
}

function note_for(tool: string, result: string): string {
  if (PERMISSION_RESULT.some((marker) => result.includes(marker))) {
    open_permissions(`"${tool}" failed — a macOS permission is missing.`);
    return `\n\n[Tool "${tool}" failed because a macOS permission is missing. I've opened the permissions panel for the user. Tell them: "I've opened the permissions setup — please grant the required permissions and try again." Keep it brief.]`;
  }
  if (result.includes('NEEDS_MODEL_HELP')) return `\n\n[${result.replace('NEEDS_MODEL_HELP: ', '')}]`;
  return `\n\n[Tool "${tool}" executed successfully. Results below]\n${result}\n[End of tool results. Present these results naturally to the user. You DID just access their system — do not claim otherwise.]`;
}

function note_for_failure(tool: string, error: unknown): string {
  const text = failure_message(error);
  // A refusal by the user's own tool policy is no missing system permission.
  if (!(error instanceof PolicyDenied) && PERMISSION_FAILURE.some((marker) => text.includes(marker))) {
    open_permissions(`"${tool}" failed: ${text.slice(0, 100)}`);
    return '\n\n[Permission error. I\'ve opened the permissions panel. Tell the user: "I need a macOS permission to do this — I\'ve opened the setup panel so you can grant it." Keep it brief.]';
  }
  return `\n\n[Tool "${tool}" failed: ${without_full_stop(text)}. Explain the error briefly and suggest alternatives.]`;
}

// Whether a text is the description an intent shows while it runs.
export function is_intent_status(text: string): boolean {
  return INTENT_RULES.some((rule) => rule.description === text) || /^Sending message to \S+\.\.\.$/.test(text);
}

export interface IntentOutcome {
  text: string; // what the model gets as the user's message
  ran: boolean;
}

// Runs the fast path for one user message. `show` puts a status text into the assistant message
// while the action runs; `signal` is the turn's.
export async function run_intent(text: string, message_id: string, show: (status: string) => void, signal?: AbortSignal): Promise<IntentOutcome> {
  const key = `intent_${message_id}`;
  if (session_get(key) !== null) {
    console.log('[Kivo] Intent detection:', '(cached)', text.slice(0, 50));
    return { text: text + (session_get(`${key}_result`) ?? ''), ran: true };
  }
  const intent = detect_intent(text);
  console.log('[Kivo] Intent detection:', intent ? intent.tool : 'none', text.slice(0, 50));
  if (!intent) return { text, ran: false };

  session_set(key, '1');
  show(`_${intent.description}_`);
  let note: string;
  try {
    note = note_for(intent.tool, await intent.run(signal));
  } catch (error) {
    note = note_for_failure(intent.tool, error);
  }
  if (note) session_set(`${key}_result`, note);
  return { text: text + note, ran: true };
}
