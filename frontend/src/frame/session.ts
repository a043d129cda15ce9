// The signed-in session's background work, started in a fixed order when a user signs in and
// stopped when the user changes or signs out.
import type { AlertCard } from '../behaviours/heartbeat';
import { start_heartbeat, start_proactive_checks, stop_heartbeat } from '../behaviours/heartbeat';
import { init_observer, observer_enabled, start_observer, stop_voice_wake, start_voice_wake } from '../behaviours/observer';
import { check_morning_briefing, start_dreams } from '../behaviours/dreams';
import { init_cognitive_modules } from '../behaviours/cognitive';
import { autoreply_enabled, init_autoreply, start_message_monitor, stop_autoreply } from '../behaviours/autoreply';
import { read_json } from '../platform/storage';
import { load_action_log, load_tool_policy } from '../tools/tool_policy';
import { start_health_watcher } from '../tools/health_watcher';
import { stop_autonomous_session } from '../agents/autonomous';
import { heartbeat_failure_card, heartbeat_result_card } from './frame_logic';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface SessionHost {
  desktop: boolean;
  add_alert: (card: AlertCard) => void;
  on_wake_words: (words: string) => void;
}

let page_work_started = false;

function voice_wake_enabled(): boolean {
  const config = read_json(STORAGE_KEYS.voicewake_config) as { enabled?: unknown } | undefined;
  return !!config && typeof config === 'object' && config.enabled === true;
}

export function start_session(host: SessionHost): () => void {
  const stops: Array<() => void> = [];

  init_observer();
  if (observer_enabled()) start_observer();

  if (host.desktop && !page_work_started) {
    page_work_started = true;
    start_proactive_checks(host.add_alert);
    start_health_watcher();
  }

  load_tool_policy();
  load_action_log();

  stops.push(start_dreams());

  const briefing = check_morning_briefing();
  if (briefing) host.add_alert(briefing);

  init_cognitive_modules();

  if (host.desktop) {
    start_heartbeat({
      on_result: (check_id, text) => host.add_alert(heartbeat_result_card(check_id, text, Date.now())),
      on_failure: (check_id, name, error) => host.add_alert(heartbeat_failure_card(check_id, name, error, Date.now())),
    });
  }

  if (voice_wake_enabled()) start_voice_wake(host.on_wake_words);

  init_autoreply();
  if (autoreply_enabled()) start_message_monitor().catch(() => {});

  return () => {
    for (const stop of stops) stop();
    stop_heartbeat();
    stop_voice_wake();
    stop_autoreply();
    stop_autonomous_session();
  };
}
