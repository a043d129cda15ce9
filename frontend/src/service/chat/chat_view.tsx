// The chat view both modes share: the empty state with its suggestions, the messages (the
// assistant's as sanitised Markdown), the composer and the footer.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ArrowUp } from 'lucide-preact';
import { scroll_smoothly_to_end } from '../../platform/list_end';
import { render_markdown } from '../../platform/markdown';
import { InlineSpinner } from '../service_ui';
import type { ChatMessage } from './chat_client';
import '../../styles/conversation.css';
import '../../styles/markdown.css';

export interface EmptyChat {
  icon: ComponentChildren;
  title: string;
  subtitle: string;
  suggestions: string[];
}

function Message({ message }: { message: ChatMessage }) {
  if (message.role === 'user') {
    return (
      <div class="message message-user">
        <div class="message-body rc-message-body">
          <div class="message-bubble message-text">{message.content}</div>
        </div>
      </div>
    );
  }
  return (
    <div class="message message-assistant">
      <div class="message-body rc-message-body">
        {message.content === '' ? (
          <div class="message-bubble rc-dots" role="status" aria-label="Kivo is replying">
            <span />
            <span />
            <span />
          </div>
        ) : (
          <div class="message-bubble markdown" dangerouslySetInnerHTML={{ __html: render_markdown(message.content) }} />
        )}
      </div>
    </div>
  );
}

export interface ChatViewProps {
  messages: ChatMessage[];
  streaming: boolean;
  empty: EmptyChat;
  footer: string;
  onSend: (text: string) => Promise<boolean>;
  above?: ComponentChildren; // strips over the messages
  after?: ComponentChildren; // what follows the messages
}

export function ChatView(props: ChatViewProps) {
  const [input, set_input] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const composer = useRef<HTMLTextAreaElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // What screen readers hear: each reply once it has finished streaming (not every growing piece
  // of it), and each message the assistant adds on its own, one added while a reply streams
  // included (read when the turn ends). Every announcement is a new element, so a reply that
  // equals the one before is read again.
  const [spoken, set_spoken] = useState<Array<{ id: number; text: string }>>([]);
  const announced = useRef(0);
  const turn_at = useRef<number | null>(null);
  const held = useRef<number[]>([]);
  const seen = useRef(props.messages.length);
  useEffect(() => {
    const count = props.messages.length;
    const added: number[] = [];
    for (let at = seen.current; at < count; at++) if (props.messages[at]?.role === 'assistant') added.push(at);
    seen.current = count;
    if (props.streaming) {
      if (turn_at.current === null) turn_at.current = count - 1;
      held.current.push(...added.filter((at) => at !== turn_at.current));
      return;
    }
    const due = [...new Set([...(turn_at.current === null ? [] : [turn_at.current]), ...held.current, ...added])].sort((x, y) => x - y);
    turn_at.current = null;
    held.current = [];
    const texts = due.map((at) => list.current?.children[at]?.textContent?.trim() ?? '').filter((text) => text);
    if (texts.length > 0) set_spoken(texts.map((text) => ({ id: ++announced.current, text })));
  }, [props.messages, props.streaming]);

  useEffect(() => {
    if (box.current) scroll_smoothly_to_end(box.current);
  }, [props.messages, props.after]);

  function send() {
    if (!input.trim() || props.streaming) return;
    const text = input;
    set_input('');
    void props.onSend(text);
  }

  return (
    <div class="rc-chat">
      {props.above}
      <div class="rc-messages" ref={box}>
        {props.messages.length === 0 ? (
          <div class="rc-empty">
            <span class="rc-empty-icon">{props.empty.icon}</span>
            <h1 class="rc-empty-title">{props.empty.title}</h1>
            <p class="rc-empty-text">{props.empty.subtitle}</p>
            <div class="chips rc-chips">
              {props.empty.suggestions.map((s) => (
                <button
                  type="button"
                  key={s}
                  class="chip"
                  onClick={() => {
                    set_input(s);
                    composer.current?.focus();
                  }}
                >
                  {s}
                </button>
              ))}
            </div>
          </div>
        ) : (
          <div class="message-list" ref={list}>
            {props.messages.map((m, index) => (
              <Message key={index} message={m} />
            ))}
            {props.after}
          </div>
        )}
      </div>
      <p class="sr-only" aria-live="polite" aria-atomic="true" data-testid="reply-announcer">
        {spoken.map((said, index) => (
          <span key={said.id}>
            {index > 0 ? ' ' : ''}
            {said.text}
          </span>
        ))}
      </p>
      <div class="composer-wrap rc-composer-wrap">
        <div class="composer">
          <textarea
            ref={composer}
            class="rc-input"
            rows={1}
            aria-label="Message Kivo"
            placeholder="Message Kivo..."
            value={input}
            onInput={(e) => set_input(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
                e.preventDefault();
                send();
              }
            }}
          />
          <button type="button" class="send-btn" aria-label="Send message" disabled={!input.trim() || props.streaming} onClick={send}>
            {props.streaming ? <InlineSpinner /> : <ArrowUp size={18} aria-hidden="true" />}
          </button>
        </div>
        <p class="composer-note">{props.footer}</p>
      </div>
    </div>
  );
}
