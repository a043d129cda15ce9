// The screens over the chat after sign-in: set-up first, then on a first start the onboarding
// and the permission check, each once. An intent that finds a permission missing opens the
// permission dialog again with its reason.
import { useEffect, useRef, useState } from 'preact/hooks';
import { attach_after_paint } from '../platform/after_paint';
import { read_flag, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { first_over_screen } from './frame_logic';
import { use_on_sign_out } from './use_on_sign_out';

export function use_overscreens(determining: boolean, signedIn: boolean) {
  const [setup_done, set_setup_done] = useState(false);
  const [onboarding_visible, set_onboarding_visible] = useState(false);
  const [permission, set_permission] = useState<{ visible: boolean; reason: string | null }>({ visible: false, reason: null });

  // The set-up screen stands at every signed-in start until the model server is ready, so a sign-out
  // brings it back for the next sign-in; the onboarding and permission decision is made once.
  use_on_sign_out(signedIn, () => set_setup_done(false));

  const decided = useRef(false);
  useEffect(() => {
    if (determining || !signedIn || decided.current) return;
    decided.current = true;
    const first = first_over_screen(read_flag(STORAGE_KEYS.onboarding_complete), read_flag(STORAGE_KEYS.permissions_checked));
    if (first === 'onboarding') set_onboarding_visible(true);
    else if (first === 'permissions') set_permission({ visible: true, reason: null });
  }, [determining, signedIn]);

  useEffect(() => {
    // The intent rules that open the dialog load once the signed-in screen has been painted.
    if (!signedIn) return;
    return attach_after_paint(
      () => import('../tools/intents'),
      (intents) => intents.set_permission_opener((reason) => set_permission({ visible: true, reason })),
      (intents) => intents.set_permission_opener(null),
    );
  }, [signedIn]);

  return {
    setup_done,
    onboarding_visible,
    permission,
    setup_ready: () => set_setup_done(true),
    onboarding_complete: () => {
      set_onboarding_visible(false);
      set_permission({ visible: true, reason: null });
    },
    permission_complete: () => {
      set_permission({ visible: false, reason: null });
      write_text(STORAGE_KEYS.permissions_checked, 'true');
    },
  };
}
