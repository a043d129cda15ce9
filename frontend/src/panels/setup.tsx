// The setup screen that makes sure the local model server is there, recent enough and holding a
// model, and the follow-up chips under the last reply. Onboarding and the permission dialog live
// beside it, in modules of their own that load only when shown.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { FollowUp } from '../chat/follow_ups';
import { check_local_server_setup, download_default_models, type SetupHeard, type SetupState } from '../chat/local_model';
import { forced_target } from '../chat/route_switch';
import { error_text } from '../platform/bridge';
import { downgrade_ollama } from '../platform/commands';
import { keep_keyboard_in, use_dialog } from '../platform/dialog';
import { privacy_claim } from '../platform/privacy';
import './setup.css';

// The manual download of the model server version the assistant needs.
export const MODEL_SERVER_DOWNLOAD = 'https://github.com/ollama/ollama/releases/tag/v0.20.3';
const RECHECK_AFTER_REPAIR_MS = 2000;

export function repair_failure_text(error: unknown): string {
  return `Failed: ${error_text(error)}. Try the manual download below.`;
}

interface SetupView {
  state: SetupState;
  heard: SetupHeard | null; // how the last check's request for the model list ended
  warning: string; // version problems
  failure: string; // start and download failures
  percent: number;
  status: string;
  busy: boolean;
  repair: string;
}

function use_setup(onReady: () => void) {
  const [view, set_view] = useState<SetupView>({ state: 'checking', heard: null, warning: '', failure: '', percent: 0, status: '', busy: false, repair: '' });
  const live = useRef(true);
  const ready = useRef(onReady);
  ready.current = onReady;
  const update = (change: Partial<SetupView>) => live.current && set_view((v) => ({ ...v, ...change }));

  const check = async () => {
    update({ failure: '' });
    const outcome = await check_local_server_setup((state) => update({ state }));
    if (!live.current) return;
    if (outcome.state === 'ready') return ready.current();
    const version_problem = outcome.state === 'outdated' || outcome.state === 'crashing';
    update({ state: outcome.state, heard: outcome.heard, ...(version_problem ? { warning: outcome.message } : { failure: outcome.message }) });
  };

  const download = async () => {
    update({ state: 'pulling', percent: 0, status: '', failure: '' });
    const outcome = await download_default_models((p) => update({ status: p.status, percent: p.percent }));
    if (!live.current) return;
    if (outcome.state === 'ready') return ready.current();
    update({ state: outcome.state, failure: outcome.message });
  };

  const repair = async () => {
    update({ busy: true, repair: 'Downloading Ollama 0.20.3...' });
    try {
      const answer = await downgrade_ollama();
      update({ repair: typeof answer === 'string' ? answer : JSON.stringify(answer) });
      await new Promise((done) => setTimeout(done, RECHECK_AFTER_REPAIR_MS));
      if (live.current) await check();
    } catch (error) {
      update({ repair: repair_failure_text(error) });
    } finally {
      update({ busy: false });
    }
  };

  useEffect(() => {
    live.current = true;
    void check();
    return () => {
      live.current = false;
    };
  }, []);

  return { view, check, download, repair, skip: () => ready.current() };
}

function DownloadLink(props: { text: string }) {
  return (
    <a class="setup-link" href={MODEL_SERVER_DOWNLOAD} target="_blank" rel="noopener noreferrer">
      {props.text}
    </a>
  );
}

