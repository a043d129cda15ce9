// Dream consolidation and the morning briefing.
import type { AlertCard } from './heartbeat';

export function start_dreams(): () => void {
  return () => {};
}

// The stored briefing of last night's dream, as an alert card, or nothing.
export function check_morning_briefing(): AlertCard | null {
  return null;
}
