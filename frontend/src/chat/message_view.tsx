// Message view, command palette, canvas and crash guard.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { AlertTriangle, RefreshCw, Search, X } from 'lucide-preact';
import type { ChatMessage } from './conversations';
import { ErrorGuard, error_message } from '../site/error_guard';
import { use_dialog } from '../frame/dialog';

export function MessageView({ message }: { message: ChatMessage }) {
  return (
    <div class={`message message-${message.role}`}>
      <div class="message-bubble">{message.content}</div>
    </div>
  );
}

export type PaletteActionId =
  | 'new-chat'
  | 'edit-code'
  | 'run-command'
  | 'git-status'
  | 'search-code'
  | 'read-file'
  | 'memory'
  | 'capabilities'
  | 'background-tasks'
  | 'dating'
  | 'improvement'
  | 'settings'
  | 'cloud-config'
  | 'messages-settings'
  | 'voice-settings'
  | 'tool-permissions'
  | 'remote-settings'
  | 'channel-settings';

const PALETTE_ENTRIES: ReadonlyArray<{ id: PaletteActionId; label: string }> = [
  { id: 'new-chat', label: 'New conversation' },
  { id: 'edit-code', label: 'Edit code' },
  { id: 'run-command', label: 'Run a command' },
  { id: 'git-status', label: 'Git status' },
  { id: 'search-code', label: 'Search code' },
  { id: 'read-file', label: 'Read a file' },
  { id: 'memory', label: 'What do you remember?' },
  { id: 'capabilities', label: 'Capabilities' },
  { id: 'background-tasks', label: 'Background agents' },
  { id: 'dating', label: 'Kivo Dating' },
  { id: 'improvement', label: 'Improvement dashboard' },
  { id: 'settings', label: 'Settings' },
  { id: 'cloud-config', label: 'Cloud connection' },
  { id: 'messages-settings', label: 'Messaging settings' },
  { id: 'voice-settings', label: 'Voice settings' },
  { id: 'tool-permissions', label: 'Tool permissions' },
  { id: 'remote-settings', label: 'Remote access' },
  { id: 'channel-settings', label: 'Channels' },
];

// A plain filterable list until the full palette lands.
export function CommandPalette(props: { onClose: () => void; onAction: (id: PaletteActionId) => void }) {
  const [query, set_query] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  use_dialog(box, props.onClose);
  useEffect(() => input.current?.focus(), []);
  const entries = PALETTE_ENTRIES.filter((e) => e.label.toLowerCase().includes(query.toLowerCase()));
  return (
    <div class="overlay" onClick={props.onClose}>
      <div ref={box} class="palette" role="dialog" aria-modal="true" aria-label="Command palette" onClick={(e) => e.stopPropagation()}>
        <div class="palette-search">
          <Search size={16} aria-hidden="true" />
          <input
            ref={input}
            value={query}
            placeholder="Type a command…"
            aria-label="Search commands"
            onInput={(e) => set_query(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && entries[0]) props.onAction(entries[0].id);
            }}
          />
        </div>
        <ul class="palette-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <button type="button" onClick={() => props.onAction(entry.id)}>
                {entry.label}
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

export function Canvas(props: { html: string; onClose: () => void }) {
  return (
    <aside class="canvas" aria-label="Canvas">
      <div class="canvas-head">
        <span>Canvas</span>
        <button type="button" class="icon-btn" title="Close canvas" onClick={props.onClose}>
          <X size={16} />
        </button>
      </div>
      {props.html ? (
        <iframe class="canvas-frame" sandbox="allow-scripts" srcdoc={props.html} title="Canvas preview" />
      ) : (
        <div class="canvas-empty">HTML from a reply shows here.</div>
      )}
    </aside>
  );
}

// Contains a failing panel so the rest of the page goes on.
export function CrashGuard({ name, children }: { name: string; children: ComponentChildren }) {
  return (
    <ErrorGuard
      fallback={(error, reset) => (
        <div class="guard guard-inline" role="alert">
          <AlertTriangle class="guard-icon" size={28} aria-hidden="true" />
          <div class="guard-title">{name} crashed</div>
          <p class="guard-message">{error_message(error)}</p>
          <button type="button" class="btn" onClick={reset}>
            <RefreshCw size={14} aria-hidden="true" /> Retry
          </button>
        </div>
      )}
    >
      {children}
    </ErrorGuard>
  );
}
