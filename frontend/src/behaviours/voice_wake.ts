// Voice wake: listens through the web view's speech recognition for a trigger phrase and hands
// what follows it to the frame, which puts it in the composer.
import { read_json, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface VoiceWakeConfig {
  enabled: boolean;
  triggers: string[];
  sensitivity: number; // kept for the settings, not read
}

export const DEFAULT_VOICE_WAKE: VoiceWakeConfig = { enabled: false, triggers: ['hey kivo', 'kivo', 'computer'], sensitivity: 0.7 };

export const NO_RECOGNIZER_LINE = "Voice wake needs speech recognition, which this window's web engine does not offer.";
// Where the web engine recognizes speech at all, it does so through a hosted service: nothing may
// claim that the audio stays on this machine.
export const RECOGNIZER_LINE = "Speech is recognised by the web engine's speech service, which may send audio over the network.";

interface Alternative {
  transcript: string;
}

interface RecognitionEvent {
  resultIndex: number;
  results: ArrayLike<ArrayLike<Alternative>>;
}

interface Recognizer {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  maxAlternatives: number;
  onresult: ((event: RecognitionEvent) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

type RecognizerClass = new () => Recognizer;

function recognizer_class(): RecognizerClass | undefined {
  const w = window as unknown as { SpeechRecognition?: RecognizerClass; webkitSpeechRecognition?: RecognizerClass };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition;
}

export function voice_wake_supported(): boolean {
  return recognizer_class() !== undefined;
}

// Stored values over the defaults; a stored field of the wrong kind keeps its default.
export function load_voice_wake_config(): VoiceWakeConfig {
  const stored = read_json(STORAGE_KEYS.voicewake_config);
  const config = { ...DEFAULT_VOICE_WAKE, triggers: [...DEFAULT_VOICE_WAKE.triggers] };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return config;
  const s = stored as Record<string, unknown>;
  if (typeof s.enabled === 'boolean') config.enabled = s.enabled;
  if (Array.isArray(s.triggers)) config.triggers = s.triggers.filter((t): t is string => typeof t === 'string' && t.trim() !== '');
  if (typeof s.sensitivity === 'number') config.sensitivity = s.sensitivity;
  return config;
}

let recognizer: Recognizer | null = null;
let listening = false;
const wake_listeners = new Set<(trigger: string, command: string) => void>();
const state_listeners = new Set<() => void>();

export function is_voice_wake_listening(): boolean {
  return listening;
}

export function on_wake(listener: (trigger: string, command: string) => void): () => void {
  wake_listeners.add(listener);
  return () => wake_listeners.delete(listener);
}

// For the settings, which show whether it listens.
export function on_voice_wake_state(listener: () => void): () => void {
  state_listeners.add(listener);
  return () => state_listeners.delete(listener);
}

function set_listening(value: boolean): void {
  listening = value;
  for (const listener of [...state_listeners]) listener();
}

function restart_later(ms: number): void {
  setTimeout(() => {
    if (!listening || !recognizer) return;
    try {
      recognizer.start();
    } catch {
      // already running, or refused: the next end tries again
    }
  }, ms);
}

function chime(): void {
  try {
    const Context = (window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext }).AudioContext ??
      (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Context) return;
    const audio = new Context();
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    const t = audio.currentTime;
    oscillator.frequency.setValueAtTime(880, t);
    oscillator.frequency.setValueAtTime(1320, t + 0.08);
    gain.gain.setValueAtTime(0.15, t);
    gain.gain.exponentialRampToValueAtTime(0.001, t + 0.25);
    oscillator.connect(gain);
    gain.connect(audio.destination);
    oscillator.start(t);
    oscillator.stop(t + 0.25);
    setTimeout(() => void audio.close().catch(() => {}), 500);
  } catch {
    // no sound is no reason to miss the wake word
  }
}

function show_badge(): void {
  const badge = document.createElement('div');
  badge.className = 'wake-badge';
  badge.setAttribute('role', 'status');
  badge.setAttribute('aria-live', 'assertive');
  badge.textContent = '✦ Listening...';
  document.body.append(badge);
  requestAnimationFrame(() => badge.classList.add('wake-badge-shown'));
  setTimeout(() => {
    badge.classList.remove('wake-badge-shown');
    setTimeout(() => badge.remove(), 400);
  }, 1500);
}

// The words after the last occurrence of the trigger.
export function command_after(transcript: string, trigger: string): string {
  return transcript.slice(transcript.lastIndexOf(trigger) + trigger.length).trim();
}

function heard(event: RecognitionEvent, triggers: string[]): void {
  for (let i = event.resultIndex; i < event.results.length; i++) {
    const first = event.results[i]?.[0];
    if (!first || typeof first.transcript !== 'string') continue;
    const transcript = first.transcript.toLowerCase().trim();
    for (const raw of triggers) {
      const trigger = raw.toLowerCase();
      if (!trigger || !transcript.includes(trigger)) continue;
      console.log(`[Kivo VoiceWake] Wake word detected: "${trigger}" in "${transcript}"`);
      chime();
      show_badge();
      const command = command_after(transcript, trigger);
      for (const listener of [...wake_listeners]) listener(trigger, command);
      try {
        recognizer?.stop();
      } catch {
        // stopping twice is harmless
      }
      restart_later(100);
      return;
    }
  }
}

export function start_voice_wake(): void {
  if (listening) return;
  const Recognizer = recognizer_class();
  if (!Recognizer) {
    console.warn('[Kivo VoiceWake] SpeechRecognition not available');
    return;
  }
  const config = load_voice_wake_config();
  const r = new Recognizer();
  r.continuous = true;
  r.interimResults = true;
  r.lang = navigator.language || 'en-US';
  r.maxAlternatives = 3;
  r.onresult = (event) => {
    // Read afresh, so a trigger added or removed in the settings counts at once.
    if (recognizer === r) heard(event, load_voice_wake_config().triggers);
  };
  r.onerror = (event) => {
    if (recognizer !== r) return;
    if (event.error === 'no-speech' || event.error === 'aborted') restart_later(500);
    else console.log(`[Kivo VoiceWake] Error: ${event.error}`);
  };
  r.onend = () => {
    if (recognizer === r && listening) restart_later(500);
  };
  recognizer = r;
  set_listening(true);
  try {
    r.start();
    console.log(`[Kivo VoiceWake] Listening for: ${config.triggers.join(', ')}`);
  } catch (error) {
    console.log('[Kivo VoiceWake] Start failed:', error);
    recognizer = null;
    set_listening(false);
  }
}

export function stop_voice_wake(): void {
  const r = recognizer;
  recognizer = null;
  set_listening(false);
  try {
    r?.stop();
  } catch {
    // already stopped
  }
  console.log('[Kivo VoiceWake] Stopped');
}

export function set_voice_wake(change: Partial<VoiceWakeConfig>): VoiceWakeConfig {
  const config = { ...load_voice_wake_config(), ...change };
  write_json(STORAGE_KEYS.voicewake_config, config);
  if (config.enabled) start_voice_wake();
  else if (listening) stop_voice_wake();
  return config;
}
