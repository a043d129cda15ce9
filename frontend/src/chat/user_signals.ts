// What each user message tells the cognitive state: its length and wording shift the valence,
// its rhythm sets the social style and mood, and names the assistant has never seen become
// curiosity gaps. Run right after the system prompt is built, so the prompt reflects the state
// from before this message.
import { cognitive_core, emit_user_activity, type CognitiveCore, type CuriosityGap, type SocialState } from '../behaviours/cognitive';
import { load_dream_memories, restart_dream_timer, type DreamMemory } from '../behaviours/dreams';

const average = (values: number[]) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);
const last_ten = (values: number[], value: number) => [...values, value].slice(-10);

const POSITIVE = /\b(thanks|perfect|great|awesome|nice|exactly)\b/;
const NEGATIVE = /\b(wrong|no|not what|why|ugh|doesn't work|broken)\b/;

export function record_valence(core: CognitiveCore, text: string): void {
  const lengths = last_ten(core.valence.recentLengths, text.length);
  core.valence.recentLengths = lengths;
  if (lengths.length >= 4) {
    const before = average(lengths.slice(0, -3));
    const latest = average(lengths.slice(-3));
    if (before > 0 && latest < before / 2) core.shift_valence('terse_shift', -0.2, 0.1);
  }
  const lower = text.toLowerCase();
  if (POSITIVE.test(lower)) {
    core.shift_valence('positive_feedback', 0.4, -0.1);
    core.valence.consecutiveFailures = 0;
  }
  if (NEGATIVE.test(lower)) core.shift_valence('negative_feedback', -0.3, 0.2);
  if (/[A-Z]{4}/.test(text) || (text.match(/!/g)?.length ?? 0) >= 2) core.shift_valence('urgency_signal', -0.1, 0.4);
}

export function next_social_state(state: SocialState, text: string, now: number): SocialState {
  const lengths = last_ten(state.messageLengths, text.length);
  const latency = (now - state.lastMessageAt) / 1000;
  const latencies = latency < 300 ? last_ten(state.responseLatencies, latency) : state.responseLatencies;
  let style: SocialState['style'] = 'standard';
  if (lengths.length >= 2) {
    const all = average(lengths);
    const recent = average(lengths.slice(-3));
    if (recent < 20) style = 'terse';
    else if (recent > 200) style = 'verbose';
    else if (all > 50 && recent < 0.4 * all) style = 'urgent';
  }
  let mood: SocialState['mood'] = 'neutral';
  if (style === 'urgent') mood = 'frustrated';
  else if (style === 'verbose') mood = 'positive';
  else if (latencies.length >= 4 && average(latencies.slice(-2)) > 2 * average(latencies.slice(0, -2))) mood = 'stressed';
  return {
    messageCount: state.messageCount + 1,
    questionCount: state.questionCount + (text.includes('?') ? 1 : 0),
    messageLengths: lengths,
    responseLatencies: latencies,
    lastMessageAt: now,
    style,
    mood,
  };
}

// Names in a message that could be worth asking about: capitalised words that do not open a
// sentence, and whole "Project X" style phrases.
export function gap_candidates(text: string): string[] {
  const found: string[] = [];
  for (const sentence of text.split(/[.!?]\s+/)) {
    const words = sentence.split(/\s+/).filter((w) => w);
    for (const word of words.slice(1)) {
      const letters = word.replace(/[^A-Za-z]/g, '');
      if (/^[A-Z][a-z]{2,}$/.test(letters)) found.push(letters);
    }
  }
  for (const phrase of text.match(/\b(?:Project|Operation|Team|Company|App)\s+[A-Z]\w*/g) ?? []) found.push(phrase);
  return [...new Set(found)];
}

export function next_gaps(gaps: CuriosityGap[], text: string, known: DreamMemory[], now: number): CuriosityGap[] {
  const known_entities = new Set(known.flatMap((m) => m.entities.map((e) => e.toLowerCase())));
  const next = gaps.map((g) => ({ ...g, contexts: [...g.contexts] }));
  const context = text.slice(0, 100);
  for (const candidate of gap_candidates(text)) {
    const lower = candidate.toLowerCase();
    if (known_entities.has(lower)) continue;
    const gap = next.find((g) => g.entity.toLowerCase() === lower);
    if (gap) {
      gap.mentionCount += 1;
      gap.contexts = [...gap.contexts, context].slice(-5);
    } else {
      next.push({ entity: candidate, firstMentioned: now, mentionCount: 1, contexts: [context], resolved: false, asked: false, lastAsked: 0 });
    }
  }
  if (next.length <= 30) return next;
  return [...next].sort((a, b) => b.mentionCount - a.mentionCount).slice(0, 30);
}

export interface SignalSources {
  core: () => CognitiveCore | null;
  restart_dream_timer: () => void;
  emit_user_activity: (kind: string) => void;
  dream_memories: (count: number) => DreamMemory[];
  now: () => number;
}

const PAGE_SIGNALS: SignalSources = {
  core: cognitive_core,
  restart_dream_timer,
  emit_user_activity,
  dream_memories: load_dream_memories,
  now: () => Date.now(),
};

export function record_user_message(text: string, sources: SignalSources = PAGE_SIGNALS): void {
  sources.restart_dream_timer();
  const core = sources.core();
  if (core) {
    const now = sources.now();
    sources.emit_user_activity('message');
    record_valence(core, text);
    core.social = next_social_state(core.social, text, now);
    core.publish({ type: 'social_state', style: core.social.style, mood: core.social.mood });
    core.store_gaps(next_gaps(core.gaps(), text, sources.dream_memories(100), now));
  }
  sources.emit_user_activity('chat_message');
}
