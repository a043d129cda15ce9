// Command palette: a filterable list of the page's actions, opened with Ctrl+K or Cmd+K.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Search } from 'lucide-preact';
import { use_dialog } from '../platform/dialog';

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
