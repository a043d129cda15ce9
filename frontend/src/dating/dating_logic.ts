// The dating screens' small decisions, apart from the components so they can be checked alone.
import type { RecentMessage, SetupForm } from './dating_client';
import type { DatingMatch, DatingMessage, DatingRound, DatingStats } from './dating_types';
import { count as count_of, is_record, MAX_SHOWN_ROUNDS } from './dating_types';
import { shown_percent } from '../platform/shown_numbers';
import { read_json } from '../platform/storage';

// The setup form while it is being filled in, so the answers survive a detour through sign-in.
export const ONBOARDING_KEY = 'kivo_dating_onboarding';

export const INITIAL_FORM: SetupForm = {
  age_range: '25-30',
  gender: 'male',
  seeking: ['female'],
  location_city: '',
  location_country: '',
  relationship_goal: 'long_term',
  personality_big5: { openness: 0.7, conscientiousness: 0.6, extraversion: 0.5, agreeableness: 0.7, emotional_stability: 0.6 },
  interests: [],
  interest_categories: {},
  values: [],
  daily_routine: { morning_person: false, exercise_frequency: 'sometimes', cooking: 'enjoy', social_battery: 'medium' },
  social_style: 'balanced',
  communication_style: 'thoughtful and warm',
  humor_style: [],
  love_languages: [],
  deal_breakers: [],
  hidden_topics: [],
  ai_interview_answers: {},
  personality_traits: {},
  lifestyle_signals: {},
  kivo_bio: '',
  share_level: 'balanced',
  match_pace: 'standard',
};

// The stored form, when there is one.
export function stored_form(): Record<string, unknown> | null {
  const stored = read_json(ONBOARDING_KEY);
  return is_record(stored) ? stored : null;
}

// The stored form merged over the initial values. A stored field of the wrong kind is left out,
// so the steps never meet a list that is not a list.
export function merged_form(stored: Record<string, unknown> | null): SetupForm {
  const form: SetupForm = structuredClone(INITIAL_FORM);
  if (!stored) return form;
  const target = form as unknown as Record<string, unknown>;
  for (const [key, initial] of Object.entries(INITIAL_FORM)) {
    const value = stored[key];
    if (value === undefined) continue;
    const same_kind = Array.isArray(initial)
      ? Array.isArray(value) && value.every((v) => typeof v === 'string')
      : is_record(initial)
        ? is_record(value)
        : typeof value === typeof initial;
    if (!same_kind) continue;
    target[key] = is_record(initial) ? { ...structuredClone(initial), ...structuredClone(value as object) } : structuredClone(value);
  }
  return form;
}

export const STEP_NAMES = ['Basics', 'Personality', 'Interests', 'Values', 'Lifestyle', 'Communication', 'Boundaries', 'Preview'] as const;
export const LAST_STEP = STEP_NAMES.length - 1;

export const TOPIC_LABELS: Record<string, string> = {
  interests: 'Interests & Hobbies',
  humor: 'Communication & Humor',
  values: 'Values & Aspirations',
  lifestyle: 'Daily Life & Lifestyle',
  emotional: 'Emotional Depth',
};

export const topic_label = (topic: string) => TOPIC_LABELS[topic] ?? topic;

export const DIMENSION_LABELS: Record<string, string> = {
  intellectual: 'Intellectual',
  emotional: 'Emotional',
  lifestyle: 'Lifestyle',
  humor: 'Humor',
  growth: 'Growth',
};

export const dimension_label = (key: string) => DIMENSION_LABELS[key] ?? key;

export type MatchState = 'pending' | 'mutual' | 'waiting' | 'declined';

// Pending: the user has not answered. Mutual: both accepted. Waiting: the user accepted and the
// other side has not answered yet. Declined by either side: not shown.
export function match_state(match: DatingMatch): MatchState {
  if (match.my_status === 'declined' || match.their_status === 'declined') return 'declined';
  if (match.my_status === 'accepted') return match.their_status === 'accepted' ? 'mutual' : 'waiting';
  return 'pending';
}

// Pending first, then mutual, then waiting; each group in the service's order.
export function listed_matches(matches: readonly DatingMatch[]): DatingMatch[] {
  const order: MatchState[] = ['pending', 'mutual', 'waiting'];
  return order.flatMap((state) => matches.filter((m) => match_state(m) === state));
}

export const pending_count = (matches: readonly DatingMatch[]) => matches.filter((m) => match_state(m) === 'pending').length;

export const percent = shown_percent;

// "12m", "3h", "2d": seconds since the time stamp, in whole minutes, hours or days.
export function relative_time(date: string, now_ms: number): string {
  const time = new Date(date).getTime();
  if (Number.isNaN(time)) return '';
  const seconds = Math.max(0, (now_ms - time) / 1000);
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h`;
  return `${Math.floor(seconds / 86400)}d`;
}

export function match_rate(stats: DatingStats | null): string {
  if (!stats || stats.total_conversations <= 0) return '—';
  return `${shown_percent(stats.total_matches / stats.total_conversations)}%`;
}

export const shown_round = (current: number, max: number) => Math.min(current, max);

// Segments of a round bar that are filled: the rounds already behind.
export function filled_segments(current: number, max: number): boolean[] {
  return Array.from({ length: count_of(max, MAX_SHOWN_ROUNDS) }, (_, i) => i < current - 1);
}

export function chemistry(round: DatingRound): number {
  return shown_percent((round.kivo_a_round_score + round.kivo_b_round_score) / 2);
}

export const vibe = (text: string | undefined) => text || 'positive';

export function recent_messages(messages: readonly DatingMessage[]): RecentMessage[] {
  return messages.slice(-5).map((m) => ({ alias: m.alias, body: m.body, is_mine: m.is_mine }));
}

// Toggles add a value when absent and remove it when present; `limit` stops additions only.
export function toggled(list: readonly string[], value: string, limit = Infinity): string[] {
  if (list.includes(value)) return list.filter((v) => v !== value);
  return list.length < limit ? [...list, value] : [...list];
}

export const initial = (alias: string) => (Array.from(alias.trim())[0] ?? '?').toUpperCase();
