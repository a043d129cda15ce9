import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import * as wake from './voice_wake';
import { VoiceWakeSettings } from './voice_wake_settings';
import { HeartbeatSwitches } from './heartbeat_switches';
import { add_root, remove_roots } from '../test_support/roots';

// A speech recognizer that the test drives: it hears what the test says.
class FakeRecognizer {
  static made: FakeRecognizer[] = [];
  continuous = false;
  interimResults = false;
  lang = '';
  maxAlternatives = 1;
  onresult: ((event: unknown) => void) | null = null;
  onerror: ((event: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  starts = 0;
  stops = 0;
  constructor() {
    FakeRecognizer.made.push(this);
  }
  start() {
    this.starts++;
  }
  stop() {
    this.stops++;
  }
  // One recognition event; each result is its list of alternatives' transcripts.
  hear(...results: string[][]) {
    this.onresult?.({ resultIndex: 0, results: results.map((alternatives) => alternatives.map((transcript) => ({ transcript }))) });
  }
}

let logs: string[];
let warnings: string[];
let root: HTMLElement;
const recognizer = () => FakeRecognizer.made[FakeRecognizer.made.length - 1]!;

beforeEach(() => {
  vi.useFakeTimers();
  FakeRecognizer.made = [];
  (window as unknown as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition = FakeRecognizer;
  logs = [];
  warnings = [];
  vi.spyOn(console, 'log').mockImplementation((...parts: unknown[]) => void logs.push(parts.map(String).join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...parts: unknown[]) => void warnings.push(parts.map(String).join(' ')));
  root = add_root();
});

afterEach(() => {
  wake.stop_voice_wake();
  remove_roots();
  document.querySelectorAll('.wake-badge').forEach((b) => b.remove());
  delete (window as unknown as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
  localStorage.clear();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('voice wake', () => {
  it('hears "hey kivo open my notes" as the trigger "hey kivo" and the command "open my notes"', async () => {
    const heard: Array<[string, string]> = [];
    const removed = wake.on_wake((trigger, command) => heard.push([trigger, command]));
    wake.start_voice_wake();
    const r = recognizer();
    expect([r.continuous, r.interimResults, r.maxAlternatives, r.starts]).toEqual([true, true, 3, 1]);
    expect(logs).toContain('[Kivo VoiceWake] Listening for: hey kivo, kivo, computer');

    r.hear(['Hey Kivo open my notes', 'hey keyvo open my notes']);
    expect(heard).toEqual([['hey kivo', 'open my notes']]);
    expect(logs).toContain('[Kivo VoiceWake] Wake word detected: "hey kivo" in "hey kivo open my notes"');
    expect(r.stops).toBe(1);
    const badge = document.querySelector('.wake-badge')!;
    expect([badge.textContent, badge.getAttribute('role'), badge.getAttribute('aria-live')]).toEqual(['✦ Listening...', 'status', 'assertive']);
    await vi.advanceTimersByTimeAsync(100);
    expect(r.starts).toBe(2);
    await vi.advanceTimersByTimeAsync(1900);
    expect(document.querySelector('.wake-badge')).toBeNull();

    r.hear(['kivo']);
    r.hear([], ['  the computer says no  ']);
    expect(heard.slice(1)).toEqual([
      ['kivo', ''],
      ['computer', 'says no'],
    ]);
    removed();
  });

  it('keeps listening through silence and ends, and stops for good when stopped', async () => {
    wake.start_voice_wake();
    const r = recognizer();
    r.onerror!({ error: 'no-speech' });
    await vi.advanceTimersByTimeAsync(500);
    r.onend!();
    await vi.advanceTimersByTimeAsync(500);
    expect(r.starts).toBe(3);
    r.onerror!({ error: 'not-allowed' });
    expect(logs).toContain('[Kivo VoiceWake] Error: not-allowed');

    wake.stop_voice_wake();
    r.onend!();
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.starts).toBe(3);
    expect(wake.is_voice_wake_listening()).toBe(false);
    expect(logs).toContain('[Kivo VoiceWake] Stopped');
  });

  it('stays off without a recognizer, and reads stored garbage as the defaults', () => {
    delete (window as unknown as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
    localStorage.setItem('kivo_voicewake_config', '{"enabled":"yes","triggers":"kivo","sensitivity":null}');
    expect(wake.load_voice_wake_config()).toEqual(wake.DEFAULT_VOICE_WAKE);
    wake.set_voice_wake({ enabled: true });
    expect(wake.is_voice_wake_listening()).toBe(false);
    expect(warnings).toContain('[Kivo VoiceWake] SpeechRecognition not available');
  });
});

describe('voice wake settings', () => {
  const field = () => root.querySelector<HTMLInputElement>('.voice-wake-field')!;
  const add = (text: string) =>
    act(() => {
      field().value = text;
      field().dispatchEvent(new Event('input', { bubbles: true }));
      root.querySelector<HTMLFormElement>('.voice-wake-add')!.requestSubmit();
    });

  it('switches listening on and off and keeps the trigger list', () => {
    act(() => render(<VoiceWakeSettings />, root));
    expect(root.textContent).toContain('Voice wake is off');
    expect(root.querySelector('.voice-wake-note')!.textContent).toBe(
      "Uses your browser's Speech Recognition API. Microphone access is required. Speech is recognised by the web engine's speech service, which may send audio over the network.",
    );
    act(() => root.querySelector<HTMLButtonElement>('[role=switch]')!.click());
    expect(wake.is_voice_wake_listening()).toBe(true);
    expect(root.textContent).toContain('Listening for wake words...');
    expect(root.textContent).toContain('Listening for: hey kivo, kivo, computer');

    add('  Jarvis ');
    add('jarvis');
    add('   ');
    expect(wake.load_voice_wake_config().triggers).toEqual(['hey kivo', 'kivo', 'computer', 'jarvis']);
    act(() => root.querySelector<HTMLButtonElement>('[aria-label=\'Remove "computer"\']')!.click());
    expect(JSON.parse(localStorage.getItem('kivo_voicewake_config')!)).toMatchObject({ enabled: true, triggers: ['hey kivo', 'kivo', 'jarvis'] });

    act(() => root.querySelector<HTMLButtonElement>('[role=switch]')!.click());
    expect(wake.is_voice_wake_listening()).toBe(false);
    expect(root.textContent).toContain('Voice wake is off');
  });

  it('disables its controls and says why where the web engine has no recognizer', () => {
    delete (window as unknown as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
    act(() => render(<VoiceWakeSettings />, root));
    expect(root.textContent).toContain("Voice wake needs speech recognition, which this window's web engine does not offer.");
    const controls = [...root.querySelectorAll<HTMLButtonElement | HTMLInputElement>('button, input')];
    expect(controls.length).toBeGreaterThan(0);
    expect(controls.every((c) => c.disabled)).toBe(true);
    expect(root.querySelector('.voice-wake-note')!.textContent).toBe("Uses your browser's Speech Recognition API. Microphone access is required.");
  });
});

describe('heartbeat switches', () => {
  it('shows each check by the enabled rule and writes the opposite of what it shows', () => {
    localStorage.setItem('kivo_heartbeat_config', JSON.stringify({ battery_watch: false }));
    act(() => render(<HeartbeatSwitches />, root));
    const state = () => [...root.querySelectorAll('[role=switch]')].map((s) => `${s.getAttribute('aria-label')}=${s.getAttribute('aria-checked')}`);
    expect(state()).toEqual([
      'Check for new messages=true',
      'Check upcoming events=true',
      'Monitor battery=false',
      'Weather update=false',
      'Morning briefing=false',
    ]);
    act(() => root.querySelector<HTMLButtonElement>('[aria-label="Weather update"]')!.click());
    act(() => root.querySelector<HTMLButtonElement>('[aria-label="Monitor battery"]')!.click());
    expect(JSON.parse(localStorage.getItem('kivo_heartbeat_config')!)).toEqual({ battery_watch: true, weather_update: true });
    expect(state()[3]).toBe('Weather update=true');
  });
});
