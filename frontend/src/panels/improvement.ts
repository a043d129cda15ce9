// The improvement dashboard's figures from the local stores: counts, accuracy, the day streak,
// the timeline, recent learnings, and the sentences of the progress story.
import { is_desktop_app } from '../platform/bridge';
import { memory_get_accuracy, memory_get_learnings, memory_get_stats, memory_get_timeline, training_check, training_status } from '../platform/commands';

export interface ImprovementStats {
  totalInteractions: number;
  memoriesCount: number;
  memoriesByCategory: Record<string, number>;
  learningsToday: number;
  learningsThisWeek: number;
  lastTrainingDate?: string;
  trainingExamplesCount: number;
  modelAccuracy?: number;
  streakDays: number;
  topCategories: Array<{ name: string; count: number }>;
}

export type LearningType = 'correction' | 'preference' | 'memory';

export interface LearningItem {
  timestamp: string;
  category: string;
  content: string;
  type: LearningType;
}

export interface TimelineDay {
  date: string;
  interactions: number;
  learnings: number;
  corrections: number;
}

export function default_stats(): ImprovementStats {
  return { totalInteractions: 0, memoriesCount: 0, memoriesByCategory: {}, learningsToday: 0, learningsThisWeek: 0, trainingExamplesCount: 0, streakDays: 0, topCategories: [] };
}

const DAY_MS = 86_400_000;

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);
const record = (value: unknown): Record<string, unknown> => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {});

// The stores write "YYYY-MM-DD HH:MM:SS" in UTC without a zone; anything else is read as given.
export function read_time(text: string): number {
  const bare = /^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/.test(text);
  return new Date(bare ? `${text.replace(' ', 'T')}Z` : text).getTime();
}

function local_midnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

// A "YYYY-MM-DD" day as its local midnight.
function day_start(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1).getTime();
}

// Consecutive active days back from today (or from yesterday when today has nothing yet).
export function streak(days: readonly TimelineDay[], now: Date = new Date()): number {
  const sorted = [...days].filter((d) => typeof d?.date === 'string').sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  let reference = local_midnight(now);
  let n = 0;
  for (const day of sorted) {
    const start = day_start(day.date);
    const distance = Math.round((reference - start) / DAY_MS);
    if (!Number.isFinite(distance) || distance > 1) break;
    if (count(day.interactions) > 0 || count(day.learnings) > 0) {
      n += 1;
      reference = start;
    }
  }
  return n;
}

// "user_preferences" → "User Preferences".
export function category_name(key: string): string {
  return key
    .split('_')
    .map((word) => (word ? word[0]!.toUpperCase() + word.slice(1) : word))
    .join(' ');
}

export function learning_type(action: unknown, category: unknown): LearningType {
  if (action === 'forget') return 'correction';
  if (category === 'user_preferences' || category === 'custom_instructions') return 'preference';
  return 'memory';
}

function learning_entries(value: unknown): Array<Record<string, unknown>> {
  return Array.isArray(value) ? value.map(record) : [];
}

export async function load_improvement_stats(now: Date = new Date()): Promise<ImprovementStats> {
  if (!is_desktop_app()) return default_stats();
  let stats: Record<string, unknown>;
  let readiness: Record<string, unknown>;
  let status: Record<string, unknown>;
  try {
    stats = record(await memory_get_stats());
    readiness = record(await training_check());
    status = record(await training_status());
  } catch {
    return default_stats();
  }

  // With no interaction recorded nothing was measured: the store's 1.0 then means nothing, and
  // the accuracy stays unknown.
  let accuracy: number | undefined;
  if (count(stats.interactionCount) > 0) {
    try {
      const value = await memory_get_accuracy();
      if (typeof value === 'number' && Number.isFinite(value)) accuracy = Math.min(1, Math.max(0, value));
    } catch {
      // unknown
    }
  }

  let today = 0;
  let week = 0;
  try {
    const midnight = local_midnight(now);
    const week_start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 7).getTime();
    for (const entry of learning_entries(await memory_get_learnings(500))) {
      const at = typeof entry.timestamp === 'string' ? read_time(entry.timestamp) : NaN;
      if (at >= midnight) today += 1;
      if (at >= week_start) week += 1;
    }
  } catch {
    // both stay 0
  }

  let streak_days = 0;
  try {
    const timeline = await memory_get_timeline(60);
    streak_days = streak(Array.isArray(timeline) ? (timeline as TimelineDay[]) : [], now);
  } catch {
    // 0
  }

  const categories: Record<string, number> = {};
  for (const [key, value] of Object.entries(record(stats.categories))) categories[key] = count(value);
  const top = Object.entries(categories)
    .map(([key, n]) => ({ name: category_name(key), count: n }))
    .sort((a, b) => b.count - a.count);

  const result: ImprovementStats = {
    totalInteractions: count(stats.interactionCount),
    memoriesCount: count(stats.memoryCount),
    memoriesByCategory: categories,
    learningsToday: today,
    learningsThisWeek: week,
    trainingExamplesCount: count(readiness.exampleCount),
    streakDays: streak_days,
    topCategories: top,
  };
  if (typeof status.lastTrained === 'string' && status.lastTrained !== 'never') result.lastTrainingDate = status.lastTrained;
  if (accuracy !== undefined) result.modelAccuracy = accuracy;
  return result;
}

