// Conversation store client. For now the page keeps conversations in local storage only; the
// native store comes with the chat turn.
import { read_array, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant' | 'system';
  content: string;
  timestamp: string;
  done?: boolean;
  [field: string]: unknown;
}

export interface Conversation {
  id: string;
  title: string;
  messages: ChatMessage[];
  createdAt: string;
  [field: string]: unknown;
}

const CONVERSATIONS_KEY = STORAGE_KEYS.conversations;

function stored(): Conversation[] {
  return read_array<Conversation>(CONVERSATIONS_KEY).filter(
    (c) => c && typeof c === 'object' && typeof c.id === 'string' && Array.isArray(c.messages),
  );
}

export function new_conversation(): Conversation {
  return { id: crypto.randomUUID(), title: 'New conversation', messages: [], createdAt: new Date().toISOString() };
}

export async function load_conversations(): Promise<Conversation[]> {
  return stored();
}

// The most recently saved conversation goes first.
export async function save_conversation(conversation: Conversation): Promise<void> {
  write_json(CONVERSATIONS_KEY, [conversation, ...stored().filter((c) => c.id !== conversation.id)]);
}

export async function delete_conversation(id: string): Promise<void> {
  write_json(CONVERSATIONS_KEY, stored().filter((c) => c.id !== id));
}
