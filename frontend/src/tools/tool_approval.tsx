// The approval dialog of the tool policy: a tool set to "ask" waits here until the user allows
// or refuses it. Requests queue up and are shown one at a time; Escape refuses. A request whose
// asker is gone (Stop, an agent's time limit) leaves the queue at once, refused.
import { useEffect, useRef, useState } from 'preact/hooks';
import { ShieldAlert } from 'lucide-preact';
import { use_dialog } from '../platform/dialog';
import { set_approval_handler, type ApprovalRequest } from './tool_policy';

interface Waiting {
  id: number;
  request: ApprovalRequest;
  resolve: (approved: boolean) => void;
}

let next_id = 0;

function ApprovalDialog(props: { request: ApprovalRequest; onAnswer: (approved: boolean) => void }) {
  const box = useRef<HTMLDivElement>(null);
  use_dialog(box, () => props.onAnswer(false));
  const args = Object.entries(props.request.args);
  return (
    <div class="overlay overlay-dim">
      <div ref={box} class="dialog approval" role="alertdialog" aria-modal="true" aria-labelledby="approval-title" aria-describedby="approval-text" tabIndex={-1}>
        <ShieldAlert size={22} class="approval-icon" aria-hidden="true" />
        <h2 id="approval-title" class="dialog-title">
          Allow <code>{props.request.tool}</code>?
        </h2>
        <p id="approval-text" class="dialog-text">
          {args.length > 0 ? 'Kivo wants to run this tool with these arguments:' : 'Kivo wants to run this tool. It takes no arguments.'}
        </p>
        {args.length > 0 && (
          <dl class="approval-args">
            {args.map(([key, value]) => (
              <div key={key}>
                <dt>{key}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        )}
        <div class="approval-actions">
          <button type="button" class="btn" onClick={() => props.onAnswer(false)}>
            Deny
          </button>
          <button type="button" class="btn btn-primary" onClick={() => props.onAnswer(true)}>
            Allow
          </button>
        </div>
      </div>
    </div>
  );
}

// Mounted once by the frame. While it is mounted, "ask" tools can be approved; when it goes,
// whatever still waits is refused.
export function ToolApprovalHost() {
  const [queue, set_queue] = useState<Waiting[]>([]);
  const waiting = useRef<Waiting[]>([]);

  // Answered by the user or withdrawn by its asker, whichever comes first.
  const settle = (entry: Waiting, approved: boolean) => {
    if (!waiting.current.includes(entry)) return;
    waiting.current = waiting.current.filter((w) => w !== entry);
    set_queue(waiting.current);
    entry.resolve(approved);
  };

  useEffect(() => {
    set_approval_handler(
      (request) =>
        new Promise<boolean>((resolve) => {
          const { signal } = request;
          const on_abort = () => settle(entry, false);
          const entry: Waiting = {
            id: next_id++,
            request,
            resolve: (approved) => {
              signal?.removeEventListener('abort', on_abort);
              resolve(approved);
            },
          };
          if (signal?.aborted) return resolve(false);
          signal?.addEventListener('abort', on_abort, { once: true });
          waiting.current = [...waiting.current, entry];
          set_queue(waiting.current);
        }),
    );
    return () => {
      set_approval_handler(null);
      for (const entry of waiting.current) entry.resolve(false);
      waiting.current = [];
    };
  }, []);

  const current = queue[0];
  if (!current) return null;
  return <ApprovalDialog key={current.id} request={current.request} onAnswer={(approved) => settle(current, approved)} />;
}
