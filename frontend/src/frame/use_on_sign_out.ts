// Calls `on_sign_out` when the user goes from signed in to signed out, so whoever signs in next
// starts clean. A page that loads signed out has nothing to clear.
import { useEffect, useRef } from 'preact/hooks';

export function use_on_sign_out(signedIn: boolean, on_sign_out: () => void): void {
  const was_signed_in = useRef(false);
  const latest = useRef(on_sign_out);
  latest.current = on_sign_out;
  useEffect(() => {
    if (signedIn) {
      was_signed_in.current = true;
      return;
    }
    if (!was_signed_in.current) return;
    was_signed_in.current = false;
    latest.current();
  }, [signedIn]);
}
