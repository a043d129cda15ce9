// Crash guard: a part of the page that fails while drawing gives way to a short notice (or the
// replacement its host brings) with a Retry button, and the rest of the page goes on.
import { Component, type ComponentChildren } from 'preact';
import { AlertTriangle, RefreshCw } from 'lucide-preact';
import { error_message } from '../site/error_guard';

interface Props {
  name: string;
  fallback?: ComponentChildren;
  children?: ComponentChildren;
}

export class CrashGuard extends Component<Props, { failed: boolean }> {
  override state = { failed: false };

  override componentDidCatch(error: unknown) {
    console.error(`[Kivo ${this.props.name}] Crashed:`, error_message(error));
    this.setState({ failed: true });
  }

  retry = () => this.setState({ failed: false });

  override render() {
    if (!this.state.failed) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <div class="guard guard-inline" role="alert">
        <AlertTriangle class="guard-icon" size={28} aria-hidden="true" />
        <div class="guard-title">{this.props.name} unavailable</div>
        <button type="button" class="btn" onClick={this.retry}>
          <RefreshCw size={14} aria-hidden="true" /> Retry
        </button>
      </div>
    );
  }
}