export async function load_recent_learnings(limit = 20): Promise<LearningItem[]> {
  if (!is_desktop_app()) return [];
  try {
    return learning_entries(await memory_get_learnings(limit)).map((entry) => ({
      timestamp: typeof entry.timestamp === 'string' ? entry.timestamp : '',
      category: typeof entry.category === 'string' ? entry.category : '',
      content: typeof entry.content === 'string' ? entry.content : '',
      type: learning_type(entry.type, entry.category),
    }));
  } catch {
    return [];
  }
}

export async function load_timeline(days = 14): Promise<TimelineDay[]> {
  if (!is_desktop_app()) return [];
  try {
    const value = await memory_get_timeline(days);
    return Array.isArray(value) ? (value as TimelineDay[]) : [];
  } catch {
    return [];
  }
}

// ---------------------------------------------------------------- texts

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function accuracy_text(accuracy: number | undefined): string {
  return accuracy === undefined ? '--' : `${Math.round(accuracy * 100)}%`;
}

export function story(stats: ImprovementStats): string {
  const sentences: string[] = [];
  if (stats.learningsThisWeek > 0) sentences.push(`This week, Kivo learned ${plural(stats.learningsThisWeek, 'new thing')} about your workflow.`);
  const insights = stats.topCategories
    .filter((c) => c.count > 0)
    .slice(0, 3)
    .map((c) => `${c.count} ${c.name.toLowerCase()} insight${c.count === 1 ? '' : 's'}`);
  if (insights.length > 0) sentences.push(`It remembers ${insights.join(', ')}.`);
  if (stats.modelAccuracy !== undefined) sentences.push(`Your personal model is ${Math.round(stats.modelAccuracy * 100)}% aligned with your preferences.`);
  if (stats.streakDays > 1) sentences.push(`You've been on a ${stats.streakDays}-day streak of using Kivo.`);
  if (stats.trainingExamplesCount > 0) sentences.push(`${plural(stats.trainingExamplesCount, 'training example')} collected for your personal model.`);
  if (sentences.length === 0) return 'Kivo is ready to learn from your interactions. The more you use it, the better it gets at understanding your preferences and workflow.';
  return sentences.join(' ');
}

// Ages of learnings and of the last training; past a week, the local date.
export function learning_age(timestamp: string, now: number = Date.now()): string {
  const at = read_time(timestamp);
  if (!Number.isFinite(at)) return '';
  const seconds = Math.floor((now - at) / 1000);
  if (seconds < 60) return 'just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${plural(minutes, 'min')} ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${plural(hours, 'hour')} ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${plural(days, 'day')} ago`;
  return new Date(at).toLocaleDateString();
}

export interface Bars {
  interactions: number; // percent of the scale
  learnings: number;
}

export function day_bars(days: readonly TimelineDay[]): Bars[] {
  const scale = Math.max(1, ...days.map((d) => count(d.interactions)), ...days.map((d) => count(d.learnings)));
  return days.map((d) => ({ interactions: Math.max(2, (count(d.interactions) / scale) * 100), learnings: Math.max(0, (count(d.learnings) / scale) * 100) }));
}

export function category_width(n: number, largest: number): number {
  return Math.max(3, (n / Math.max(1, largest)) * 100);
}

export function training_fill(example_count: number, min_examples: number): number {
  if (!(min_examples > 0)) return example_count > 0 ? 100 : 0;
  return Math.min(100, (Math.max(0, example_count) / min_examples) * 100);
}
