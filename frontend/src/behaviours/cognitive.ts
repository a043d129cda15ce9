// The cognitive core: eight small modules that learn the user's rhythm, mood, habits and the
// assistant's own reliability from the events on the cognitive bus, keep their state in local
// storage and feed tone and strategy notes into the system prompt.
import { generate_local, generate_within_limit, type GenerateOptions } from '../chat/local_model';
import { model_for_role } from '../chat/model_tiers';
import { read_json, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { CognitiveBus, PAGE_BUS, type CognitiveEvent } from './cognitive_bus';

export { emit_tool_outcome, emit_user_activity, publish_cognitive, subscribe_cognitive, type CognitiveEvent } from './cognitive_bus';

// ---------------------------------------------------------------- reading stored state

const is_object = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function num(value: unknown, fallback: number, low = -Infinity, high = Infinity): number {
  return finite(value) ? clamp(value, low, high) : fallback;
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

function one_of<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

// The first `cap` entries that read as items; entries that do not are left out.
function list<T>(value: unknown, cap: number, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    if (out.length >= cap) break;
    const read_item = read(item);
    if (read_item !== null) out.push(read_item);
  }
  return out;
}

export interface CognitiveStore {
  read: (key: string) => unknown;
  write: (key: string, value: unknown) => void;
}

const PAGE_STORE: CognitiveStore = { read: read_json, write: write_json };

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
  lastValidated: number;
}

export interface CuriosityGap {
  entity: string;
  firstMentioned: number;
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
  publish: (event: CognitiveEvent) => void;
}

// ---------------------------------------------------------------- module states

export const PHASE_TONES = {
  dawn: "Be warm and energetic. It's the start of the day — help the user get oriented.",
  morning: 'Be productive and focused. The user is in work mode.',
  midday: 'Be brief and efficient. The user may be taking a break or in meetings.',
  afternoon: 'Be supportive and steady. Afternoon energy — help maintain focus.',
  evening: 'Be relaxed and reflective. The workday is winding down.',
  night: 'Be gentle and soft. Keep responses short. The user is winding down.',
  deep_night: 'Minimal responses only. The user may be working late — be supportive but brief.',
} as const;

export type Phase = keyof typeof PHASE_TONES;
const PHASES = Object.keys(PHASE_TONES) as Phase[];

interface ValenceEvent {
  timestamp: number;
  trigger: string;
  polarity: number;
  arousal: number;
}

interface ValenceStored {
  current: { polarity: number; arousal: number };
  trend: 'stable' | 'improving' | 'declining';
  events: ValenceEvent[]; // newest first
  consecutiveFailures: number;
  userMessageLengths: number[];
}

interface CircadianStored {
  wakeHour: number;
  peakHour: number;
  windDownHour: number;
  sleepHour: number;
  interactionsByHour: number[];
  daysTracked: number;
  lastPhase: Phase;
}

export type HabitStatus = 'emerging' | 'forming' | 'habitual';
export type TrustPolicy = 'ask' | 'suggest' | 'auto';

export interface HabitPattern {
  id: string;
  sequence: string[];
  occurrenceCount: number;
  lastOccurrence: number;
  status: HabitStatus;
  timeOfDay: number;
}

export interface ToolTrust {
  toolName: string;
  approvalCount: number;
  denialCount: number;
  autoCount: number;
  trustScore: number;
  policy: TrustPolicy;
}

// Records keyed by a tool's or a domain's name live in maps, so that any name ("constructor",
// "__proto__") is an ordinary key; they are stored as plain objects.
interface HabitsStored {
  patterns: HabitPattern[];
  trust: Map<string, ToolTrust>;
  recentActions: Array<{ tool: string; timestamp: number }>; // oldest first
}

interface Prediction {
  timestamp: number;
  domain: string;
  correct: boolean;
  confidence: number;
}

interface ConfidenceStored {
  predictions: Map<string, Prediction[]>; // newest first per domain
  totalCorrect: number;
  totalPredictions: number;
}

interface Strategy {
  taskType: string;
  approach: string;
  outcome: string;
}

interface MetacognitionStored {
  strategies: Strategy[];
  insights: StrategyInsight[];
  reflectionsDone: number;
}

interface CuriosityStored {
  gaps: CuriosityGap[];
  askedThisSession: number;
  lastCuriosityAction: number;
}

export type SystemName = 'attention' | 'valence' | 'metacognition' | 'habits' | 'circadian' | 'social' | 'curiosity' | 'confidence';

