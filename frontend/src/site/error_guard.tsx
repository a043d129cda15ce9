import { Component, type ComponentChildren } from 'preact';
import { AlertTriangle, RefreshCw } from 'lucide-preact';

interface Props {
  children?: ComponentChildren;
  // A page may bring its own replacement; it gets the error and a way to draw again.
  fallback?: (error: unknown, reset: () => void) => ComponentChildren;
}

interface State {
  failed: boolean;
  error: unknown;
}

export function error_message(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error !== null && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return 'An unexpected error occurred';
}

// Keeps one failing component from blanking the whole page.
export class ErrorGuard extends Component<Props, State> {
  override state: State = { failed: false, error: undefined };

  override componentDidCatch(error: unknown, info: unknown) {
    console.error('[Kivo] Error caught by boundary:', error, info);
    this.setState({ failed: true, error });
  }

  reset = () => this.setState({ failed: false, error: undefined });

  override render() {
    if (!this.state.failed) return this.props.children;
    if (this.props.fallback) return this.props.fallback(this.state.error, this.reset);
    return (
      <div class="guard" role="alert">
        <AlertTriangle class="guard-icon" size={40} aria-hidden="true" />
        <h2 class="guard-title">Something went wrong</h2>
        <p class="guard-message">{error_message(this.state.error)}</p>
        <button type="button" class="btn btn-primary" onClick={this.reset}>
          <RefreshCw size={16} aria-hidden="true" /> Try again
        </button>
      </div>
    );
  }
}
