// Command palette: the page's fixed list of actions, filtered as the user types, grouped by
// category and run from the keyboard or with a click. Choosing an entry hands its id to the
// frame, which says what it does.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  type LucideIcon,
  BarChart3,
  Brain,
  Clock,
  Cloud,
  Code2,
  Compass,
  FileText,
  GitBranch,
  Heart,
  MessageSquare,
  Mic,
  Plus,
  Radio,
  Search,
  Settings,
  Shield,
  Smartphone,
  Terminal,
} from 'lucide-preact';
import { use_dialog } from '../platform/dialog';

export type PaletteActionId =
  | 'new-chat'
  | 'edit-code'
  | 'run-command'
  | 'git-status'
  | 'search-code'
  | 'read-file'
  | 'capabilities'
  | 'background-tasks'
  | 'dating'
  | 'improvement'
  | 'memory'
  | 'cloud-config'
  | 'settings'
  | 'messages-settings'
  | 'voice-settings'
  | 'tool-permissions'
  | 'remote-settings'
  | 'channel-settings';

export type PaletteCategory = 'actions' | 'navigation' | 'settings';

export interface PaletteEntry {
  id: PaletteActionId;
  label: string;
  description: string;
  icon: LucideIcon;
  category: PaletteCategory;
}

export const PALETTE_ENTRIES: readonly PaletteEntry[] = [
  { id: 'new-chat', label: 'New conversation', description: 'Start a fresh chat', icon: Plus, category: 'actions' },
  { id: 'edit-code', label: 'Edit code', description: 'Modify files in your project', icon: Code2, category: 'actions' },
  { id: 'run-command', label: 'Run command', description: 'Execute a shell command', icon: Terminal, category: 'actions' },
  { id: 'git-status', label: 'Git status', description: 'Check repository status', icon: GitBranch, category: 'actions' },
  { id: 'search-code', label: 'Search code', description: 'Find in your codebase', icon: Search, category: 'actions' },
  { id: 'read-file', label: 'Read file', description: 'View file contents', icon: FileText, category: 'actions' },
  { id: 'capabilities', label: 'Explore capabilities', description: 'See presets, tools, and everything Kivo can do', icon: Compass, category: 'navigation' },
  { id: 'background-tasks', label: 'Background tasks', description: 'Inspect ambient jobs and briefings', icon: Clock, category: 'navigation' },
  { id: 'dating', label: 'Open dating', description: 'Review matches and dating coach suggestions', icon: Heart, category: 'navigation' },
  { id: 'improvement', label: 'Improvement dashboard', description: "Inspect Kivo's learning and improvement stats", icon: BarChart3, category: 'navigation' },
  { id: 'memory', label: 'View memory', description: 'See what Kivo remembers', icon: Brain, category: 'navigation' },
  { id: 'cloud-config', label: 'Configure cloud', description: 'Set up Claude API key', icon: Cloud, category: 'settings' },
  { id: 'settings', label: 'Settings', description: 'App preferences', icon: Settings, category: 'settings' },
  { id: 'messages-settings', label: 'Messages settings', description: 'Manage auto-reply, contacts, and reply style', icon: MessageSquare, category: 'settings' },
  { id: 'voice-settings', label: 'Voice settings', description: 'Manage voice wake and trigger phrases', icon: Mic, category: 'settings' },
  { id: 'tool-permissions', label: 'Tool permissions', description: 'Approve or block automation tools', icon: Shield, category: 'settings' },
  { id: 'remote-settings', label: 'Remote access', description: 'Pair this Mac to the web client', icon: Smartphone, category: 'settings' },
  { id: 'channel-settings', label: 'Channels', description: 'Configure channels and background checks', icon: Radio, category: 'settings' },
];

const GROUPS: ReadonlyArray<{ category: PaletteCategory; title: string }> = [
  { category: 'actions', title: 'Actions' },
  { category: 'navigation', title: 'Navigation' },
  { category: 'settings', title: 'Settings' },
];

// The entries whose label or description contains the query, ignoring case, in the order they
// are shown: by group, and within a group in list order.
export function filter_palette(query: string): PaletteEntry[] {
  const q = query.toLowerCase();
  const matching = PALETTE_ENTRIES.filter((e) => e.label.toLowerCase().includes(q) || e.description.toLowerCase().includes(q));
  return GROUPS.flatMap((g) => matching.filter((e) => e.category === g.category));
}

const option_id = (id: PaletteActionId) => `palette-${id}`;

export function CommandPalette(props: { onClose: () => void; onAction: (id: PaletteActionId) => void }) {
  const [query, set_query] = useState('');
  const [highlight, set_highlight] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  use_dialog(box, props.onClose);
  useEffect(() => input.current?.focus(), []);

  const entries = filter_palette(query);
  const current = entries[Math.min(highlight, entries.length - 1)];

  useEffect(() => {
    if (current) document.getElementById(option_id(current.id))?.scrollIntoView?.({ block: 'nearest' });
  }, [current]);

  const run = (entry: PaletteEntry) => {
    props.onAction(entry.id);
    props.onClose();
  };

  const on_key = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      set_highlight((h) => Math.max(0, Math.min(entries.length - 1, h + step)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (current) run(current);
    }
  };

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
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={current ? option_id(current.id) : undefined}
            autoComplete="off"
            onInput={(e) => {
              set_query(e.currentTarget.value);
              set_highlight(0);
            }}
            onKeyDown={on_key}
          />
        </div>
        <div id="palette-list" class="palette-list" role="listbox" aria-label="Commands">
          {entries.length === 0 && <div class="palette-empty">No commands found</div>}
          {GROUPS.map((group) => {
            const members = entries.filter((e) => e.category === group.category);
            if (members.length === 0) return null;
            return (
              <div key={group.category} role="group" aria-labelledby={`palette-group-${group.category}`}>
                <div class="palette-group" id={`palette-group-${group.category}`}>
                  {group.title}
                </div>
                {members.map((entry) => {
                  const Icon = entry.icon;
                  const active = entry === current;
                  return (
                    <div
                      key={entry.id}
                      id={option_id(entry.id)}
                      class={`palette-option ${active ? 'palette-option-active' : ''}`}
                      role="option"
                      aria-selected={active}
                      onClick={() => run(entry)}
                    >
                      <Icon size={16} aria-hidden="true" />
                      <span class="palette-label">{entry.label}</span>
                      <span class="palette-description">{entry.description}</span>
                    </div>
                  );
                })}
              </div>
            );
          })}
        </div>
        <div class="palette-foot" aria-hidden="true">
          <span>
            <kbd>↑↓</kbd> navigate
          </span>
          <span>
            <kbd>↵</kbd> select
          </span>
          <span>
            <kbd>esc</kbd> close
          </span>
        </div>
      </div>
    </div>
  );
}
