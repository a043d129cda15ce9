// Heartbeat checks and proactive alerts.
export const HEARTBEAT_INTERVAL_MS = 900000;
export const PROACTIVE_INTERVAL_MS = 60000;

export interface AlertCard {
  id: string;
  title: string;
  body: string;
  emoji: string;
  priority: 'high' | 'medium' | 'low';
  prompt?: string;
  timestamp?: number; // epoch ms
}

export interface HeartbeatHandlers {
  on_result: (check_id: string, text: string) => void;
  on_failure: (check_id: string, name: string, error: unknown) => void;
}

let heartbeat_running = false;

export function is_heartbeat_running(): boolean {
  return heartbeat_running;
}

// The checks and their timer come with the heartbeat module; until then nothing starts and
// nothing is logged.
export function start_heartbeat(_handlers: HeartbeatHandlers): void {
  if (heartbeat_running) return;
  heartbeat_running = true;
}

export function stop_heartbeat(): void {
  heartbeat_running = false;
}

let proactive_started = false;

export function start_proactive_checks(_on_alert: (card: AlertCard) => void): void {
  if (proactive_started) return;
  proactive_started = true;
}
