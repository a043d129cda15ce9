// The canvas beside the chat: whether it is open and the page a turn last put in it. It closes
// and empties when the user signs out.
import { useState } from 'preact/hooks';
import { use_on_sign_out } from './use_on_sign_out';

export function use_canvas(signedIn: boolean) {
  const [canvas, set_canvas] = useState({ open: false, html: '' });

  use_on_sign_out(signedIn, () => set_canvas({ open: false, html: '' }));

  return {
    open: canvas.open,
    html: canvas.html,
    show: (html: string) => set_canvas({ open: true, html }),
    toggle: () => set_canvas((c) => ({ ...c, open: !c.open })),
    close: () => set_canvas((c) => ({ ...c, open: false })),
  };
}
