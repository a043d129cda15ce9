// The signed-in session's background work, started in a fixed order when a user signs in and
// stopped when the user changes or signs out.
import type { AlertCard } from '../behaviours/heartbeat';
import {
  first_showing,
  on_heartbeat_error,
  on_heartbeat_result,
  on_proactive_alert,
  start_heartbeat,
  start_proactive_monitor,
  stop_heartbeat,
} from '../behaviours/heartbeat';
import { on_observer_suggestion, show_toast, start_observer } from '../behaviours/observer';
import { load_voice_wake_config, on_wake, start_voice_wake, stop_voice_wake } from '../behaviours/voice_wake';
import { check_morning_briefing, start_dreams } from '../behaviours/dreams';
import { start_cognitive_core } from '../behaviours/cognitive';
import { autoreply_enabled, init_autoreply, start_message_monitor, stop_autoreply } from '../behaviours/autoreply';
import { load_action_log, load_tool_policy } from '../tools/tool_policy';
import { start_health_watcher } from '../tools/health_watcher';
import { stop_autonomous_session } from '../agents/autonomous';
import { heartbeat_failure_card, heartbeat_result_card } from './frame_logic';

export interface SessionHost {
  desktop: boolean;
  add_alert: (card: AlertCard) => void;
  on_wake_words: (words: string) => void;
}

// The monitors below run once per page, however often users sign in and out; only this module
// starts them.
let page_work_started = false;

export function start_session(host: SessionHost): () => void {
  const stops: Array<() => void> = [];

  void start_observer();
  stops.push(on_observer_suggestion((suggestion) => show_toast(suggestion, 'suggestion')));

  if (host.desktop && !page_work_started) {
    page_work_started = true;
    start_proactive_monitor();
    start_health_watcher();
  }
  if (host.desktop) stops.push(on_proactive_alert(host.add_alert));

  load_tool_policy();
  load_action_log();

  stops.push(start_dreams());

  const briefing = check_morning_briefing();
  if (briefing) host.add_alert(briefing);

  start_cognitive_core();

  if (host.desktop) {
    start_heartbeat();
    on_heartbeat_result((check_id, text) => {
      if (first_showing(check_id, 'result', text)) host.add_alert(heartbeat_result_card(check_id, text, Date.now()));
    });
    on_heartbeat_error((check_id, name, error) => {
      const card = heartbeat_failure_card(check_id, name, error, Date.now());
      if (first_showing(check_id, 'error', card.body)) host.add_alert(card);
    });
  }

  stops.push(on_wake((_trigger, command) => host.on_wake_words(command)));
  if (load_voice_wake_config().enabled) start_voice_wake();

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
