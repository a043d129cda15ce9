// Voice input through the web view's speech recognition.

export type VoiceState = 'idle' | 'listening' | 'processing' | 'error';

export interface VoiceReport {
  state: VoiceState;
  text?: string;
}

interface RecognitionResult {
  isFinal: boolean;
  0: { transcript: string };
}

interface Recognition {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  maxAlternatives: number;
  onstart: (() => void) | null;
  onresult: ((event: { resultIndex: number; results: ArrayLike<RecognitionResult> }) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

type RecognitionConstructor = new () => Recognition;

function recognition_class(): RecognitionConstructor | undefined {
  const w = window as unknown as { SpeechRecognition?: RecognitionConstructor; webkitSpeechRecognition?: RecognitionConstructor };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition;
}

let supported: boolean | undefined;

// Checked once per page life.
export function voice_supported(): boolean {
  supported ??= recognition_class() !== undefined;
  return supported;
}

let current: Recognition | null = null;

export function stop_voice(): void {
  const recognition = current;
  current = null;
  recognition?.stop();
}

export function start_voice(report: (r: VoiceReport) => void): void {
  stop_voice();
  const Recognition = recognition_class();
  if (!Recognition) {
    report({ state: 'error', text: 'Could not start voice recognition' });
    return;
  }
  const recognition = new Recognition();
  recognition.continuous = true;
  recognition.interimResults = true;
  recognition.lang = 'en-US';
  recognition.maxAlternatives = 1;
  let finals = '';
  recognition.onstart = () => report({ state: 'listening' });
  recognition.onresult = (event) => {
    let interim = '';
    for (let i = event.resultIndex; i < event.results.length; i++) {
      const result = event.results[i]!;
      if (result.isFinal) finals += `${result[0].transcript} `;
      else interim = result[0].transcript;
    }
    report({ state: 'listening', text: (finals + interim).trim() });
  };
  recognition.onerror = (event) => {
    if (event.error === 'no-speech') {
      try {
        recognition.start();
      } catch {
        // already running again
      }
      return;
    }
    const text =
      event.error === 'not-allowed'
        ? 'Microphone access denied. Enable it in System Settings → Privacy → Microphone.'
        : `Voice error: ${event.error}`;
    report({ state: 'error', text });
  };
  recognition.onend = () => {
    if (current !== recognition) return;
    report({ state: 'processing', text: finals.trim() });
  };
  current = recognition;
  try {
    recognition.start();
  } catch {
    current = null;
    report({ state: 'error', text: 'Could not start voice recognition' });
  }
}
