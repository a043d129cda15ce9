// The switch of the project health watcher, for the settings' Automation section. The watcher
// reads the stored value at each check, so a change counts from its next timer.
import { useState } from 'preact/hooks';
import { write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { project_watcher_enabled } from '../tools/health_watcher';

export function ProjectWatcherSwitch() {
  const [on, set_on] = useState(project_watcher_enabled);
  return (
    <label class="setting-switch">
      <span class="setting-switch-text">
        <span class="setting-switch-name">Project health checks</span>
        <span class="setting-switch-line">
          Every 5 minutes, runs the build checks of the projects in ~/Code, ~/Projects, ~/Developer and ~/Desktop. For Rust and Node projects these run the projects' own build scripts and tools, which can run any code a downloaded project holds, and may contact the package registries.
        </span>
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={on}
        onChange={(event) => {
          const next = event.currentTarget.checked;
          set_on(next);
          write_text(STORAGE_KEYS.project_watcher_enabled, next ? 'true' : 'false');
        }}
      />
    </label>
  );
}
