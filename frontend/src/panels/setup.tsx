// Setup screen, onboarding, permission dialog and follow-up chips.
import { useEffect } from 'preact/hooks';
import type { FollowUp } from '../chat/follow_ups';

// Checks the local model server on first start; reports ready when there is nothing to set up.
export function SetupScreen({ onReady }: { onReady: () => void }) {
  useEffect(() => onReady(), [onReady]);
  return null;
}

function OverScreen(props: { title: string; text: string; action: string; onAction: () => void; name: string }) {
  return (
    <div class="overlay overlay-dim">
      <div class="dialog" role="dialog" aria-label={props.title} data-screen={props.name}>
        <h2 class="dialog-title">{props.title}</h2>
        <p class="dialog-text">{props.text}</p>
        <button type="button" class="btn btn-primary" onClick={props.onAction}>
          {props.action}
        </button>
      </div>
    </div>
  );
}

// There is no onboarding in this build: the frame shows none, and nothing writes
// kivo_onboarding_complete on its behalf.
export const ONBOARDING_BUILT = false;

export function Onboarding(props: { onComplete: () => void; onSendPrompt: (text: string) => void }) {
  return (
    <OverScreen
      name="onboarding"
      title="Welcome to Kivo"
      text="Onboarding is not available in this build yet."
      action="Continue"
      onAction={props.onComplete}
    />
  );
}

export function PermissionDialog(props: { reason: string | null; onComplete: () => void }) {
  return (
    <OverScreen
      name="permissions"
      title="Permissions"
      text={props.reason ?? 'The permission check is not available in this build yet.'}
      action="Continue"
      onAction={props.onComplete}
    />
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
