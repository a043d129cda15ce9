import { afterEach, describe, expect, it, vi } from 'vitest';
import { start_voice, stop_voice, type VoiceReport } from './voice';

class FakeRecognition {
  static last: FakeRecognition;
  continuous = false;
  interimResults = false;
  lang = '';
  maxAlternatives = 0;
  onstart: (() => void) | null = null;
  onresult: ((event: { resultIndex: number; results: unknown[] }) => void) | null = null;
  onerror: ((event: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  start = vi.fn(() => this.onstart?.());
  stop = vi.fn(() => this.onend?.());
  constructor() {
    FakeRecognition.last = this;
  }
}

const result = (transcript: string, isFinal: boolean) => Object.assign([{ transcript }], { isFinal });

afterEach(() => {
  stop_voice();
  vi.unstubAllGlobals();
});

describe('voice input', () => {
  function listen() {
    vi.stubGlobal('webkitSpeechRecognition', FakeRecognition);
    const reports: VoiceReport[] = [];
    start_voice((r) => reports.push(r));
    return { reports, recognition: FakeRecognition.last };
  }

  it('listens continuously in English and reports final pieces plus the interim one', () => {
    const { reports, recognition } = listen();
    expect([recognition.continuous, recognition.interimResults, recognition.lang, recognition.maxAlternatives]).toEqual([true, true, 'en-US', 1]);
    recognition.onresult!({ resultIndex: 0, results: [result('open my', true), result('calen', false)] });
    recognition.onresult!({ resultIndex: 1, results: [result('open my', true), result('calendar', true)] });
    recognition.onend!();
    expect(reports).toEqual([
      { state: 'listening' },
      { state: 'listening', text: 'open my calen' },
      { state: 'listening', text: 'open my calendar' },
      { state: 'processing', text: 'open my calendar' },
    ]);
  });

  it.each([
    ['not-allowed', 'Microphone access denied. Enable it in System Settings → Privacy → Microphone.'],
    ['network', 'Voice error: network'],
  ])('reports the error %s', (code, text) => {
    const { reports, recognition } = listen();
    recognition.onerror!({ error: code });
    expect(reports.at(-1)).toEqual({ state: 'error', text });
  });

  it('restarts on silence instead of reporting it', () => {
    const { reports, recognition } = listen();
    recognition.onerror!({ error: 'no-speech' });
    expect(recognition.start).toHaveBeenCalledTimes(2);
    expect(reports.every((r) => r.state === 'listening')).toBe(true);
  });

  it('ignores the end of a recognition it has already replaced', () => {
    const { reports, recognition } = listen();
    const first = recognition;
    start_voice((r) => reports.push(r));
    const count = reports.length;
    first.onend!();
    expect(reports.length).toBe(count);
  });
});
