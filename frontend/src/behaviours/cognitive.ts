// Cognitive state modules, initialised once per page life in a fixed order.
export const COGNITIVE_MODULES = [
  'circadian',
  'valence',
  'attention',
  'social',
  'habits',
  'confidence',
  'metacognition',
  'curiosity',
] as const;

let initialised = false;

export function init_cognitive_modules(init: (name: string) => void = () => {}): void {
  if (initialised) return;
  initialised = true;
  for (const name of COGNITIVE_MODULES) {
    try {
      init(name);
    } catch (error) {
      console.warn(`[Kivo CognitiveCore] ${name} failed to init:`, error);
    }
  }
}

// ---------------------------------------------------------------- what the chat reads and feeds

export interface SocialState {
  messageCount: number;
  questionCount: number;
  messageLengths: number[]; // the last 10
  responseLatencies: number[]; // seconds, the last 10
  lastMessageAt: number; // epoch ms; the start of the state before the first message
  style: 'standard' | 'terse' | 'verbose' | 'urgent';
  mood: 'neutral' | 'frustrated' | 'positive' | 'stressed';
}

export interface ValenceState {
  polarity: number; // -1 to 1
  arousal: number; // 0 to 1
  recentLengths: number[]; // the last 10 message lengths
  consecutiveFailures: number;
}

export interface StrategyInsight {
  pattern: string;
  confidence: number;
  evidenceCount: number;
}

export interface CuriosityGap {
  entity: string;
  firstMention: number;
  mentionCount: number;
  contexts: string[];
  resolved: boolean;
  asked: boolean;
  lastAsked: number;
}

// The started core as the chat turn sees it: the state it reads for the system prompt and the
// state it updates for each message.
export interface CognitiveCore {
  phase: () => string;
  tone_modifier: () => string;
  social: SocialState;
  valence: ValenceState;
  shift_valence: (trigger: string, polarity: number, arousal: number) => void;
  confidence_accuracy: () => number;
  calibration_error: () => number;
  insights: () => StrategyInsight[];
  gaps: () => CuriosityGap[];
  store_gaps: (gaps: CuriosityGap[]) => void;
  publish: (event: Record<string, unknown>) => void;
}

// The core once started; the modules are not built yet, so there is none.
export function cognitive_core(): CognitiveCore | null {
  return null;
}

// A user-activity event on the cognitive bus; nobody listens yet.
export function emit_user_activity(_kind: string = 'message'): void {}

// The metacognition reflection after each chat turn; nothing to reflect on yet.
export async function reflect_on_strategies(): Promise<void> {}

// ---------------------------------------------------------------- event bus

export interface CognitiveEvent {
  type: string;
  [field: string]: unknown;
}

type CognitiveHandler = (event: CognitiveEvent) => void;

const handlers = new Map<string, CognitiveHandler[]>();

// `type` is an event type or "*" for every event.
export function subscribe_cognitive(type: string, handler: CognitiveHandler): () => void {
  handlers.set(type, [...(handlers.get(type) ?? []), handler]);
  return () => handlers.set(type, (handlers.get(type) ?? []).filter((h) => h !== handler));
}

// Handlers of the event's own type first, then the "*" ones; a failing handler is skipped.
export function publish_cognitive(event: CognitiveEvent): void {
  for (const handler of [...(handlers.get(event.type) ?? []), ...(handlers.get('*') ?? [])]) {
    try {
      handler(event);
    } catch {
      // one module's fault stays its own
    }
  }
}

export function emit_tool_outcome(tool: string, success: boolean, durationMs: number): void {
  publish_cognitive({ type: 'tool_outcome', tool, success, durationMs });
}
