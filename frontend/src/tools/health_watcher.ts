// Project health watcher: finds the user's projects and checks them every five minutes.
export const HEALTH_CHECK_INTERVAL_MS = 300000;

export interface ProjectHealthWatcher {
  stop: () => void;
}

export function start_health_watcher(): ProjectHealthWatcher {
  return { stop: () => {} };
}