// Shown at every signed-in start until the server is ready or the user skips.
export function SetupScreen({ onReady }: { onReady: () => void }) {
  const { view, check, download, repair, skip } = use_setup(onReady);

  if (view.state === 'checking') {
    return (
      <div class="setup-screen" data-screen="setup" data-state="checking" role="status">
        <div class="setup-checking">
          <span class="spinner" aria-hidden="true" />
          Checking local AI setup...
        </div>
      </div>
    );
  }

  const repair_text = view.repair && <p class="setup-repair">{view.repair}</p>;
  const failure = view.failure && (
    <p class="setup-failure" role="alert">
      {view.failure}
    </p>
  );
  const again = (
    <button type="button" class="btn" onClick={() => void check()}>
      Check again
    </button>
  );
  const skip_button = (text: string) => (
    <button type="button" class="btn btn-ghost" onClick={skip}>
      {text}
    </button>
  );

  let title: string;
  let body;
  switch (view.state) {
    case 'crashing':
      title = 'Ollama needs a quick fix';
      body = (
        <>
          <p class="setup-text">Your version of Ollama is crashing when loading AI models. One click fixes it — Kivo will download and install the correct version automatically.</p>
          <button type="button" class="btn btn-primary" aria-disabled={view.busy} onClick={() => !view.busy && void repair()}>
            {view.busy ? 'Fixing...' : 'Fix Ollama (one click)'}
          </button>
          {repair_text}
          <div class="setup-manual">
            <p>Or fix manually:</p>
            <ol>
              <li>
                <DownloadLink text="Download Ollama 0.20.3" />
              </li>
              <li>Unzip and move to Applications (replaces current version)</li>
              <li>Press "Check again" below</li>
            </ol>
          </div>
          <div class="setup-actions">
            {again}
            {skip_button("Skip — I'll use Cloud mode for now")}
          </div>
        </>
      );
      break;
    case 'outdated':
      title = 'Update required';
      body = (
        <>
          <p class="setup-text">Your AI engine (Ollama) is outdated and doesn't support the models Kivo needs. A quick update fixes this.</p>
          {view.warning && <p class="setup-warning">{view.warning}</p>}
          <button type="button" class="btn btn-primary" aria-disabled={view.busy} onClick={() => !view.busy && void repair()}>
            {view.busy ? 'Installing...' : 'Install Ollama 0.20.3 (one click)'}
          </button>
          {repair_text}
          <DownloadLink text="Or download manually" />
          <div class="setup-actions">
            {again}
            {skip_button("Skip — I'll use Cloud mode for now")}
          </div>
        </>
      );
      break;
    case 'not_installed':
      title = "Set up Kivo's AI engine";
      body = (
        <>
          <p class="setup-text">Kivo runs AI locally on your Mac — completely private, no cloud needed. To do this, it needs a small runtime engine installed.</p>
          <p class="setup-note">One-time setup. Takes 2 minutes. {privacy_claim(forced_target(), 'No data ever leaves your machine.', 'screen')}</p>
          {failure}
          <button type="button" class="btn btn-primary" aria-disabled={view.busy} onClick={() => !view.busy && void repair()}>
            {view.busy ? 'Installing...' : 'Install AI Engine (one click)'}
          </button>
          {repair_text}
          <DownloadLink text="Or download manually" />
          <div class="setup-actions">{again}</div>
          <p class="setup-note">You can also use Kivo in cloud mode only, without a local engine.</p>
          {skip_button("Skip — I'll use Cloud mode")}
        </>
      );
      break;
    case 'installed_no_model':
      title = "Download Kivo's brain";
      body = (
        <>
          <p class="setup-text">AI engine ready! Now Kivo needs to download its language model (9.6 GB). This runs entirely on your Mac — fast, private, free forever.</p>
          {failure}
          <button type="button" class="btn btn-primary" onClick={() => void download()}>
            Download language model (9.6 GB)
          </button>
          {skip_button("Skip — I'll use Cloud mode")}
        </>
      );
      break;
    default:
      title = "Downloading Kivo's brain";
      body = (
        <>
          <p class="setup-text">{view.status || 'Preparing download...'}</p>
          <div class="setup-progress" role="progressbar" aria-label="Download progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={view.percent}>
            <div class="setup-progress-fill" style={{ width: `${view.percent}%` }} />
          </div>
          <p class="setup-note">{view.percent}%</p>
          <p class="setup-note">One-time download. Kivo will be ready to use after this.</p>
        </>
      );
  }

  return (
    <SetupCard state={view.state} heard={view.heard} title={title} warning={view.warning}>
      {body}
    </SetupCard>
  );
}

// A card of its own, so the keyboard moves into it each time it appears after a check. Within the
// card a new state can take away the focused button (a download runs, then fails). It says how the
// last check's request for the model list ended (data-check).
function SetupCard(props: { state: SetupState; heard: SetupHeard | null; title: string; warning: string; children: ComponentChildren }) {
  const box = useRef<HTMLElement>(null);
  use_dialog(box, () => {});
  useLayoutEffect(() => keep_keyboard_in(box.current), [props.state]);
  return (
    <div class="setup-screen" data-screen="setup" data-state={props.state} data-check={props.heard ?? undefined}>
      <section ref={box} class="setup-card" role="dialog" aria-modal="true" aria-labelledby="setup-title" tabIndex={-1}>
        {props.warning && <p class="setup-warning">{props.warning}</p>}
        <h2 id="setup-title" class="setup-title">
          {props.title}
        </h2>
        {props.children}
      </section>
    </div>
  );
}

// Choosing a chip sends its prompt; a chip without one does nothing.
export function FollowUpChips(props: { suggestions: FollowUp[]; onChoose: (prompt: string) => void }) {
  return (
    <div class="chips">
      {props.suggestions.map((s) => (
        <button type="button" class="chip" key={s.text} onClick={() => s.prompt && props.onChoose(s.prompt)}>
          <span aria-hidden="true">{s.emoji}</span> {s.text}
        </button>
      ))}
    </div>
  );
}