export interface DevelopmentIndex {
  overall: number;
  stage: 'newborn' | 'infant' | 'child' | 'adolescent' | 'adult' | 'sage';
  daysActive: number;
  systems: Record<SystemName, number>;
}

const MAX_EVENTS = 50;
const MAX_LENGTHS = 10;
const MAX_PATTERNS = 100;
const MAX_RECENT_ACTIONS = 30;
const MAX_PREDICTIONS = 20;
const MAX_INSIGHTS = 50;
const MAX_GAPS = 30;
const MAX_CONTEXTS = 5;
// The stored strategies have no cap of their own in use, but a stored list is still read within a
// bound: a corrupt value cannot make the page walk a million entries.
const MAX_STRATEGIES = 200;
const MAX_TRUST_RECORDS = 200;
const MAX_DOMAINS = 50;

const read_valence_event = (v: unknown): ValenceEvent | null =>
  is_object(v) && finite(v.timestamp)
    ? { timestamp: v.timestamp, trigger: text(v.trigger), polarity: num(v.polarity, 0, -1, 1), arousal: num(v.arousal, 0, 0, 1) }
    : null;

const read_length = (v: unknown): number | null => (finite(v) && v >= 0 ? v : null);

function read_valence(stored: unknown): ValenceStored {
  const s = is_object(stored) ? stored : {};
  const current = is_object(s.current) ? s.current : {};
  return {
    current: { polarity: num(current.polarity, 0, -1, 1), arousal: num(current.arousal, 0, 0, 1) },
    trend: one_of(s.trend, ['stable', 'improving', 'declining'] as const, 'stable'),
    events: list(s.events, MAX_EVENTS, read_valence_event),
    consecutiveFailures: Math.floor(num(s.consecutiveFailures, 0, 0, 1e6)),
    userMessageLengths: list(s.userMessageLengths, MAX_LENGTHS, read_length),
  };
}

const hour_of = (v: unknown, fallback: number) => (finite(v) && Number.isInteger(v) && v >= 0 && v <= 23 ? v : fallback);

function read_circadian(stored: unknown): CircadianStored {
  const s = is_object(stored) ? stored : {};
  const counters = Array.isArray(s.interactionsByHour) && s.interactionsByHour.length === 24 && s.interactionsByHour.every((c) => finite(c) && c >= 0)
    ? (s.interactionsByHour as number[]).map((c) => Math.floor(c))
    : new Array<number>(24).fill(0);
  return {
    wakeHour: hour_of(s.wakeHour, 7),
    peakHour: hour_of(s.peakHour, 10),
    windDownHour: hour_of(s.windDownHour, 18),
    sleepHour: hour_of(s.sleepHour, 23),
    interactionsByHour: counters,
    daysTracked: Math.floor(num(s.daysTracked, 0, 0)),
    lastPhase: one_of(s.lastPhase, PHASES, 'morning'),
  };
}

const STATUSES = ['emerging', 'forming', 'habitual'] as const;
const POLICIES = ['ask', 'suggest', 'auto'] as const;

const read_pattern = (v: unknown): HabitPattern | null => {
  if (!is_object(v) || typeof v.id !== 'string' || !Array.isArray(v.sequence) || !v.sequence.every((t) => typeof t === 'string')) return null;
  return {
    id: v.id,
    sequence: (v.sequence as string[]).slice(0, 3),
    occurrenceCount: Math.floor(num(v.occurrenceCount, 0, 0)),
    lastOccurrence: num(v.lastOccurrence, 0),
    status: one_of(v.status, STATUSES, 'emerging'),
    timeOfDay: hour_of(v.timeOfDay, 0),
  };
};

function read_trust(value: unknown): Map<string, ToolTrust> {
  const out = new Map<string, ToolTrust>();
  if (!is_object(value)) return out;
  for (const [tool, record] of Object.entries(value).slice(0, MAX_TRUST_RECORDS)) {
    if (!is_object(record)) continue;
    out.set(tool, {
      toolName: tool,
      approvalCount: Math.floor(num(record.approvalCount, 0, 0)),
      denialCount: Math.floor(num(record.denialCount, 0, 0)),
      autoCount: Math.floor(num(record.autoCount, 0, 0)),
      trustScore: num(record.trustScore, 0, 0, 1),
      policy: one_of(record.policy, POLICIES, 'ask'),
    });
  }
  return out;
}

