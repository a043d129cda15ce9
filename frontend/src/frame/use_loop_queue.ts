// The loop mode's queue as the header and composer show it. In the desktop program the page's
// one autonomous runner is started here; its events update the queue and may raise an alert.
import { useEffect, useState } from 'preact/hooks';
import { is_runner_started, on_runner_event, start_autonomous_runner, type LoopEntry, type LoopQueue } from '../agents/autonomous';
import type { AlertCard } from '../behaviours/heartbeat';

// The turn's code loads when the runner first needs it, not with the page.
const chat_turn = () => import('../chat/chat_turn');

export function use_loop_queue(desktop: boolean, add_alert: (card: AlertCard) => void) {
  const [queue, set_queue] = useState<LoopQueue>({ entries: [], busy: false });

  // The frame listens while it stands; the runner itself starts once per page life.
  useEffect(() => {
    if (!desktop) return;
    // Events keep their order: each waits on the same load.
    const stop_listening = on_runner_event(
      (event) =>
        void chat_turn().then(({ apply_runner_event }) => {
          let alert = null as ReturnType<typeof apply_runner_event>['alert'];
          set_queue((current) => {
            const next = apply_runner_event(current, event);
            alert = next.alert;
            return next.queue;
          });
          if (alert) add_alert(alert);
        }),
    );
    if (!is_runner_started()) start_autonomous_runner(async (goal, request) => (await chat_turn()).run_autonomous_step(goal, request));
    return stop_listening;
  }, [desktop, add_alert]);

  const add_entry = (entry: LoopEntry) => set_queue((current) => ({ ...current, entries: [entry, ...current.entries] }));
  return { queue, add_entry };
}
