import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { ErrorGuard } from './error_guard';
import { add_root, remove_roots } from '../test_support/roots';

let fail_with: unknown = null;
function Fragile() {
  if (fail_with !== null) throw fail_with;
  return <p>drawn</p>;
}

function mount() {
  const root = add_root();
  act(() => {
    render(
      <ErrorGuard>
        <Fragile />
      </ErrorGuard>,
      root,
    );
  });
  return root;
}

afterEach(() => {
  remove_roots();
  fail_with = null;
  vi.restoreAllMocks();
});

describe('ErrorGuard', () => {
  it.each([
    { thrown: new Error('db locked'), shown: 'db locked' },
    { thrown: new Error(''), shown: 'An unexpected error occurred' },
    { thrown: { code: 7 }, shown: 'An unexpected error occurred' },
  ])('shows its texts for $thrown and logs it', ({ thrown, shown }) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fail_with = thrown;
    const root = mount();
    expect(root.querySelector('h2')?.textContent).toBe('Something went wrong');
    expect(root.querySelector('p')?.textContent).toBe(shown);
    expect(root.querySelector('button')?.textContent).toBe(' Try again');
    expect(root.querySelector('button svg')).not.toBeNull();
    expect(log).toHaveBeenCalledWith('[Kivo] Error caught by boundary:', thrown, expect.anything());
  });

  it('draws the page again after Try again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fail_with = new Error('once');
    const root = mount();
    fail_with = null;
    act(() => root.querySelector('button')!.click());
    expect(root.textContent).toBe('drawn');
  });
});