function read_habits(stored: unknown): HabitsStored {
  const s = is_object(stored) ? stored : {};
  const actions = Array.isArray(s.recentActions) ? s.recentActions.slice(-MAX_RECENT_ACTIONS) : [];
  return {
    patterns: list(s.patterns, MAX_PATTERNS, read_pattern),
    trust: read_trust(s.trust),
    recentActions: list(actions, MAX_RECENT_ACTIONS, (v) =>
      is_object(v) && typeof v.tool === 'string' ? { tool: v.tool, timestamp: num(v.timestamp, 0) } : null,
    ),
  };
}

// Object.fromEntries defines own properties: "__proto__" stays a key like any other.
const habits_to_stored = (h: HabitsStored) => ({ ...h, trust: Object.fromEntries(h.trust) });
const confidence_to_stored = (c: ConfidenceStored) => ({ ...c, predictions: Object.fromEntries(c.predictions) });

function read_confidence(stored: unknown): ConfidenceStored {
  const s = is_object(stored) ? stored : {};
  const predictions = new Map<string, Prediction[]>();
  if (is_object(s.predictions)) {
    for (const [domain, entries] of Object.entries(s.predictions).slice(0, MAX_DOMAINS)) {
      predictions.set(
        domain,
        list(entries, MAX_PREDICTIONS, (v) =>
          is_object(v) && typeof v.correct === 'boolean'
            ? { timestamp: num(v.timestamp, 0), domain, correct: v.correct, confidence: num(v.confidence, 0.7, 0, 1) }
            : null,
        ),
      );
    }
  }
  const total = Math.floor(num(s.totalPredictions, 0, 0));
  return { predictions, totalPredictions: total, totalCorrect: Math.floor(num(s.totalCorrect, 0, 0, total)) };
}

const read_insight = (v: unknown): StrategyInsight | null =>
  is_object(v) && typeof v.pattern === 'string'
    ? {
        pattern: v.pattern.slice(0, 200),
        confidence: num(v.confidence, 0, 0, 1),
        evidenceCount: Math.floor(num(v.evidenceCount, 1, 0)),
        lastValidated: num(v.lastValidated, 0),
      }
    : null;

function read_metacognition(stored: unknown): MetacognitionStored {
  const s = is_object(stored) ? stored : {};
  return {
    strategies: list(s.strategies, MAX_STRATEGIES, (v) =>
      is_object(v) ? { taskType: text(v.taskType), approach: text(v.approach), outcome: text(v.outcome) } : null,
    ),
    insights: list(s.insights, MAX_INSIGHTS, read_insight),
    reflectionsDone: Math.floor(num(s.reflectionsDone, 0, 0)),
  };
}

const read_gap = (v: unknown): CuriosityGap | null =>
  is_object(v) && typeof v.entity === 'string'
    ? {
        entity: v.entity.slice(0, 200),
        firstMentioned: num(v.firstMentioned, 0),
        mentionCount: Math.floor(num(v.mentionCount, 1, 0)),
        contexts: list(v.contexts, MAX_CONTEXTS, (c) => (typeof c === 'string' ? c.slice(0, 200) : null)),
        resolved: v.resolved === true,
        asked: v.asked === true,
        lastAsked: num(v.lastAsked, 0),
      }
    : null;

function read_curiosity(stored: unknown): CuriosityStored {
  const s = is_object(stored) ? stored : {};
  return {
    gaps: list(s.gaps, MAX_GAPS, read_gap),
    askedThisSession: Math.floor(num(s.askedThisSession, 0, 0)),
    lastCuriosityAction: num(s.lastCuriosityAction, 0),
  };
}

function read_index(stored: unknown): DevelopmentIndex | null {
  if (!is_object(stored) || !finite(stored.overall) || !is_object(stored.systems)) return null;
  const systems = stored.systems;
  const names: SystemName[] = ['attention', 'valence', 'metacognition', 'habits', 'circadian', 'social', 'curiosity', 'confidence'];
  return {
    overall: clamp(stored.overall, 0, 100),
    stage: one_of(stored.stage, ['newborn', 'infant', 'child', 'adolescent', 'adult', 'sage'] as const, 'newborn'),
    daysActive: Math.floor(num(stored.daysActive, 0, 0)),
    systems: Object.fromEntries(names.map((n) => [n, num(systems[n], 0, 0, 100)])) as Record<SystemName, number>,
  };
}

// ---------------------------------------------------------------- pure rules

