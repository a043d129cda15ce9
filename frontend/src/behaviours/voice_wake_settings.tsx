// Voice wake's settings: the switch, the trigger phrases and what it listens for.
import { X } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import {
  is_voice_wake_listening,
  load_voice_wake_config,
  NO_RECOGNIZER_LINE,
  RECOGNIZER_LINE,
  on_voice_wake_state,
  set_voice_wake,
  voice_wake_supported,
} from './voice_wake';
import './behaviours.css';

export function VoiceWakeSettings() {
  const [config, set_config] = useState(load_voice_wake_config);
  const [listening, set_listening] = useState(is_voice_wake_listening);
  const [draft, set_draft] = useState('');
  const supported = voice_wake_supported();

  useEffect(() => on_voice_wake_state(() => set_listening(is_voice_wake_listening())), []);

  const add = () => {
    const trigger = draft.trim().toLowerCase();
    if (!trigger || config.triggers.includes(trigger)) return;
    set_config(set_voice_wake({ triggers: [...config.triggers, trigger] }));
    set_draft('');
  };

  return (
    <div class="voice-wake">
      <div class="behaviour-switch-row">
        <span class="behaviour-switch-text">
          <span class="behaviour-switch-name" id="voice-wake-name">
            Voice Wake
          </span>
          <span class="behaviour-switch-detail">{listening ? 'Listening for wake words...' : 'Say a trigger phrase to activate Kivo'}</span>
        </span>
        <button
          type="button"
          role="switch"
          class="behaviour-switch"
          aria-checked={config.enabled}
          aria-labelledby="voice-wake-name"
          disabled={!supported}
          onClick={() => set_config(set_voice_wake({ enabled: !config.enabled }))}
        >
          <span class="behaviour-switch-knob" />
        </button>
      </div>
      {!supported && <p class="voice-wake-missing">{NO_RECOGNIZER_LINE}</p>}

      <div class="voice-wake-heading">Trigger Phrases</div>
      <ul class="voice-wake-triggers">
        {config.triggers.map((trigger) => (
          <li key={trigger} class="voice-wake-trigger">
            "{trigger}"
            <button
              type="button"
              class="icon-btn"
              aria-label={`Remove "${trigger}"`}
              title="Remove"
              disabled={!supported}
              onClick={() => set_config(set_voice_wake({ triggers: config.triggers.filter((t) => t !== trigger) }))}
            >
              <X size={13} />
            </button>
          </li>
        ))}
      </ul>
      <form
        class="voice-wake-add"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <input
          class="voice-wake-field"
          type="text"
          value={draft}
          placeholder={'e.g. "jarvis", "assistant"'}
          aria-label="New trigger phrase"
          disabled={!supported}
          onInput={(event) => set_draft(event.currentTarget.value)}
        />
        <button type="submit" class="btn btn-small" disabled={!supported}>
          Add
        </button>
      </form>
      <p class="voice-wake-status">{listening ? `Listening for: ${config.triggers.join(', ')}` : 'Voice wake is off'}</p>
      <p class="voice-wake-note">
        Uses your browser's Speech Recognition API. Microphone access is required.
        {supported && ` ${RECOGNIZER_LINE}`}
      </p>
    </div>
  );
}
