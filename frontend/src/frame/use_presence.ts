// The assistant's presence (the header's face and the page's `data-emotion`) and the voice
// input that sets it while listening; what the voice hears goes to `on_text`.
import { useEffect, useState } from 'preact/hooks';
import type { Presence } from './header';
import { start_voice, stop_voice, type VoiceReport, type VoiceState } from './voice';

export function use_presence(on_text: (text: string) => void) {
  const [presence, set_presence] = useState<Presence>('idle');
  const [voice_state, set_voice_state] = useState<VoiceState>('idle');

  useEffect(() => {
    document.body.dataset.emotion = presence;
  }, [presence]);

  const on_voice_report = (report: VoiceReport) => {
    set_voice_state(report.state);
    if (report.state === 'idle') set_presence('idle');
    if (report.text !== undefined && report.text !== '') on_text(report.text);
  };

  const toggle_voice = () => {
    if (voice_state === 'listening') {
      stop_voice();
      set_voice_state('idle');
      set_presence('idle');
      return;
    }
    set_presence('listening');
    start_voice(on_voice_report);
  };

  return { presence, set_presence, voice_state, toggle_voice };
}