// The phase of an hour: the first band that holds it, each band starting where the one before
// ended; an hour no band holds (possible with odd learnt hours) counts as morning.
export function phase_of_hour(hour: number, c: Pick<CircadianStored, 'wakeHour' | 'windDownHour' | 'sleepHour'>): Phase {
  const bands: Array<[Phase, number, number]> = [
    ['deep_night', -Infinity, c.wakeHour],
    ['dawn', c.wakeHour, c.wakeHour + 2],
    ['morning', c.wakeHour + 2, 12],
    ['midday', 12, 14],
    ['afternoon', 14, c.windDownHour],
    ['evening', c.windDownHour, c.sleepHour],
    ['night', c.sleepHour, Infinity],
  ];
  return bands.find(([, from, to]) => hour >= from && hour < to)?.[0] ?? 'morning';
}

// Relearns the rhythm from the hourly counters; below 20 interactions nothing changes.
export function learn_rhythm(c: CircadianStored): CircadianStored {
  const counts = c.interactionsByHour;
  const total = counts.reduce((a, b) => a + b, 0);
  if (total < 20) return c;
  const threshold = 0.05 * total;
  const next = { ...c };
  for (let h = 4; h <= 11; h++) {
    if (counts[h]! >= threshold) {
      next.wakeHour = h;
      break;
    }
  }
  let peak = -1;
  for (let h = 6; h <= 17; h++) if (counts[h]! > 0 && (peak < 0 || counts[h]! > counts[peak]!)) peak = h;
  if (peak >= 0) next.peakHour = peak;
  for (let h = 16; h <= 22; h++) {
    if (counts[h]! < counts[next.peakHour]! / 2) {
      next.windDownHour = h;
      break;
    }
  }
  for (let h = 23; h >= 18; h--) {
    if (counts[h]! >= threshold) {
      next.sleepHour = Math.min(23, h + 1);
      break;
    }
  }
  next.daysTracked = Math.ceil(total / 20);
  return next;
}

export function trust_of(approvals: number, denials: number): { trustScore: number; policy: TrustPolicy } {
  const n = approvals + denials;
  if (n === 0) return { trustScore: 0, policy: 'ask' };
  const trustScore = (approvals / n) * Math.min(1, approvals / 5);
  const policy: TrustPolicy = trustScore >= 0.7 && approvals >= 10 ? 'auto' : trustScore >= 0.3 ? 'suggest' : 'ask';
  return { trustScore, policy };
}

function status_for(count: number, old: HabitStatus): HabitStatus {
  if (count >= 15) return 'habitual';
  if (count >= 7) return 'forming';
  if (count >= 3) return 'emerging';
  return old;
}

const occurrences = (tools: string[], sequence: string[]) => {
  let count = 0;
  for (let i = 0; i + sequence.length <= tools.length; i++) {
    if (sequence.every((t, j) => tools[i + j] === t)) count++;
  }
  return count;
};

export const REFLECTION_PROMPT_HEAD = 'Analyze these recent interaction strategies and extract 1-2 actionable patterns:';

export function reflection_prompt(strategies: Strategy[]): string {
  return [
    REFLECTION_PROMPT_HEAD,
    ...strategies.map((s) => `[${s.taskType}] ${s.approach} → ${s.outcome}`),
    '',
    'Return ONLY JSON array: [{"pattern": "one sentence insight", "confidence": 0.0-1.0}]',
    'Examples: "Code editing tasks succeed more often when files are read first"',
    'If no clear patterns, return: []',
  ].join('\n');
}

