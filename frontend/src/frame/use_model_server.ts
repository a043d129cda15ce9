// The local model server as the frame sees it: probed every 30 s while a user is signed in, and
// its model tested when it comes online and again once the last test is more than 5 minutes old.
import { useEffect, useRef, useState } from 'preact/hooks';
import { is_local_server_online, test_local_model } from '../chat/local_model';
import { MODEL_TIERS, type TierName } from '../chat/model_tiers';

export const PROBE_INTERVAL_MS = 30000;
const MODEL_RETEST_MS = 300000;
const MODEL_TEST_DELAY_MS = 2000;

export interface ModelServerState {
  online: boolean;
  localWorks: boolean | null; // null: unknown
  failureReason: string | null;
}

const UNKNOWN: ModelServerState = { online: false, localWorks: null, failureReason: null };

export function use_model_server(signedIn: boolean, chosen: { tier: TierName | null; other: string | null }) {
  const [state, set_state] = useState<ModelServerState>(UNKNOWN);
  const chosen_now = useRef(chosen);
  chosen_now.current = chosen;

  useEffect(() => {
    if (!signedIn) return;
    let gone = false;
    let was_online = false;
    let last_test_ms: number | null = null;
    let testing = false;

    const run_model_test = async () => {
      testing = true;
      last_test_ms = Date.now();
      try {
        await new Promise((resolve) => setTimeout(resolve, MODEL_TEST_DELAY_MS));
        const { tier, other } = chosen_now.current;
        const result = await test_local_model(other ?? (tier ? MODEL_TIERS[tier].ollamaName : undefined));
        if (gone) return;
        console.log('[Kivo] Model test:', result.ok ? `OK (${result.workingModel})` : result.error);
        const reason = result.ok ? null : result.error === 'metal_compat' ? 'metal_compat' : 'local_failed';
        set_state((s) => ({ ...s, localWorks: result.ok, failureReason: reason }));
      } catch (error) {
        console.warn('[Kivo] Model test failed:', error);
      } finally {
        testing = false;
      }
    };

    const probe = async () => {
      const online = await is_local_server_online();
      if (gone) return;
      if (online) {
        set_state((s) => (s.online ? s : { ...s, online: true }));
        const stale = last_test_ms === null || Date.now() - last_test_ms > MODEL_RETEST_MS;
        if ((!was_online || stale) && !testing) void run_model_test();
      } else if (was_online) {
        set_state(UNKNOWN);
        last_test_ms = null;
      } else {
        set_state((s) => (s.online ? { ...s, online: false } : s));
      }
      was_online = online;
    };
    void probe();
    const timer = setInterval(probe, PROBE_INTERVAL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [signedIn]);

  // "Try anyway": the local model counts as unknown again.
  const tryAnyway = () => set_state((s) => ({ ...s, localWorks: null, failureReason: null }));
  // A chat turn got a local answer: the local model works, whatever the last test said.
  const localWorked = () => set_state((s) => ({ ...s, localWorks: true, failureReason: null }));
  return { ...state, tryAnyway, localWorked };
}
