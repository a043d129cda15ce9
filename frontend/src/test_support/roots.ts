// Elements in the document for unit tests to draw into. A test takes a fresh one wherever it
// needs it; after the test, `remove_roots` unmounts what was drawn into each, so effects clean up
// as they do when a page closes, and takes them out of the document, so one test's page never
// shows in the next.
import { render } from 'preact';
import { act } from 'preact/test-utils';

// Every root handed out and not yet removed: kept here so a test need not track its own.
const roots: HTMLElement[] = [];

export function add_root(): HTMLElement {
  const root = document.createElement('div');
  document.body.append(root);
  roots.push(root);
  return root;
}

// For afterEach, placed where the test file wants the page gone relative to its other clean-up.
export function remove_roots(): void {
  for (const root of roots.splice(0)) {
    act(() => render(null, root));
    root.remove();
  }
}
