// The composer's draft and mode, and its text box. Whoever signs in next starts with an empty
// draft in the "ask" mode.
import { useRef, useState } from 'preact/hooks';
import type { ComposerMode } from '../chat/model_tiers';
import { use_on_sign_out } from './use_on_sign_out';

export function use_composer(signedIn: boolean) {
  const [text, set_text] = useState('');
  const [mode, set_mode] = useState<ComposerMode>('ask');
  const input = useRef<HTMLTextAreaElement>(null);

  use_on_sign_out(signedIn, () => {
    set_text('');
    set_mode('ask');
  });

  const focus = () => input.current?.focus();
  return { text, set_text, mode, set_mode, input, focus };
}
