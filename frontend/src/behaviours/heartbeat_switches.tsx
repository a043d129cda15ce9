// The heartbeat's check switches, for the settings panel.
import { useState } from 'preact/hooks';
import { list_heartbeat_checks, set_heartbeat_check, type HeartbeatSchedule } from './heartbeat';
import './behaviours.css';

const SCHEDULE_TEXT: Record<HeartbeatSchedule, string> = {
  every_15m: 'Every 15 minutes',
  every_30m: 'Every 30 minutes',
  every_1h: 'Every hour',
  daily_morning: 'Mornings, 7–9',
  daily_evening: 'Evenings, 17–19',
};

export function HeartbeatSwitches() {
  const [checks, set_checks] = useState(list_heartbeat_checks);
  return (
    <ul class="behaviour-switches">
      {checks.map((check) => (
        <li key={check.id} class="behaviour-switch-row">
          <span class="behaviour-switch-text">
            <span class="behaviour-switch-name">{check.name}</span>
            <span class="behaviour-switch-detail">{SCHEDULE_TEXT[check.schedule]}</span>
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
