// Canvas: HTML from a reply, drawn beside the chat in a sandboxed frame.
import { X } from 'lucide-preact';

export function Canvas(props: { html: string; onClose: () => void }) {
  return (
    <aside class="canvas" aria-label="Canvas">
      <div class="canvas-head">
        <span>Canvas</span>
        <button type="button" class="icon-btn" title="Close canvas" onClick={props.onClose}>
          <X size={16} />
        </button>
      </div>
      {props.html ? (
        <iframe class="canvas-frame" sandbox="allow-scripts" srcdoc={props.html} title="Canvas preview" />
      ) : (
        <div class="canvas-empty">HTML from a reply shows here.</div>
      )}
    </aside>
  );
}
