import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { Loading, lazy_module, lazy_view } from './lazy';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

beforeEach(() => {
  root = add_root();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  remove_roots();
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
  it("loads once for any number of callers, and a failure stands for the page's life", async () => {
    const { calls, load } = loader();
    const lazy = lazy_module(load);
    const first = lazy.load();
    expect(lazy.load()).toBe(first);
    calls[0]!.fail(new Error('missing file'));
    await expect(first).rejects.toThrow('missing file');
    await expect(lazy.load()).rejects.toThrow('missing file');
    expect(calls).toHaveLength(1);
    expect(lazy.current()).toBeUndefined();
  });
});

describe('lazy_view', () => {
  it('shows the stand-in while loading and the part once loaded; another view of it draws at once', async () => {
    const { calls, load } = loader();
    const lazy = lazy_module(load);
    const View = lazy_view(lazy, (m) => m.Hello, 'Greeting', { loading: Loading });
    act(() => render(<View name="Ada" />, root));
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Loading…');
    // The view's own handlers run before the test's, on the same load.
    await act(async () => {
      calls[0]!.ok({ Hello });
      await lazy.load();
    });
    expect(root.innerHTML).toBe('<p class="hello">Hello Ada</p>');

    const other = add_root();
    act(() => render(<View name="Grace" />, other));
    expect(other.textContent).toBe('Hello Grace');
  });

  it('says in place that a part could not be loaded, with Try again', async () => {
    const { calls, load } = loader();
    const lazy = lazy_module(load);
    const View = lazy_view(lazy, (m) => m.Hello, 'Greeting', { loading: Loading, around: (inner) => <section class="around">{inner}</section> });
    act(() => render(<View name="Ada" />, root));
    const loading = lazy.load();
    await act(async () => {
      calls[0]!.fail(new Error('Failed to fetch dynamically imported module'));
      await loading.catch(() => {});
    });
    expect(root.querySelector('.around [role="alert"] .guard-title')?.textContent).toBe('Greeting could not be loaded.');
    expect([...root.querySelectorAll('.around button')].map((b) => b.textContent)).toEqual(['Try again']);
    expect(console.error).toHaveBeenCalledWith('[Kivo] Could not load part of the page:', expect.any(Error));
  });
});
