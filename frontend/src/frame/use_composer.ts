// The composer's draft and mode, and its text box. Whoever signs in next starts with an empty
// draft in the "ask" mode.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ComposerMode } from '../chat/model_tiers';

export function use_composer(signedIn: boolean) {
  const [text, set_text] = useState('');
  const [mode, set_mode] = useState<ComposerMode>('ask');
  const input = useRef<HTMLTextAreaElement>(null);

  const was_signed_in = useRef(false);
  useEffect(() => {
    if (signedIn) {
      was_signed_in.current = true;
      return;
    }
    if (!was_signed_in.current) return;
    was_signed_in.current = false;
    set_text('');
    set_mode('ask');
  }, [signedIn]);

  const focus = () => input.current?.focus();
  return { text, set_text, mode, set_mode, input, focus };
}
