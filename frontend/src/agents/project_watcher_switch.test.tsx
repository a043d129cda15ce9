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
  expect(host.querySelector('.setting-switch-line')!.textContent).toBe(
    "Every 5 minutes, runs the build checks of the projects in ~/Code, ~/Projects, ~/Developer and ~/Desktop. For Rust and Node projects these run the projects' own build scripts and tools, which can run any code a downloaded project holds, and may contact the package registries.",
  );

  act(() => toggle.click());
  expect(localStorage.getItem('kivo_project_watcher_enabled')).toBe('true');
  expect(project_watcher_enabled()).toBe(true);
  act(() => toggle.click());
  expect(localStorage.getItem('kivo_project_watcher_enabled')).toBe('false');
  expect(project_watcher_enabled()).toBe(false);
});
