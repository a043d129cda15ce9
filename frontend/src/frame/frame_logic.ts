// The frame's small decisions, kept apart from the components so they can be checked alone.
import type { AlertCard } from '../behaviours/heartbeat';

export const MAX_ALERT_CARDS = 5;
export const DATING_POLL_MS = 60000;
export const DATING_POLL_MAX_MS = 600000;

export function badge_text(count: number): string {
  if (count <= 0) return '';
  return count > 9 ? '9+' : String(count);
}

export function context_size_for_ram(ram_gb: number): number {
  if (ram_gb >= 24) return 16384;
  if (ram_gb >= 16) return 8192;
  if (ram_gb >= 12) return 4096;
  return 2048;
}

// Delay before the next unread-notifications request: back to a minute on success, doubled up
// to ten minutes while the service refuses the token, unchanged otherwise.
export function next_dating_delay(current_ms: number, status: number | null): number {
  if (status !== null && status >= 200 && status < 300) return DATING_POLL_MS;
  if (status === 401) return Math.min(current_ms * 2, DATING_POLL_MAX_MS);
  return current_ms;
}

export function check_title(check_id: string): string {
  return check_id
    .split('_')
    .map((word) => (word ? word[0]!.toUpperCase() + word.slice(1) : word))
    .join(' ');
}

const CHECK_EMOJI: Record<string, string> = { inbox_check: '💬', calendar_check: '📅', battery_watch: '🔋' };

export function heartbeat_result_card(check_id: string, text: string, now_ms: number): AlertCard {
  return {
    id: `hb_${check_id}_${now_ms}`,
    title: check_title(check_id),
    body: text,
    emoji: CHECK_EMOJI[check_id] ?? '📋',
    priority: check_id === 'battery_watch' ? 'high' : 'low',
    timestamp: now_ms,
  };
}

export function heartbeat_failure_card(check_id: string, name: string, error: unknown, now_ms: number): AlertCard {
  const message = error instanceof Error ? error.message : String(error);
  return { id: `hb_err_${check_id}_${now_ms}`, title: `${name} failed`, body: message.slice(0, 120), emoji: '⚠', priority: 'high', timestamp: now_ms };
}

export function push_alert(cards: readonly AlertCard[], card: AlertCard): AlertCard[] {
  return [card, ...cards].slice(0, MAX_ALERT_CARDS);
}

export type ServerDot = 'green' | 'amber' | 'red';

export function server_dot(online: boolean, local_works: boolean | null): ServerDot {
  if (!online) return 'red';
  return local_works === false ? 'amber' : 'green';
}

export function power_tier_limit(ram_gb: number): { disabled: boolean; title?: string } {
  if (ram_gb > 0 && ram_gb < 16) return { disabled: true, title: `Requires 16 GB RAM (you have ${ram_gb} GB)` };
  return { disabled: false };
}

export type OverScreen = 'onboarding' | 'permissions' | null;

// Which screen shows over the chat first, decided once at sign-in.
export function first_over_screen(onboarding_complete: boolean, permissions_checked: boolean): OverScreen {
  if (onboarding_complete) return permissions_checked ? null : 'permissions';
  return 'onboarding';
}
