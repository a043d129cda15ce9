// Message view: one chat message.
import type { ChatMessage } from './conversations';

export function MessageView({ message }: { message: ChatMessage }) {
  return (
    <div class={`message message-${message.role}`}>
      <div class="message-bubble">{message.content}</div>
    </div>
  );
}
