import { render, type ComponentType } from 'preact';
import { ErrorGuard } from './error_guard';
// The "Inter" faces every page uses, from the build (weights 400 to 700).
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '../styles/base.css';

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
