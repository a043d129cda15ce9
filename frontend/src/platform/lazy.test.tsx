import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { Loading, lazy_module, lazy_view } from './lazy';

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.restoreAllMocks();
});

// A loader the test answers by hand, one answer per call.
function loader() {
  const calls: Array<{ ok: (m: { Hello: (p: { name: string }) => preact.JSX.Element }) => void; fail: (e: Error) => void }> = [];
  const load = () =>
    new Promise<{ Hello: (p: { name: string }) => preact.JSX.Element }>((ok, fail) => {
      calls.push({ ok, fail });
    });
  return { calls, load };
}
const Hello = (p: { name: string }) => <p class="hello">Hello {p.name}</p>;

describe('lazy_module', () => {
  it('loads once for any number of callers, and again after a failure', async () => {
    const { calls, load } = loader();
    const lazy = lazy_module(load);
    const first = lazy.load();
    expect(lazy.load()).toBe(first);
    calls[0]!.fail(new Error('missing file'));
    await expect(first).rejects.toThrow('missing file');
    expect(lazy.current()).toBeUndefined();
    const second = lazy.load();
    expect(calls).toHaveLength(2);
    calls[1]!.ok({ Hello });
    await second;
    expect(lazy.current()?.Hello).toBe(Hello);
  });
});

describe('lazy_view', () => {
  it('shows the stand-in while loading, a notice with Try again when the load fails, and the part once loaded', async () => {
    const { calls, load } = loader();
    const lazy = lazy_module(load);
    const View = lazy_view(lazy, (m) => m.Hello, 'Greeting', { loading: Loading, around: (inner) => <section class="around">{inner}</section> });
    act(() => render(<View name="Ada" />, root));
    // The view's own handlers run before the test's, on the same load.
    const loading = lazy.load();
    expect(root.querySelector('.around [role="status"]')?.textContent).toBe('Loading…');

    await act(async () => {
      calls[0]!.fail(new Error('Failed to fetch dynamically imported module'));
      await loading.catch(() => {});
    });
    expect(root.querySelector('.around [role="alert"]')?.textContent).toContain('Greeting could not be loaded.');
    const again = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Try again')!;
    act(() => again.click());
    expect(calls).toHaveLength(2);
    expect(root.querySelector('[role="alert"]')).toBeNull();

    await act(async () => {
      calls[1]!.ok({ Hello });
      await lazy.load();
    });
    expect(root.innerHTML).toBe('<p class="hello">Hello Ada</p>');

    // A second view of a loaded part draws at once.
    const other = document.createElement('div');
    act(() => render(<View name="Grace" />, other));
    expect(other.textContent).toBe('Hello Grace');
    act(() => render(null, other));
  });
});
