// Screen observer client, suggestion toasts and voice wake.
import { Eye } from 'lucide-preact';
import { read_flag } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface Observation {
  timestamp: number | string;
  summary: string;
  url?: string;
}

export function init_observer(): void {}

// The observer's recent observations, newest first; none until the observer is built.
export function recent_observations(): Observation[] {
  return [];
}

export function observer_enabled(): boolean {
  return read_flag(STORAGE_KEYS.observer_enabled);
}

export function start_observer(): void {}

export function stop_observer(): void {}

export function ObserverControl() {
  return (
    <button type="button" class="icon-btn" title="Screen observer" aria-label="Screen observer">
      <Eye size={16} />
    </button>
  );
}

export function ToastArea() {
  return <div class="toast-area" aria-live="polite" />;
}

export function start_voice_wake(_on_wake: (words: string) => void): void {}

export function stop_voice_wake(): void {}
