// The canvas beside the chat: whether it is open and the page a turn last put in it. It closes
// and empties when the user signs out.
import { useEffect, useRef, useState } from 'preact/hooks';

export function use_canvas(signedIn: boolean) {
  const [canvas, set_canvas] = useState({ open: false, html: '' });

  const was_signed_in = useRef(false);
  useEffect(() => {
    if (signedIn) {
      was_signed_in.current = true;
      return;
    }
    if (!was_signed_in.current) return;
    was_signed_in.current = false;
    set_canvas({ open: false, html: '' });
  }, [signedIn]);

  return {
    open: canvas.open,
    html: canvas.html,
    show: (html: string) => set_canvas({ open: true, html }),
    toggle: () => set_canvas((c) => ({ ...c, open: !c.open })),
    close: () => set_canvas((c) => ({ ...c, open: false })),
  };
}
