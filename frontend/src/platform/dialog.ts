// What every dialog of the frame does with the keyboard: focus moves in when it opens and stays
// inside while it is open, Escape closes it, and focus goes back to the control that opened it.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), iframe, [tabindex]:not([tabindex="-1"])';

function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => e.getClientRects().length > 0);
}

// The open dialogs, latest on top: only the top one on screen answers the keyboard, so one Escape
// closes one dialog, and a dialog mounted but not shown takes no keys from the one in view.
const open_dialogs: Array<{ box: RefObject<HTMLElement> }> = [];

function top_dialog_on_screen(): object | undefined {
  const connected = open_dialogs.filter((dialog) => dialog.box.current?.isConnected);
  const shown = connected.filter((dialog) => dialog.box.current!.getClientRects().length > 0);
  // Where nothing is laid out (a page without layout), the latest connected one stands.
  return (shown.length > 0 ? shown : connected).at(-1);
}

export function use_dialog(box: RefObject<HTMLElement>, onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;

  // Set up before the dialog paints, so a key pressed as soon as it shows already reaches it.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const element = box.current;
    if (element && !element.contains(document.activeElement)) (focusables(element)[0] ?? element).focus();
    const me = { box };
    open_dialogs.push(me);

    const on_key = (event: KeyboardEvent) => {
      const element = box.current;
      if (!element || top_dialog_on_screen() !== me || event.defaultPrevented) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        close.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusables(element);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const first = items[0]!;
      const last = items[items.length - 1]!;
      const inside = element.contains(document.activeElement);
      if (event.shiftKey && (document.activeElement === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', on_key);
    return () => {
      open_dialogs.splice(open_dialogs.indexOf(me), 1);
      document.removeEventListener('keydown', on_key);
      if (opener?.isConnected) opener.focus();
    };
  }, [box]);
}

// For a box that is a dialog only some of the time (a popover, a canvas that fills a phone's
// screen): rendered while it is one.
export function DialogKeys(props: { box: RefObject<HTMLElement>; onClose: () => void }): null {
  use_dialog(props.box, props.onClose);
  return null;
}

// For a dialog whose content a re-render swaps (a step, a state, a row that is done): when the
// control that had the keyboard went with it, focus falls back to the page body and the next key
// is lost there. Call it in a layout effect after such a change; it moves the keyboard to the
// dialog's first control (or the dialog) only when nothing else has it.
export function keep_keyboard_in(box: HTMLElement | null): void {
  const active = document.activeElement;
  if (!box || (active && active !== document.body && active !== box)) return;
  // Where nothing is laid out (a page without layout), the first control in order stands.
  const first = focusables(box)[0] ?? (box.getClientRects().length === 0 ? box.querySelector<HTMLElement>(FOCUSABLE) : null);
  (first ?? box).focus();
}
