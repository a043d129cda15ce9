import { render, type ComponentType } from 'preact';
import { ErrorGuard } from './error_guard';
import '../styles/app.css';

// Replaces the page's prerendered body with its live version inside the error guard.
export function mount_page(Page: ComponentType) {
  const root = document.getElementById('app');
  if (!root) throw new Error('page has no #app element');
  render(
    <ErrorGuard>
      <Page />
    </ErrorGuard>,
    root,
  );
}