// The text from the first "[" to the last "]", parsed; null when there is none or it is no JSON.
export function bracketed_json(answer: string): unknown {
  const start = answer.indexOf('[');
  const end = answer.lastIndexOf(']');
  if (start < 0 || end < start) return undefined;
  try {
    return JSON.parse(answer.slice(start, end + 1));
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- the core

export type Generate = (prompt: string, options: GenerateOptions) => Promise<string>;

export interface CoreDeps {
  bus: CognitiveBus;
  store: CognitiveStore;
  generate: Generate;
}

const fresh_social = (now: number): SocialState => ({
  messageCount: 0,
  questionCount: 0,
  messageLengths: [],
  responseLatencies: [],
  lastMessageAt: now,
  style: 'standard',
  mood: 'neutral',
});

type ModuleName = 'Circadian' | 'Valence' | 'Attention' | 'Social' | 'Habits' | 'Confidence' | 'Metacognition' | 'Curiosity';
export const MODULE_ORDER: readonly ModuleName[] = ['Circadian', 'Valence', 'Attention', 'Social', 'Habits', 'Confidence', 'Metacognition', 'Curiosity'];

export class Cognition implements CognitiveCore {
  valence_state = read_valence(undefined);
  circadian = read_circadian(undefined);
  habits = read_habits(undefined);
  confidence = read_confidence(undefined);
  metacognition = read_metacognition(undefined);
  curiosity = read_curiosity(undefined);
  social: SocialState = fresh_social(Date.now());
  // Attention keeps a focus threshold and a mode that nothing reads yet.
  attention = { focusThreshold: 0.5, mode: 'normal' };
  started = false;

  constructor(readonly deps: CoreDeps) {}

  // ------------------------------------------------------------ storage

  private save(key: string, value: unknown): void {
    try {
      this.deps.store.write(key, value);
    } catch {
      // the state lives on in page memory
    }
  }

  // Every state as stored, without subscribing anything: what the panel shows before the start.
  load_all(): this {
    const r = (key: string) => {
      try {
        return this.deps.store.read(key);
      } catch {
        return undefined;
      }
    };
    this.circadian = read_circadian(r(STORAGE_KEYS.circadian));
    this.valence_state = read_valence(r(STORAGE_KEYS.valence));
    this.habits = read_habits(r(STORAGE_KEYS.habits));
    this.confidence = read_confidence(r(STORAGE_KEYS.confidence));
    this.metacognition = read_metacognition(r(STORAGE_KEYS.metacognition));
    this.curiosity = read_curiosity(r(STORAGE_KEYS.curiosity));
    return this;
  }

  // ------------------------------------------------------------ start

  start(): void {
    if (this.started) return;
    const starts: Record<ModuleName, () => void> = {
      Circadian: () => this.start_circadian(),
      Valence: () => this.start_valence(),
      Attention: () => {},
      Social: () => this.start_social(),
      Habits: () => this.start_habits(),
      Confidence: () => this.start_confidence(),
      Metacognition: () => this.start_metacognition(),
      Curiosity: () => this.start_curiosity(),
    };
    for (const name of MODULE_ORDER) {
      try {
        starts[name]();
      } catch (error) {
        console.warn(`[Kivo CognitiveCore] ${name} failed to init:`, error);
      }
    }
    this.started = true;
    console.log('[Kivo CognitiveCore] All 8 systems initialized');
  }

  private start_circadian(): void {
    this.circadian = read_circadian(this.deps.store.read(STORAGE_KEYS.circadian));
    this.deps.bus.subscribe('user_activity', () => this.on_activity_hour());
    const phase = this.phase();
    if (phase !== this.circadian.lastPhase) {
      this.circadian.lastPhase = phase;
      this.save(STORAGE_KEYS.circadian, this.circadian);
      this.deps.bus.publish({ type: 'circadian_phase', phase, config: { phase, toneModifier: PHASE_TONES[phase] } });
    }
    const c = this.circadian;
    console.log(`[Kivo Circadian] Phase: ${phase} | Wake: ${c.wakeHour}:00 | Peak: ${c.peakHour}:00 | Sleep: ${c.sleepHour}:00`);
  }

  private start_valence(): void {
    this.valence_state = read_valence(this.deps.store.read(STORAGE_KEYS.valence));
    this.deps.bus.subscribe('tool_outcome', (e) => this.on_tool_valence(e.success));
    const { polarity, arousal } = this.valence_state.current;
    console.log(`[Kivo Valence] Initialized | Polarity: ${polarity.toFixed(2)} | Arousal: ${arousal.toFixed(2)}`);
  }

  private start_social(): void {
    this.deps.bus.subscribe('user_activity', () => {
      if (Date.now() - this.social.lastMessageAt > 1800000) this.social = fresh_social(Date.now());
    });
    console.log('[Kivo Social] Initialized');
  }

  private start_habits(): void {
    this.habits = read_habits(this.deps.store.read(STORAGE_KEYS.habits));
    this.deps.bus.subscribe('tool_outcome', (e) => this.on_tool_habit(e.tool, e.success));
    console.log(`[Kivo Habits] ${this.habits.patterns.length} patterns | ${this.habits.trust.size} trust records`);
  }

  private start_confidence(): void {
    this.confidence = read_confidence(this.deps.store.read(STORAGE_KEYS.confidence));
    this.deps.bus.subscribe('tool_outcome', (e) => this.on_tool_confidence(e.success));
    console.log(`[Kivo Confidence] ${this.confidence.totalPredictions} predictions | Accuracy: ${this.confidence_accuracy().toFixed(2)}`);
  }

  private start_metacognition(): void {
    this.metacognition = read_metacognition(this.deps.store.read(STORAGE_KEYS.metacognition));
    console.log(`[Kivo Metacognition] ${this.metacognition.strategies.length} strategies | ${this.metacognition.insights.length} insights`);
  }

  private start_curiosity(): void {
    this.curiosity = read_curiosity(this.deps.store.read(STORAGE_KEYS.curiosity));
    console.log(`[Kivo Curiosity] ${this.open_gaps().length} knowledge gaps`);
  }

  // ------------------------------------------------------------ circadian

  phase(): Phase {
    return phase_of_hour(new Date().getHours(), this.circadian);
  }

  tone_modifier(): string {
    return PHASE_TONES[this.phase()];
  }

  private on_activity_hour(): void {
    const c = this.circadian;
    c.interactionsByHour[new Date().getHours()]! += 1;
    const total = c.interactionsByHour.reduce((a, b) => a + b, 0);
    if (total % 10 === 0) this.circadian = learn_rhythm(c);
    this.save(STORAGE_KEYS.circadian, this.circadian);
  }

  // ------------------------------------------------------------ valence

  // The chat turn's view of the valence; writes go to the stored state.
  get valence(): ValenceState {
    const s = this.valence_state;
    const save = () => this.save(STORAGE_KEYS.valence, this.valence_state);
    return {
      get polarity() {
        return s.current.polarity;
      },
      get arousal() {
        return s.current.arousal;
      },
      get recentLengths() {
        return s.userMessageLengths;
      },
      set recentLengths(lengths: number[]) {
        s.userMessageLengths = lengths.filter(finite).slice(-MAX_LENGTHS);
        save();
      },
      get consecutiveFailures() {
        return s.consecutiveFailures;
      },
      set consecutiveFailures(count: number) {
        s.consecutiveFailures = count;
        save();
      },
    } as ValenceState;
  }

  shift_valence(trigger: string, polarity: number, arousal: number): void {
    const s = this.valence_state;
    const now = Date.now();
    s.events.unshift({ timestamp: now, trigger, polarity, arousal });
    if (s.events.length > MAX_EVENTS) s.events.length = MAX_EVENTS;
    let p = clamp(0.7 * s.current.polarity + 0.3 * polarity, -1, 1);
    let a = clamp(0.7 * s.current.arousal + 0.3 * arousal, 0, 1);
    const before = s.events[1];
    if (before && now - before.timestamp > 300000) {
      p *= 0.9;
      a *= 0.9;
    }
    s.current = { polarity: p, arousal: a };
    if (s.events.length >= 3) {
      const recent = s.events.slice(0, 3).reduce((sum, e) => sum + e.polarity, 0) / 3;
      const older_count = Math.min(3, s.events.length - 3);
      const older = s.events.slice(3, 6).reduce((sum, e) => sum + e.polarity, 0) / (older_count || 1);
      s.trend = recent > older + 0.1 ? 'improving' : recent < older - 0.1 ? 'declining' : 'stable';
    }
    this.deps.bus.publish({ type: 'valence_shift', polarity: p, arousal: a, trigger });
    this.save(STORAGE_KEYS.valence, s);
  }

  private on_tool_valence(success: boolean): void {
    if (success) {
      this.shift_valence('tool_success', 0.2, -0.1);
      this.valence_state.consecutiveFailures = 0;
      this.save(STORAGE_KEYS.valence, this.valence_state);
    } else {
      this.valence_state.consecutiveFailures += 1;
      this.shift_valence('tool_failure', -Math.min(0.8, 0.2 * this.valence_state.consecutiveFailures), 0.3);
    }
  }

  // ------------------------------------------------------------ habits and trust

  private on_tool_habit(tool: string, success: boolean): void {
    const now = Date.now();
    const hour = new Date(now).getHours();
    const h = this.habits;
    h.recentActions.push({ tool, timestamp: now });
    if (h.recentActions.length > MAX_RECENT_ACTIONS) h.recentActions.splice(0, h.recentActions.length - MAX_RECENT_ACTIONS);
    const tools = h.recentActions.map((a) => a.tool);
    if (tools.length >= 3) {
      for (const size of [2, 3]) {
        for (let i = 0; i + size <= tools.length; i++) {
          const sequence = tools.slice(i, i + size);
          const id = sequence.join('→');
          const pattern = h.patterns.find((p) => p.id === id);
          if (pattern) {
            pattern.occurrenceCount += 1;
            pattern.lastOccurrence = now;
            pattern.timeOfDay = hour;
            const status = status_for(pattern.occurrenceCount, pattern.status);
            if (status !== pattern.status) {
              pattern.status = status;
              this.deps.bus.publish({ type: 'habit_detected', patternId: id, status });
              console.log(`[Kivo Habits] Pattern "${id}" promoted to ${status} (${pattern.occurrenceCount}x)`);
            }
          } else {
            const count = occurrences(tools, sequence);
            if (count >= 2) h.patterns.push({ id, sequence, occurrenceCount: count, lastOccurrence: now, status: 'emerging', timeOfDay: hour });
          }
        }
      }
    }
    if (h.patterns.length > MAX_PATTERNS) {
      h.patterns = [...h.patterns].sort((a, b) => b.occurrenceCount - a.occurrenceCount).slice(0, MAX_PATTERNS);
    }
    this.save(STORAGE_KEYS.habits, habits_to_stored(h));
    if (!success) return;
    const old = h.trust.get(tool) ?? { toolName: tool, approvalCount: 0, denialCount: 0, autoCount: 0, trustScore: 0, policy: 'ask' as TrustPolicy };
    const approvalCount = old.approvalCount + 1;
    const record: ToolTrust = { ...old, approvalCount, ...trust_of(approvalCount, old.denialCount) };
    h.trust.set(tool, record);
    this.deps.bus.publish({ type: 'trust_change', toolName: tool, newPolicy: record.policy, trustScore: record.trustScore });
    this.save(STORAGE_KEYS.habits, habits_to_stored(h));
  }

  // ------------------------------------------------------------ confidence

  private on_tool_confidence(success: boolean): void {
    const c = this.confidence;
    const tools = c.predictions.get('tools') ?? [];
    tools.unshift({ timestamp: Date.now(), domain: 'tools', correct: success, confidence: 0.7 });
    c.predictions.set('tools', tools.slice(0, MAX_PREDICTIONS));
    c.totalPredictions += 1;
    if (success) c.totalCorrect += 1;
    this.save(STORAGE_KEYS.confidence, confidence_to_stored(c));
  }

  confidence_accuracy(): number {
    const c = this.confidence;
    return c.totalPredictions > 0 ? c.totalCorrect / c.totalPredictions : 0.5;
  }

  calibration_error(): number {
    const domains = [...this.confidence.predictions.values()];
    if (domains.length === 0) return 0;
    let sum = 0;
    for (const entries of domains) {
      if (entries.length < 3) continue;
      const confidence = entries.reduce((s, e) => s + e.confidence, 0) / entries.length;
      const correct = entries.filter((e) => e.correct).length / entries.length;
      sum += Math.abs(confidence - correct);
    }
    return sum / Math.max(1, domains.length);
  }

  // ------------------------------------------------------------ metacognition

  insights(): StrategyInsight[] {
    return this.metacognition.insights;
  }

  // One local model request over the newest strategies; its patterns become or confirm insights.
  // Never fails; without 3 strategies nothing happens. An answer that has not come within the
  // background limit counts as a failed request.
  async reflect(): Promise<void> {
    try {
      const strategies = this.metacognition.strategies.slice(-10);
      if (strategies.length < 3) return;
      const tier = model_for_role('background');
      const answer = await generate_within_limit(this.deps.generate, reflection_prompt(strategies), {
        model: tier.ollamaName || undefined,
        temperature: 0.3,
        allowCloudFallback: false,
      });
      const parsed = bracketed_json(answer);
      const m = this.metacognition;
      const now = Date.now();
      if (Array.isArray(parsed)) {
        for (const entry of parsed.slice(0, 20)) {
          if (!is_object(entry) || typeof entry.pattern !== 'string' || entry.pattern.length < 10) continue;
          const confidence = num(entry.confidence, 0, 0, 1);
          const head = entry.pattern.toLowerCase().slice(0, 30);
          const known = m.insights.find((i) => i.pattern.toLowerCase().includes(head));
          if (known) {
            known.evidenceCount += 1;
            known.confidence = Math.min(1, (known.confidence + confidence) / 2);
            known.lastValidated = now;
          } else {
            m.insights.push({ pattern: entry.pattern.slice(0, 200), confidence, evidenceCount: 1, lastValidated: now });
          }
        }
        if (m.insights.length > MAX_INSIGHTS) {
          m.insights = [...m.insights].sort((a, b) => b.confidence * b.evidenceCount - a.confidence * a.evidenceCount).slice(0, MAX_INSIGHTS);
        }
      }
      m.reflectionsDone += 1;
      this.save(STORAGE_KEYS.metacognition, m);
    } catch {
      // a reflection that fails is simply not counted
    }
  }

  // ------------------------------------------------------------ curiosity

  gaps(): CuriosityGap[] {
    return this.curiosity.gaps;
  }

  open_gaps(): CuriosityGap[] {
    return this.curiosity.gaps.filter((g) => !g.resolved).sort((a, b) => b.mentionCount - a.mentionCount);
  }

  store_gaps(gaps: CuriosityGap[]): void {
    this.curiosity.gaps = list(gaps, MAX_GAPS, read_gap);
    this.save(STORAGE_KEYS.curiosity, this.curiosity);
  }

  // Marks the first gap with this entity (any case) resolved.
  resolve_gap(entity: string): void {
    const gap = this.curiosity.gaps.find((g) => g.entity.toLowerCase() === entity.toLowerCase());
    if (!gap) return;
    gap.resolved = true;
    this.save(STORAGE_KEYS.curiosity, this.curiosity);
  }

  publish(event: CognitiveEvent): void {
    this.deps.bus.publish(event);
  }

  // ------------------------------------------------------------ development index

  compute_index(): DevelopmentIndex {
    try {
      const cap = (v: number) => Math.min(100, v);
      const circadian = cap(15 * this.circadian.daysTracked);
      const habits = cap(8 * this.habits.patterns.length + 10 * [...this.habits.trust.values()].filter((t) => t.policy !== 'ask').length);
      const confidence = cap(Math.max(0, (1 - this.calibration_error()) * 50 + 50 * this.confidence_accuracy()));
      const metacognition = cap(10 * this.metacognition.insights.length + 2 * this.metacognition.reflectionsDone);
      const curiosity = cap(5 * this.open_gaps().length);
      const attention = cap(0.5 * circadian + 0.3 * habits + 20);
      const valence = cap(0.4 * circadian + 0.3 * metacognition + 20);
      const social = cap(0.5 * circadian + 0.2 * habits + 20);
      const overall = Math.round(
        0.1 * attention + 0.1 * valence + 0.15 * metacognition + 0.2 * habits + 0.15 * circadian + 0.1 * social + 0.05 * curiosity + 0.15 * confidence,
      );
      const stage: DevelopmentIndex['stage'] =
        overall >= 85 ? 'sage' : overall >= 65 ? 'adult' : overall >= 45 ? 'adolescent' : overall >= 25 ? 'child' : overall >= 10 ? 'infant' : 'newborn';
      const index: DevelopmentIndex = {
        overall,
        stage,
        daysActive: this.circadian.daysTracked,
        systems: { attention, valence, metacognition, habits, circadian, social, curiosity, confidence },
      };
      this.save(STORAGE_KEYS.growth, index);
      return index;
    } catch {
      return this.stored_index() ?? { overall: 0, stage: 'newborn', daysActive: 0, systems: read_index({ overall: 0, systems: {} })!.systems };
    }
  }

  stored_index(): DevelopmentIndex | null {
    try {
      return read_index(this.deps.store.read(STORAGE_KEYS.growth));
    } catch {
      return null;
    }
  }
}

// ---------------------------------------------------------------- the page's core

const PAGE_DEPS: CoreDeps = { bus: PAGE_BUS, store: PAGE_STORE, generate: (prompt, options) => generate_local(prompt, options) };

let page_core: Cognition | null = null;

// Starts the eight modules once per page life; they stay subscribed until the page goes.
export function start_cognitive_core(): void {
  if (page_core) return;
  page_core = new Cognition(PAGE_DEPS);
  page_core.start();
}

// The core once started, else nothing.
export function cognitive_core(): Cognition | null {
  return page_core?.started ? page_core : null;
}

// The started core, or the states as stored when the page has not started it.
export function cognitive_view(): Cognition {
  return cognitive_core() ?? new Cognition(PAGE_DEPS).load_all();
}

// After each chat turn. The model request runs on while the page goes on; its result is merged
// when it arrives.
export async function reflect_on_strategies(): Promise<void> {
  void page_core?.reflect();
}

export function compute_development_index(): DevelopmentIndex {
  return cognitive_view().compute_index();
}
