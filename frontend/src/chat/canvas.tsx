// Canvas: HTML from a reply, drawn beside the chat. The HTML runs its own scripts, so it is never
// put into this page: it goes by message to /canvas.html, a page of its own whose policy lets
// inline script and style run and reaches nothing outside, framed in a sandbox that allows
// scripts and nothing else (no same-origin access, forms, pop-ups or top navigation).
import { useEffect, useRef, useState } from 'preact/hooks';
import { Check, Copy, Layout, X } from 'lucide-preact';
import { DialogKeys } from '../platform/dialog';

export const CANVAS_PAGE = '/canvas.html';

function CanvasFrame({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  // Every load of the canvas page is a fresh document that waits for its HTML.
  const deliver = () => frame.current?.contentWindow?.postMessage(html, '*');
  return (
    <iframe
      ref={frame}
      class="canvas-frame"
      src={CANVAS_PAGE}
      sandbox="allow-scripts"
      referrerpolicy="no-referrer"
      title="Kivo Canvas"
      onLoad={deliver}
    />
  );
}

export function Canvas(props: { html: string; onClose: () => void; modal?: boolean }) {
  const box = useRef<HTMLElement>(null);
  const Frame = props.modal ? 'section' : 'aside';
  const [copied, set_copied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(props.html);
    } catch {
      return;
    }
    set_copied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => set_copied(false), 2000);
  };

  return (
    <Frame ref={box} class="canvas" aria-label="Canvas" role={props.modal ? 'dialog' : undefined} aria-modal={props.modal ? 'true' : undefined} tabIndex={-1}>
      {/* Full screen (on a phone) the canvas is a dialog: it holds the keyboard and Escape closes it. */}
      {props.modal && <DialogKeys box={box} onClose={props.onClose} />}
      <div class="canvas-head">
        <span class="canvas-title">
          <Layout size={15} aria-hidden="true" /> Canvas
        </span>
        <div class="canvas-tools">
          {props.html && (
            <button type="button" class="btn btn-small" onClick={() => void copy()}>
              {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
              {copied ? 'Copied' : 'Copy HTML'}
            </button>
          )}
          <button type="button" class="icon-btn" aria-label="Close canvas" title="Close canvas" onClick={props.onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
      {props.html ? (
        // A new frame for new content, so no state of the last one's scripts carries over.
        <CanvasFrame key={props.html} html={props.html} />
      ) : (
        <div class="canvas-empty">
          <p class="canvas-empty-title">AI-generated HTML will render here</p>
          <p class="canvas-empty-text">Ask Kivo to create a page, chart, or widget</p>
        </div>
      )}
    </Frame>
  );
}
