// Message view: one chat message with its tool line, copy button, time and badges. User text is
// plain text; assistant text is Markdown, rendered safe (platform/markdown.ts).
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Check, Copy, Cpu, Loader2, Users } from 'lucide-preact';
import { render_markdown } from '../platform/markdown';
import type { ChatMessage } from './conversations';

// "__TOOL_CALL__" + a tool name + "__", with at most one line break either side: what the local
// model client puts into streamed text when the model calls a tool.
const TOOL_MARKER = /\n?__TOOL_CALL__([A-Za-z0-9_]+?)__\n?/g;

export function split_tool_markers(content: string): { text: string; tools: string[] } {
  const tools: string[] = [];
  const text = content.replace(TOOL_MARKER, (_marker, name: string) => {
    tools.push(name);
    return '';
  });
  return { text: text.trim(), tools };
}

// Hour and minute, two digits each, in the user's locale; nothing for a time that is not one.
export function message_time(timestamp: unknown): string {
  const date = timestamp instanceof Date ? timestamp : new Date(typeof timestamp === 'string' || typeof timestamp === 'number' ? timestamp : Number.NaN);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

function CopyButton({ text }: { text: string }) {
  const [copied, set_copied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return; // the clipboard refused: no check mark
    }
    set_copied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => set_copied(false), 2000);
  };
  return (
    <button type="button" class="icon-btn message-copy" aria-label={copied ? 'Copied' : 'Copy message'} title={copied ? 'Copied' : 'Copy'} onClick={() => void copy()}>
      {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
    </button>
  );
}

function Markdown({ text }: { text: string }) {
  const html = useMemo(() => render_markdown(text), [text]);
  return <div class="markdown" dangerouslySetInnerHTML={{ __html: html }} />;
}

export function MessageView({ message }: { message: ChatMessage }) {
  if (message.role === 'system') return null;
  const user = message.role === 'user';
  const content = typeof message.content === 'string' ? message.content : '';
  const thinking = message.thinking === true;

  if (!user && thinking && !content) {
    return (
      <div class="message message-assistant">
        <div class="message-bubble message-thinking" role="status">
          <span class="thinking-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          Thinking...
        </div>
      </div>
    );
  }

  const { text, tools } = user ? { text: content, tools: [] } : split_tool_markers(content);
  const agents = message.orchestration;
  const time = message_time(message.timestamp);
  return (
    <div class={`message message-${message.role}`}>
      <div class="message-body">
        <div class="message-bubble">
          {tools.length > 0 && (
            <div class="message-tools">
              <Loader2 class="spin" size={13} aria-hidden="true" /> Using: {tools.join(', ')}
            </div>
          )}
          {user ? <div class="message-text">{text}</div> : text && <Markdown text={text} />}
        </div>
        {!thinking && <CopyButton text={content} />}
        {user
          ? time && <div class="message-meta">{time}</div>
          : !thinking &&
            message.model && (
              <div class="message-meta">
                <span class="message-route">
                  <Cpu size={12} aria-hidden="true" /> {message.model === 'local' ? 'Processed locally' : 'Via Claude'}
                </span>
                {time && <span>{time}</span>}
              </div>
            )}
        {!user && !thinking && agents && agents.agentsUsed > 1 && (
          <div class="message-agents">
            <span class="tag">
              <Users size={11} aria-hidden="true" /> {agents.agentsUsed} agents · {(agents.durationMs / 1000).toFixed(1)}s
            </span>
            <span class="message-subtasks">{(agents.subtaskDescriptions ?? []).slice(0, 3).join(' | ')}</span>
          </div>
        )}
      </div>
    </div>
  );
}
