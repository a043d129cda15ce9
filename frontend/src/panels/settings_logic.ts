// The settings panel's rules that need no screen: its sections and groups, which section an
// address key opens, model sizes, which catalog models count as installed, the messaging
// channels and the pairing code field.
import type { CatalogModel } from '../chat/model_tiers';
import type { InstalledModel } from '../chat/local_model';
import { read_json, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export type Group = 'basic' | 'advanced';
export type SectionKey = 'overview' | 'models' | 'messaging' | 'profile' | 'automation' | 'permissions' | 'system' | 'dating-privacy';

export interface Section {
  key: SectionKey;
  label: string;
  icon: string;
  description: string;
}

export const SECTIONS: Record<Group, readonly Section[]> = {
  basic: [
    { key: 'overview', label: 'Overview', icon: '◈', description: 'System health, connection status, and quick launch.' },
    { key: 'models', label: 'Models', icon: '⬡', description: 'AI runtime, API key, cloud model, and local model library.' },
    { key: 'messaging', label: 'Messages', icon: '✉', description: 'iMessage auto-reply, voice wake, and notification routing.' },
    { key: 'profile', label: 'Profile', icon: '◎', description: 'Your Kivo account.' },
  ],
  advanced: [
    { key: 'automation', label: 'Automation', icon: '⚙', description: 'Detailed messaging behavior, whitelist, channels, and background tasks.' },
    { key: 'permissions', label: 'Permissions', icon: '⬡', description: 'Per-tool allow / ask / deny policies for all 60+ tools.' },
    { key: 'system', label: 'System', icon: '◈', description: 'Autonomous mode, remote access, gateway, and device config.' },
    { key: 'dating-privacy', label: 'Dating & Privacy', icon: '♡', description: 'Kivo Dating profile and local data storage locations.' },
  ],
};

export interface Place {
  group: Group;
  section: SectionKey;
}

const KEY_PLACES: Record<string, Place> = {
  overview: { group: 'basic', section: 'overview' },
  connection: { group: 'basic', section: 'overview' },
  account: { group: 'basic', section: 'profile' },
  messaging: { group: 'basic', section: 'messaging' },
  voice: { group: 'basic', section: 'messaging' },
  channels: { group: 'advanced', section: 'automation' },
  permissions: { group: 'advanced', section: 'permissions' },
  remote: { group: 'advanced', section: 'system' },
  dating: { group: 'advanced', section: 'dating-privacy' },
  privacy: { group: 'advanced', section: 'dating-privacy' },
};

// The section an address key opens; a missing or unknown key opens the overview.
export function place_of_key(key: string | null | undefined): Place {
  return (key && Object.hasOwn(KEY_PLACES, key) ? KEY_PLACES[key] : undefined) ?? { group: 'basic', section: 'overview' };
}

// Switching groups keeps the section when the other group has it, else opens its first one.
export function switch_group(place: Place, group: Group): Place {
  const sections = SECTIONS[group];
  return { group, section: sections.some((s) => s.key === place.section) ? place.section : sections[0]!.key };
}

export function section_of(key: SectionKey): Section {
  return [...SECTIONS.basic, ...SECTIONS.advanced].find((s) => s.key === key)!;
}

// ---------------------------------------------------------------- model library

export function model_size(bytes: unknown): string {
  const n = typeof bytes === 'number' && Number.isFinite(bytes) && bytes >= 0 ? bytes : 0;
  if (n < 1_000_000_000) return `${(n / 1_000_000).toFixed(0)} MB`;
  return `${(n / 1_000_000_000).toFixed(1)} GB`;
}

export function model_count(count: number): string {
  return `${count} model${count === 1 ? '' : 's'} installed`;
}

// Installed when an installed model has the same name or the same part before the first ":".
export function is_catalog_installed(model: CatalogModel, installed: readonly InstalledModel[]): boolean {
  const family = model.name.split(':')[0];
  return installed.some((m) => m.name === model.name || m.name.split(':')[0] === family);
}

// The percentage of a pull, only when both numbers are there.
export function pull_percent(completed: number | undefined, total: number | undefined): number | null {
  if (typeof completed !== 'number' || typeof total !== 'number' || !Number.isFinite(completed) || !Number.isFinite(total) || total <= 0) return null;
  return Math.round((completed / total) * 100);
}

// ---------------------------------------------------------------- channels

export interface Channel {
  id: string;
  name: string;
  icon: string;
  enabled: boolean;
  connected: boolean;
  needsSetup: boolean;
  setupText?: string;
  fixed: boolean;
}

const SWITCHABLE: ReadonlyArray<Omit<Channel, 'enabled' | 'connected' | 'needsSetup' | 'fixed'>> = [
  { id: 'whatsapp', name: 'WhatsApp', icon: '🟢', setupText: "Open WhatsApp on your Mac and make sure you're logged in." },
  { id: 'telegram', name: 'Telegram', icon: '✈️', setupText: 'Telegram needs a bot token, created with Telegram\'s @BotFather account.' },
  { id: 'slack', name: 'Slack', icon: '💬', setupText: 'Slack integration requires a Slack Bot token. Create a Slack app and install it to your workspace.' },
];

// The stored object, or an empty one when the key holds something else (garbage JSON included).
function stored_channels(): Record<string, unknown> {
  const value = read_json(STORAGE_KEYS.channels_config);
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function load_channels(): Channel[] {
  const stored = stored_channels();
  const enabled = (id: string) => {
    const entry = stored[id];
    return !!entry && typeof entry === 'object' && (entry as { enabled?: unknown }).enabled === true;
  };
  return [
    { id: 'imessage', name: 'iMessage', icon: '💬', enabled: true, connected: true, needsSetup: false, fixed: true },
    { id: 'sms', name: 'SMS', icon: '📱', enabled: true, connected: true, needsSetup: false, fixed: true },
    ...SWITCHABLE.map((c) => ({ ...c, enabled: enabled(c.id), connected: false, needsSetup: true, fixed: false })),
  ];
}

// Writes one channel's switch, keeping its other stored keys (storage failures are skipped
// writes; nothing else reads this setting).
export function set_channel_enabled(id: string, enabled: boolean): void {
  const stored = stored_channels();
  const entry = stored[id];
  const kept = entry && typeof entry === 'object' && !Array.isArray(entry) ? entry : {};
  write_json(STORAGE_KEYS.channels_config, { ...stored, [id]: { ...kept, enabled } });
}

// ---------------------------------------------------------------- background checks

const CHECK_SCHEDULES: Record<string, string> = {
  every_15m: 'Every 15 min',
  every_30m: 'Every 30 min',
  every_1h: 'Every 1 hour',
  daily_morning: 'Daily morning',
  daily_evening: 'Daily evening',
};

// The schedule label of a heartbeat check in the settings' "Background Tasks" list.
export function check_schedule_label(schedule: string): string {
  return Object.hasOwn(CHECK_SCHEDULES, schedule) ? CHECK_SCHEDULES[schedule]! : schedule;
}

// ---------------------------------------------------------------- pairing

// Digits only, at most six.
export function pairing_code(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}
