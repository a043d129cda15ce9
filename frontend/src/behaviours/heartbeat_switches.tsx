// The heartbeat's check switches, for the settings panel.
import { useState } from 'preact/hooks';
import { check_schedule_label } from '../panels/settings_logic';
import { list_heartbeat_checks, set_heartbeat_check } from './heartbeat';
import './behaviours.css';

export function HeartbeatSwitches() {
  const [checks, set_checks] = useState(list_heartbeat_checks);
  return (
    <ul class="behaviour-switches">
      {checks.map((check) => (
        <li key={check.id} class="behaviour-switch-row">
          <span class="behaviour-switch-text">
            <span class="behaviour-switch-name">{check.name}</span>
            <span class="behaviour-switch-detail">{check_schedule_label(check.schedule)}</span>
          </span>
          <button
            type="button"
            role="switch"
            class="behaviour-switch"
            aria-checked={check.enabled}
            aria-label={check.name}
            onClick={() => {
              set_heartbeat_check(check.id, !check.enabled);
              set_checks(list_heartbeat_checks());
            }}
          >
            <span class="behaviour-switch-knob" />
          </button>
        </li>
      ))}
    </ul>
  );
}
