import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, it } from 'vitest';
import { project_watcher_enabled } from '../tools/health_watcher';
import { ProjectWatcherSwitch } from './project_watcher_switch';
import { add_root, remove_roots } from '../test_support/roots';

afterEach(() => {
  remove_roots();
  localStorage.clear();
});

it('is off until turned on, and stores each change for the watcher', () => {
  const host = add_root();
  act(() => render(<ProjectWatcherSwitch />, host));
  const toggle = host.querySelector<HTMLInputElement>('input[role="switch"]')!;
  expect(toggle.checked).toBe(false);
  expect(host.textContent).toContain('Project health checks');
  expect(host.textContent).toContain('Type-checks and audits the projects in ~/Code, ~/Projects, ~/Developer and ~/Desktop every 5 minutes. Runs their build checks.');

  act(() => toggle.click());
  expect(localStorage.getItem('kivo_project_watcher_enabled')).toBe('true');
  expect(project_watcher_enabled()).toBe(true);
  act(() => toggle.click());
  expect(localStorage.getItem('kivo_project_watcher_enabled')).toBe('false');
  expect(project_watcher_enabled()).toBe(false);
});
