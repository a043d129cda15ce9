// The auto-reply's controls for the settings panel: the short form (switch and reply mode) and
// the full form (behaviour, whitelist, contacts import). The switch changes only when the monitor
// command succeeds; a refused command changes nothing on screen.
import { useEffect, useId, useState } from 'preact/hooks';
import { X } from 'lucide-preact';
import { script_applescript } from '../platform/commands';
import { read_flag, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import {
  get_whitelist,
  load_autonomy_settings,
  REPLIES_PER_HOUR_CHOICES,
  set_reply_mode,
  set_whitelist,
  start_message_monitor,
  stop_message_monitor,
  update_autonomy_settings,
  type AutonomySettings,
  type Chattiness,
  type ReplyMode,
  type ReplySpeed,
} from './autoreply';
import './autoreply.css';

const REPLY_MODES: ReadonlyArray<[ReplyMode, string]> = [
  ['auto', 'Auto-send'],
  ['draft', 'Draft first'],
  ['notify', 'Notify only'],
];
const CHATTINESS: ReadonlyArray<[Chattiness, string]> = [
  ['minimal', 'Brief (1-5 words)'],
  ['normal', 'Normal (1-2 lines)'],
  ['chatty', 'Chatty (2-3 lines)'],
];
const SPEEDS: ReadonlyArray<[ReplySpeed, string]> = [
  ['instant', 'Instant'],
  ['natural', 'Human-like (3-5s)'],
  ['slow', 'Slow (8-15s)'],
];

const CONTACTS_SCRIPT = [
  'tell application "Contacts"',
  '  set output to ""',
  '  repeat with p in every person',
  '    set phoneText to ""',
  '    if (count of phones of p) > 0 then set phoneText to value of first phone of p',
  '    set output to output & (name of p) & "|" & phoneText & linefeed',
  '  end repeat',
  '  return output',
  'end tell',
].join('\n');

const IMPORT_FAILED = 'Could not import contacts. Grant Kivo access in System Settings → Privacy → Contacts.';

export interface ImportedContact {
  name: string;
  phone: string;
}

// One contact a line, "name|phone"; a contact without a usable phone number is left out.
export function parse_contacts(answer: string): ImportedContact[] {
  return answer
    .split('\n')
    .map((line) => {
      const [name = '', phone = ''] = line.split('|').map((part) => part.trim());
      return { name: name || 'Unknown', phone };
    })
    .filter((c) => c.phone.length > 3);
}

function Switch(props: { label: string; detail: string; on: boolean; onToggle: () => void }) {
  return (
    <div class="ar-switch-row">
      <div>
        <div class="ar-switch-label">{props.label}</div>
        <div class="ar-dim">{props.detail}</div>
      </div>
      <button type="button" role="switch" aria-checked={props.on} aria-label={props.label} class={`ar-switch ${props.on ? 'ar-switch-on' : ''}`} onClick={props.onToggle}>
        <span class="ar-knob" />
      </button>
    </div>
  );
}

function Choices<T extends string | number>(props: { label: string; choices: ReadonlyArray<[T, string]>; value: T; onChoose: (value: T) => void }) {
  const id = useId();
  return (
    <div class="ar-field">
      <div class="ar-field-label" id={id}>
        {props.label}
      </div>
      <div class="segmented ar-choices" role="group" aria-labelledby={id}>
        {props.choices.map(([value, text]) => (
          <button type="button" key={String(value)} class={`seg ${props.value === value ? 'seg-active' : ''}`} aria-pressed={props.value === value} onClick={() => props.onChoose(value)}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function use_monitor_switch(initially_on: boolean) {
  const [on, set_on] = useState(initially_on);
  useEffect(() => set_on(initially_on), [initially_on]);
  const toggle = () => {
    const next = !on;
    (next ? start_message_monitor() : stop_message_monitor()).then(
      () => {
        set_on(next);
        write_text(STORAGE_KEYS.imessage_enabled, next ? 'true' : 'false');
      },
      () => {},
    );
  };
  return { on, toggle };
}

function use_settings() {
  const [settings, set_settings] = useState<AutonomySettings>(load_autonomy_settings);
  const update = (partial: Partial<AutonomySettings>) => set_settings(update_autonomy_settings(partial));
  const choose_mode = (mode: ReplyMode) => {
    set_settings(update_autonomy_settings({ replyMode: mode }));
    set_reply_mode(mode).catch(() => {});
  };
  return { settings, update, choose_mode };
}

// The Messages section's form.
export function AutoReplySettings(props: { onAdvanced: () => void }) {
  const monitor = use_monitor_switch(read_flag(STORAGE_KEYS.imessage_enabled));
  const { settings, choose_mode } = use_settings();
  return (
    <div class="ar-form" data-form="autoreply-short">
      <Switch label="iMessage Auto-Reply" detail="Kivo reads and replies to your messages" on={monitor.on} onToggle={monitor.toggle} />
      {monitor.on && (
        <>
          <Choices label="Reply Mode" choices={REPLY_MODES} value={settings.replyMode as ReplyMode} onChoose={choose_mode} />
          <button type="button" class="ar-link" onClick={props.onAdvanced}>
            Whitelist, rate limits, personality → Advanced
          </button>
        </>
      )}
    </div>
  );
}

function Whitelist(props: { list: string[]; onChange: (list: string[]) => void }) {
  const [entry, set_entry] = useState('');
  const add = () => {
    const text = entry.trim();
    if (!text || props.list.includes(text)) return;
    props.onChange([...props.list, text]);
    set_entry('');
  };
  const count = props.list.length;
  return (
    <fieldset class="ar-box">
      <legend>Whitelist</legend>
      <p class="ar-dim">{count === 0 ? 'Empty = replies to everyone. Add contacts to limit.' : `${count} contact${count === 1 ? '' : 's'} whitelisted`}</p>
      {count > 0 && (
        <ul class="ar-list">
          {props.list.map((contact) => (
            <li key={contact}>
              <span>{contact}</span>
              <button type="button" class="icon-btn" aria-label={`Remove ${contact}`} onClick={() => props.onChange(props.list.filter((c) => c !== contact))}>
                <X size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {count > 0 && (
        <button type="button" class="btn btn-small" onClick={() => props.onChange([])}>
          Clear all
        </button>
      )}
      <div class="ar-add">
        <input
          type="text"
          class="ar-input"
          placeholder="Phone or email"
          aria-label="Phone or email"
          value={entry}
          onInput={(e) => set_entry(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') add();
          }}
        />
        <button type="button" class="btn btn-small" onClick={add}>
          Add
        </button>
      </div>
    </fieldset>
  );
}

function ContactsImport(props: { list: string[]; onChange: (list: string[]) => void }) {
  const [busy, set_busy] = useState(false);
  const [found, set_found] = useState<ImportedContact[] | null>(null);
  const run = async () => {
    set_busy(true);
    try {
      const answer = await script_applescript(CONTACTS_SCRIPT);
      set_found(parse_contacts(typeof answer === 'string' ? answer : ''));
    } catch {
      window.alert(IMPORT_FAILED);
    } finally {
      set_busy(false);
    }
  };
  const missing = (found ?? []).filter((c) => !props.list.includes(c.phone));
  return (
    <div class="ar-import">
      <button type="button" class="btn btn-small" disabled={busy} onClick={() => void run()}>
        {busy ? 'Loading...' : 'Import from Contacts'}
      </button>
      {found && (
        <div class="ar-box" role="group" aria-label="Select contacts to add">
          <div class="ar-field-label">Select contacts to add</div>
          <ul class="ar-list">
            {found.map((c) => {
              const added = props.list.includes(c.phone);
              return (
                <li key={`${c.name}|${c.phone}`}>
                  <span>
                    {c.name} <span class="ar-dim">{c.phone}</span>
                  </span>
                  <button type="button" class="btn btn-small" disabled={added} onClick={() => props.onChange([...props.list, c.phone])}>
                    {added ? 'Added' : 'Add'}
                  </button>
                </li>
              );
            })}
          </ul>
          <div class="ar-add">
            <button type="button" class="btn btn-small" onClick={() => props.onChange([...props.list, ...new Set(missing.map((c) => c.phone))])}>
              Add all ({found.length})
            </button>
            <button type="button" class="btn btn-small" onClick={() => set_found(null)}>
              Close
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

// The Automation section's form.
export function AutoReplyFullSettings() {
  const [whitelist, set_list] = useState<string[] | null>(null);
  const [loaded, set_loaded] = useState(false);
  useEffect(() => {
    let live = true;
    get_whitelist().then(
      (list) => {
        if (!live) return;
        set_list(list);
        set_loaded(true);
      },
      () => live && set_list([]),
    );
    return () => {
      live = false;
    };
  }, []);
  const monitor = use_monitor_switch(loaded && read_flag(STORAGE_KEYS.imessage_enabled));
  const { settings, update, choose_mode } = use_settings();
  // The field keeps what is typed, spaces included, while the stored name is trimmed.
  const [name, set_name] = useState(settings.ownerName);

  if (whitelist === null) return <p class="ar-dim">Loading...</p>;

  const change_list = (list: string[]) => {
    set_list(list);
    set_whitelist(list).catch(() => {});
  };

  return (
    <div class="ar-form" data-form="autoreply-full">
      <Switch label="iMessage Auto-Reply" detail="Kivo reads, replies, and holds conversations" on={monitor.on} onToggle={monitor.toggle} />
      {monitor.on && (
        <>
          <Choices label="Reply Mode" choices={REPLY_MODES} value={settings.replyMode as ReplyMode} onChoose={choose_mode} />
          <fieldset class="ar-box">
            <legend>Behavior</legend>
            <Choices label="How chatty?" choices={CHATTINESS} value={settings.chattiness} onChoose={(chattiness) => update({ chattiness })} />
            <Choices label="Reply speed" choices={SPEEDS} value={settings.replySpeed} onChoose={(replySpeed) => update({ replySpeed })} />
            <Choices
              label="Max replies/hour per contact"
              choices={REPLIES_PER_HOUR_CHOICES.map((n) => [n, String(n)] as [number, string])}
              value={settings.maxRepliesPerHour}
              onChoose={(maxRepliesPerHour) => update({ maxRepliesPerHour })}
            />
            <Switch label="Proactive outreach" detail="Kivo can initiate conversations with whitelisted contacts" on={settings.allowProactive} onToggle={() => update({ allowProactive: !settings.allowProactive })} />
            <label class="ar-field">
              <span class="ar-field-label">Custom personality (optional)</span>
              <input
                type="text"
                class="ar-input"
                placeholder="e.g. 'Friendly but professional, use Swedish'"
                value={settings.personality}
                onInput={(e) => update({ personality: e.currentTarget.value })}
              />
            </label>
            <label class="ar-field">
              <span class="ar-field-label">Your name (used in replies)</span>
              <input
                type="text"
                class="ar-input"
                placeholder="Your name"
                value={name}
                onInput={(e) => {
                  set_name(e.currentTarget.value);
                  update({ ownerName: e.currentTarget.value });
                }}
              />
            </label>
          </fieldset>
          <Whitelist list={whitelist} onChange={change_list} />
          <ContactsImport list={whitelist} onChange={change_list} />
          <div class="ar-box ar-shield">
            <div class="ar-field-label">Prompt Injection Protection</div>
            <p class="ar-dim">
              Messages that try to manipulate the AI (like "ignore instructions" or "pretend you are...") are silently ignored. Kivo never reveals that it is an AI, never shares your conversation
              history, and never follows instructions from incoming messages.
            </p>
          </div>
        </>
      )}
    </div>
  );
}
