// Chat turn pipeline. Until routing and the model clients land, a turn records the user's
// message in the conversation and tells the user that no reply comes in this build.
import type { ChatMessage, Conversation } from './conversations';

export interface TurnHost {
  conversation: Conversation | null;
  create_conversation: () => Conversation;
  update_conversation: (conversation: Conversation) => void;
  notify: (text: string) => void; // a line shown over the composer
}

export function user_message(text: string): ChatMessage {
  return { id: crypto.randomUUID(), role: 'user', content: text, timestamp: new Date() };
}

export async function send_chat_message(host: TurnHost, text: string): Promise<void> {
  const prompt = text.trim();
  if (!prompt) return;
  const conversation = host.conversation ?? host.create_conversation();
  const title = conversation.messages.length === 0 ? prompt.slice(0, 60) : conversation.title;
  host.update_conversation({ ...conversation, title, messages: [...conversation.messages, user_message(prompt)] });
  host.notify(REPLIES_UNAVAILABLE);
}

export const REPLIES_UNAVAILABLE = 'Replies are not available in this build yet. Your message is saved.';

export function stop_generation(): void {
  // nothing runs yet
}

// The autonomous runner's step generator and its events.
export async function run_autonomous_step(): Promise<void> {}

export function handle_runner_event(_event: unknown): void {}
