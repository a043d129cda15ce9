// The operating-system permissions the assistant's tools need, with a way to each one's settings.
// A refused check counts as nothing granted; everything granted completes without showing.
import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Check, RefreshCw } from 'lucide-preact';
import { forced_target } from '../chat/route_switch';
import { check_permissions as ask_permissions, open_permission_settings } from '../platform/commands';
import { keep_keyboard_in, use_dialog } from '../platform/dialog';
import { privacy_claim } from '../platform/privacy';
import './setup.css';

export type PermissionKey = 'full_disk_access' | 'screen_recording' | 'accessibility' | 'microphone';
export type PermissionStatus = Record<PermissionKey, boolean>;

export const PERMISSIONS: ReadonlyArray<{ key: PermissionKey; name: string; reason: string; required: boolean }> = [
  { key: 'full_disk_access', name: 'Full Disk Access', reason: 'Required for reading your messages, notes, and other app data', required: true },
  { key: 'screen_recording', name: 'Screen Recording', reason: 'Required for the ambient observer and computer control features', required: true },
  { key: 'accessibility', name: 'Accessibility', reason: 'Required for clicking, typing, and automating apps on your behalf', required: true },
  { key: 'microphone', name: 'Microphone', reason: 'Required for the voice input feature (mic button)', required: false },
];

const NONE_GRANTED: PermissionStatus = { full_disk_access: false, screen_recording: false, accessibility: false, microphone: false };
const RECHECK_AFTER_MIC_MS = 500;

// Only an explicit true counts as granted.
export async function check_permissions(): Promise<PermissionStatus> {
  try {
    const answer = (await ask_permissions()) as Partial<Record<PermissionKey, unknown>> | null;
    const status = { ...NONE_GRANTED };
    for (const { key } of PERMISSIONS) status[key] = answer?.[key] === true;
    return status;
  } catch {
    return { ...NONE_GRANTED };
  }
}

function open_settings(permission: PermissionKey): void {
  open_permission_settings(permission).catch(() => {});
}

export function main_button_text(status: PermissionStatus): string {
  const missing = PERMISSIONS.filter((p) => !status[p.key]).length;
  if (missing === 0) return "All set — let's go!";
  if (PERMISSIONS.every((p) => !p.required || status[p.key])) return 'Continue';
  return `${missing} required`;
}

export function PermissionDialog(props: { reason: string | null; onComplete: () => void }) {
  const [status, set_status] = useState<PermissionStatus | null>(null);
  const [checking, set_checking] = useState(false);
  const box = useRef<HTMLElement>(null);
  const complete = useRef(props.onComplete);
  complete.current = props.onComplete;

  useEffect(() => {
    let live = true;
    void check_permissions().then((found) => {
      if (!live) return;
      if (PERMISSIONS.every((p) => found[p.key])) complete.current();
      else set_status(found);
    });
    return () => {
      live = false;
    };
  }, []);

  if (!status) return null;
  return <PermissionBox box={box} reason={props.reason} status={status} checking={checking} onStatus={set_status} onChecking={set_checking} onComplete={props.onComplete} />;
}

function PermissionBox(props: {
  box: RefObject<HTMLElement>;
  reason: string | null;
  status: PermissionStatus;
  checking: boolean;
  onStatus: (status: PermissionStatus) => void;
  onChecking: (checking: boolean) => void;
  onComplete: () => void;
}) {
  const { status } = props;
  use_dialog(props.box, () => {});
  // A permission granted on a recheck takes its focused button away with it.
  useLayoutEffect(() => keep_keyboard_in(props.box.current), [status]);
  const recheck = async () => {
    props.onChecking(true);
    props.onStatus(await check_permissions());
    props.onChecking(false);
  };
  const ask_microphone = async () => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      for (const track of stream.getTracks()) track.stop();
      setTimeout(() => void recheck(), RECHECK_AFTER_MIC_MS);
    } catch {
      open_settings('microphone');
    }
  };
  const required_granted = PERMISSIONS.every((p) => !p.required || status[p.key]);
  const title = props.reason ? 'Missing permissions' : 'Set up Kivo';

  return (
    <div class="overlay overlay-dim">
      <section ref={props.box} class="dialog permissions-dialog" role="dialog" aria-modal="true" aria-labelledby="permissions-dialog-title" data-screen="permissions" tabIndex={-1}>
        <h2 id="permissions-dialog-title" class="dialog-title">
          {title}
        </h2>
        {props.reason && <p class="permissions-reason">{props.reason}</p>}
        <p class="dialog-text">
          {privacy_claim(forced_target(), 'Kivo runs 100% locally on your Mac — nothing leaves your machine.', 'screen')} macOS requires these permissions to read your messages, see your screen, and
          control apps.
        </p>
        <p class="dialog-text">Press each "Open Settings" button, find Kivo in the list, switch it on, then come back and press "Recheck".</p>
        <ul class="permission-rows">
          {PERMISSIONS.map((p) => (
            <li key={p.key} class="permission-item" data-permission={p.key}>
              <div class="permission-item-text">
                <div class="permission-item-name">
                  {p.name}
                  {p.required && !status[p.key] && <span class="permission-required">Required</span>}
                </div>
                <div class="permission-item-reason">{p.reason}</div>
              </div>
              {status[p.key] ? (
                <Check size={18} class="permission-granted" role="img" aria-label={`${p.name} granted`} />
              ) : p.key === 'microphone' ? (
                <button type="button" class="btn btn-small" onClick={() => void ask_microphone()}>
                  Allow
                </button>
              ) : (
                <button type="button" class="btn btn-small" aria-label={`Open Settings for ${p.name}`} onClick={() => open_settings(p.key)}>
                  Open Settings
                </button>
              )}
            </li>
          ))}
        </ul>
        {!required_granted && (
          <p class="permissions-warning" role="status">
            Kivo cannot read messages, observe your screen, or control apps without these permissions. Please grant the required ones above.
          </p>
        )}
        <div class="permissions-footer">
          <button type="button" class="btn btn-small" aria-busy={props.checking} onClick={() => !props.checking && void recheck()}>
            <RefreshCw size={14} class={props.checking ? 'spin' : ''} aria-hidden="true" /> Recheck
          </button>
          <button type="button" class="btn btn-ghost btn-small" onClick={props.onComplete}>
            {required_granted ? 'Skip optional' : 'Continue without (limited)'}
          </button>
          <button type="button" class="btn btn-primary" disabled={!required_granted} onClick={props.onComplete}>
            {main_button_text(status)}
          </button>
        </div>
      </section>
    </div>
  );
}
