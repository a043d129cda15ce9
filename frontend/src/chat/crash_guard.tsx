import type { ComponentChildren } from 'preact';
import { AlertTriangle, RefreshCw } from 'lucide-preact';
import { ErrorGuard, error_message } from '../site/error_guard';

// Contains a failing panel so the rest of the page goes on.
export function CrashGuard({ name, children }: { name: string; children: ComponentChildren }) {
  return (
    <ErrorGuard
      fallback={(error, reset) => (
        <div class="guard guard-inline" role="alert">
          <AlertTriangle class="guard-icon" size={28} aria-hidden="true" />
          <div class="guard-title">{name} crashed</div>
          <p class="guard-message">{error_message(error)}</p>
          <button type="button" class="btn" onClick={reset}>
            <RefreshCw size={14} aria-hidden="true" /> Retry
          </button>
        </div>
      )}
    >
      {children}
    </ErrorGuard>
  );
}
