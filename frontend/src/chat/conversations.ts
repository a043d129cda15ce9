// Conversation store client: the native conversation store in the desktop program, the page's
// local storage elsewhere and whenever a native call fails. None of the three operations fails.
import { is_desktop_app } from '../platform/bridge';
import { conversations_delete, conversations_get, conversations_list, conversations_save } from '../platform/commands';
import { read_array, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface OrchestrationInfo {
  agentsUsed: number;
  durationMs: number;
  subtaskDescriptions: string[];
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant' | 'system';
  content: string;
  timestamp: Date;
  thinking?: boolean; // the answer is still pending
  model?: 'local' | 'cloud';
  orchestration?: OrchestrationInfo;
  [field: string]: unknown;
}

export interface Conversation {
  id: string;
  title: string;
  messages: ChatMessage[];
  createdAt: Date;
  [field: string]: unknown;
}

const CONVERSATIONS_KEY = STORAGE_KEYS.conversations;

export function new_conversation(): Conversation {
  return { id: crypto.randomUUID(), title: 'New conversation', messages: [], createdAt: new Date() };
}

// ------------------------------------------------------------------ stored forms

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function as_date(value: unknown): Date {
  return new Date(typeof value === 'string' || typeof value === 'number' ? value : Number.NaN);
}

// Stored messages as the page uses them: times become dates; an entry that is not a message
// is left out.
function messages_of(value: unknown): ChatMessage[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((m): m is Record<string, unknown> => is_object(m) && typeof m.role === 'string' && typeof m.content === 'string')
    .map((m) => ({ ...m, timestamp: as_date(m.timestamp) }) as ChatMessage);
}

function parse_messages(text: unknown): ChatMessage[] {
  if (typeof text !== 'string') return [];
  try {
    return messages_of(JSON.parse(text));
  } catch {
    return [];
  }
}

function iso(date: Date): string {
  return Number.isNaN(date.getTime()) ? new Date(0).toISOString() : date.toISOString();
}

// The stored list as it is, each entry untouched.
function stored_list(): unknown[] {
  return read_array<unknown>(CONVERSATIONS_KEY);
}

function stored_id(entry: unknown): unknown {
  return is_object(entry) ? entry.id : undefined;
}

function read_local(): Conversation[] {
  return stored_list()
    .filter((c): c is Record<string, unknown> => is_object(c) && typeof c.id === 'string')
    .map((c) => ({
      ...c,
      id: c.id as string,
      title: typeof c.title === 'string' ? c.title : 'New conversation',
      messages: messages_of(c.messages),
      createdAt: as_date(c.createdAt),
    }));
}

// ------------------------------------------------------------------ native store

interface Summary {
  id: string;
  title: string;
  createdAt: unknown;
}

async function load_native(): Promise<Conversation[]> {
  const summaries = await conversations_list();
  if (!Array.isArray(summaries)) throw new Error('conversations_list answered no list');
  const list: Conversation[] = [];
  // One at a time, in the list's order (most recently saved first).
  for (const summary of summaries.filter((s): s is Summary => is_object(s) && typeof s.id === 'string')) {
    const title = typeof summary.title === 'string' ? summary.title : 'New conversation';
    try {
      const stored = await conversations_get(summary.id);
      list.push({
        id: summary.id,
        title: typeof stored?.title === 'string' ? stored.title : title,
        messages: parse_messages(stored?.messages),
        createdAt: as_date(stored?.createdAt ?? summary.createdAt),
      });
    } catch {
      list.push({ id: summary.id, title, messages: [], createdAt: as_date(summary.createdAt) });
    }
  }
  return list;
}

// ------------------------------------------------------------------ operations

export async function load_conversations(): Promise<Conversation[]> {
  if (is_desktop_app()) {
    try {
      return await load_native();
    } catch (error) {
      console.error('[Kivo] Loading conversations from the native store failed; using local storage instead:', error);
    }
  }
  return read_local();
}

// Operations on one conversation run one after another in the order they were asked for, so
// an earlier save never lands after a later one (or after its delete).
const queues = new Map<string, Promise<unknown>>();

function enqueue<T>(id: string, operation: () => Promise<T>): Promise<T> {
  const run = (queues.get(id) ?? Promise.resolve()).then(operation);
  queues.set(id, run);
  void run.finally(() => {
    if (queues.get(id) === run) queues.delete(id);
  });
  return run;
}

// Replaces the stored entry with the same id in place, or puts the conversation first. False
// when local storage refused the list (it is full).
function save_local(entry: { id: string; [field: string]: unknown }): boolean {
  const list = stored_list();
  const at = list.findIndex((c) => stored_id(c) === entry.id);
  if (at >= 0) list[at] = entry;
  else list.unshift(entry);
  return write_json(CONVERSATIONS_KEY, list);
}

// Never fails; answers whether the conversation was stored, so the list can say when it was not.
export function save_conversation(conversation: Conversation): Promise<boolean> {
  // What is saved is the conversation as it stands now, whatever happens to it meanwhile.
  // Messages keep every field; their dates become ISO 8601 text (UTC, milliseconds, "Z").
  const messages = JSON.stringify(conversation.messages);
  const args = { id: conversation.id, title: conversation.title, messages, createdAt: iso(conversation.createdAt) };
  return enqueue(conversation.id, async () => {
    if (is_desktop_app()) {
      try {
        await conversations_save(args.id, args.title, args.messages, args.createdAt);
        return true;
      } catch (error) {
        console.error('[Kivo] Saving the conversation to the native store failed; using local storage instead:', error);
      }
    }
    return save_local({ ...args, messages: JSON.parse(messages) as unknown });
  });
}

export function delete_conversation(id: string): Promise<void> {
  return enqueue(id, async () => {
    if (is_desktop_app()) {
      try {
        await conversations_delete(id);
        return;
      } catch (error) {
        console.error('[Kivo] Deleting the conversation from the native store failed; using local storage instead:', error);
      }
    }
    const list = stored_list();
    const kept = list.filter((c) => stored_id(c) !== id);
    if (kept.length !== list.length) write_json(CONVERSATIONS_KEY, kept);
  });
}
