import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { CrashGuard } from './crash_guard';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;
let broken: boolean;
let logged: string[];

function Dashboard() {
  if (broken) throw new Error('stats missing');
  return <div class="dashboard">Stats</div>;
}

beforeEach(() => {
  broken = true;
  logged = [];
  vi.spyOn(console, 'error').mockImplementation((...parts: unknown[]) => void logged.push(parts.map(String).join(' ')));
  root = add_root();
});

afterEach(() => {
  remove_roots();
  vi.restoreAllMocks();
});

describe('CrashGuard', () => {
  it('logs the failure, shows the feature as unavailable, keeps the rest of the page and retries on request', async () => {
    act(() =>
      render(
        <main>
          <CrashGuard name="Improvement Dashboard">
            <Dashboard />
          </CrashGuard>
          <p class="rest">Chat goes on</p>
        </main>,
        root,
      ),
    );
    expect(logged).toContain('[Kivo Improvement Dashboard] Crashed: stats missing');
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('Improvement Dashboard unavailable');
    expect(root.querySelector('.rest')?.textContent).toBe('Chat goes on');

    broken = false;
    await act(() => root.querySelector('button')!.click());
    expect(root.querySelector('.dashboard')?.textContent).toBe('Stats');
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });

  it('shows the replacement its host gives instead', () => {
    act(() =>
      render(
        <CrashGuard name="Canvas" fallback={<p class="instead">Canvas closed</p>}>
          <Dashboard />
        </CrashGuard>,
        root,
      ),
    );
    expect(root.textContent).toBe('Canvas closed');
    expect(logged).toContain('[Kivo Canvas] Crashed: stats missing');
  });
});
