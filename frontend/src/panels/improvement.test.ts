import { afterEach, describe, expect, it } from 'vitest';
import {
  accuracy_text,
  day_bars,
  default_stats,
  learning_age,
  learning_type,
  load_improvement_stats,
  load_recent_learnings,
  story,
  streak,
  training_fill,
  type ImprovementStats,
  type TimelineDay,
} from './improvement';
import { install_ipc, remove_ipc, type IpcAnswer } from '../test_support/fake_ipc';

afterEach(() => {
  remove_ipc();
});

// A local date "days" before the given day, as the timeline writes it.
function day_before(now: Date, days: number): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

describe('streak', () => {
  const now = new Date(2026, 4, 10, 15, 0);
  const day = (back: number, interactions: number, learnings = 0): TimelineDay => ({ date: day_before(now, back), interactions, learnings, corrections: 0 });
  it.each([
    ['today, yesterday and the day before', [day(0, 1), day(1, 2), day(2, 0, 1), day(4, 3)], 3],
    ['yesterday and the day before only', [day(1, 1), day(2, 1)], 2],
    ['three days ago only', [day(3, 5)], 0],
    ['an idle today between active days', [day(0, 0), day(1, 1), day(2, 1)], 2],
    ['a gap after two days', [day(0, 1), day(1, 1), day(3, 1)], 2],
    ['no days', [], 0],
    ['unsorted days', [day(2, 1), day(0, 1), day(1, 1)], 3],
  ])('%s: %i', (_name, days, expected) => {
    expect(streak(days, now)).toBe(expected);
  });

  it('counts across a change of daylight saving time', () => {
    // Whatever the zone, local midnights a day apart round to one day.
    const march = new Date(2026, 2, 30, 12);
    expect(streak([0, 1, 2, 3].map((back) => ({ date: day_before(march, back), interactions: 1, learnings: 0, corrections: 0 })), march)).toBe(4);
  });
});

describe('learnings', () => {
  it.each([
    ['forget', 'user_preferences', 'correction'],
    ['forget', 'facts', 'correction'],
    ['save', 'user_preferences', 'preference'],
    ['save', 'custom_instructions', 'preference'],
    ['save', 'projects', 'memory'],
  ])('%s in %s is a %s', (action, category, type) => {
    expect(learning_type(action, category)).toBe(type);
  });

  const now = Date.parse('2026-05-10T12:00:00Z');
  it.each([
    ['2026-05-10T11:59:30Z', 'just now'],
    ['2026-05-10 11:59:00', '1 min ago'],
    ['2026-05-10T11:55:00Z', '5 mins ago'],
    ['2026-05-10T11:00:00Z', '1 hour ago'],
    ['2026-05-09T10:00:00Z', '1 day ago'],
    ['2026-05-05T12:00:00Z', '5 days ago'],
  ])('%s is %s', (timestamp, text) => {
    expect(learning_age(timestamp, now)).toBe(text);
  });

  it('reads the stores\' zoneless times as UTC and dates older ones', () => {
    expect(learning_age('2026-05-10 11:00:00', now)).toBe('1 hour ago');
    expect(learning_age('2026-04-01T00:00:00Z', now)).toBe(new Date('2026-04-01T00:00:00Z').toLocaleDateString());
  });
});

describe('figures', () => {
  it.each([
    [0.875, '88%'],
    [1, '100%'],
    [0, '0%'],
    [undefined, '--'],
  ])('accuracy %j shows %s', (accuracy, text) => {
    expect(accuracy_text(accuracy)).toBe(text);
  });

  it('scales the day bars to the busiest day with a floor for interactions', () => {
    expect(day_bars([
      { date: '2026-05-01', interactions: 0, learnings: 0, corrections: 0 },
      { date: '2026-05-02', interactions: 4, learnings: 1, corrections: 0 },
      { date: '2026-05-03', interactions: 1, learnings: 8, corrections: 2 },
    ])).toEqual([
      { interactions: 2, learnings: 0 },
      { interactions: 50, learnings: 12.5 },
      { interactions: 12.5, learnings: 100 },
    ]);
  });

  it.each([
    [45, 30, 100],
    [15, 30, 50],
    [0, 30, 0],
    [5, 0, 100],
  ])('%i examples of %i minimum fill %i percent', (examples, minimum, fill) => {
    expect(training_fill(examples, minimum)).toBe(fill);
  });
});

describe('story', () => {
  const stats = (change: Partial<ImprovementStats>): ImprovementStats => ({ ...default_stats(), ...change });
  it.each([
    [{}, 'Kivo is ready to learn from your interactions. The more you use it, the better it gets at understanding your preferences and workflow.'],
    [{ topCategories: [{ name: 'User Preferences', count: 1 }] }, 'It remembers 1 user preferences insight.'],
    [
      { learningsThisWeek: 1, modelAccuracy: 0.875, streakDays: 1, trainingExamplesCount: 1 },
      'This week, Kivo learned 1 new thing about your workflow. Your personal model is 88% aligned with your preferences. 1 training example collected for your personal model.',
    ],
    [
      {
        learningsThisWeek: 3,
        streakDays: 4,
        trainingExamplesCount: 12,
        topCategories: [
          { name: 'Projects', count: 5 },
          { name: 'Facts', count: 2 },
          { name: 'Empty', count: 0 },
          { name: 'Tools', count: 1 },
          { name: 'People', count: 1 },
        ],
      },
      "This week, Kivo learned 3 new things about your workflow. It remembers 5 projects insights, 2 facts insights, 1 tools insight. You've been on a 4-day streak of using Kivo. 12 training examples collected for your personal model.",
    ],
  ])('%j', (change, text) => {
    expect(story(stats(change))).toBe(text);
  });
});

describe('loading from the stores', () => {
  function bridge(answers: Record<string, unknown>, failing: string[] = []) {
    const table = Object.entries(answers).map(([cmd, value]): [string, IpcAnswer] => [cmd, failing.includes(cmd) ? { reject: `${cmd} failed` } : { value }]);
    return install_ipc(Object.fromEntries(table));
  }
  const now = new Date(2026, 4, 10, 15, 0);
  const iso = (d: Date) => d.toISOString();
  const answers = {
    memory_get_stats: { categories: { user_preferences: 1, projects: 4 }, interactionCount: 1234, memoryCount: 5, lastInteraction: 'never' },
    training_check: { exampleCount: 7, minExamples: 30, ready: false, mlxAvailable: false, ollamaRunning: true },
    training_status: { lastTrained: 'never', adapterCount: 0, logTail: '' },
    memory_get_accuracy: 0.5,
    memory_get_learnings: [
      { type: 'save', category: 'projects', content: 'a', timestamp: iso(new Date(2026, 4, 10, 9)) },
      { type: 'save', category: 'projects', content: 'b', timestamp: iso(new Date(2026, 4, 5, 9)) },
      { type: 'forget', category: 'user_preferences', content: 'c', timestamp: iso(new Date(2026, 3, 1)) },
    ],
    memory_get_timeline: [{ date: day_before(now, 0), interactions: 1, learnings: 0, corrections: 0 }],
  };

  it('asks the stores in order and builds the figures', async () => {
    const { calls } = bridge(answers);
    const stats = await load_improvement_stats(now);
    expect(calls).toEqual([
      { cmd: 'memory_get_stats', args: {} },
      { cmd: 'training_check', args: {} },
      { cmd: 'training_status', args: {} },
      { cmd: 'memory_get_accuracy', args: {} },
      { cmd: 'memory_get_learnings', args: { limit: 500 } },
      { cmd: 'memory_get_timeline', args: { days: 60 } },
    ]);
    expect(stats).toEqual({
      totalInteractions: 1234,
      memoriesCount: 5,
      memoriesByCategory: { user_preferences: 1, projects: 4 },
      learningsToday: 1,
      learningsThisWeek: 2,
      trainingExamplesCount: 7,
      modelAccuracy: 0.5,
      streakDays: 1,
      topCategories: [
        { name: 'Projects', count: 4 },
        { name: 'User Preferences', count: 1 },
      ],
    });
  });

  it('leaves the accuracy unknown while no interaction is recorded, whatever the store answers', async () => {
    const { calls } = bridge({ ...answers, memory_get_stats: { ...answers.memory_get_stats, interactionCount: 0 }, memory_get_accuracy: 1 });
    const stats = await load_improvement_stats(now);
    expect(stats.modelAccuracy).toBeUndefined();
    expect(calls.map((c) => c.cmd)).not.toContain('memory_get_accuracy');
    expect(accuracy_text(stats.modelAccuracy)).toBe('--');
    expect(story(stats)).not.toContain('aligned');
  });

  it('answers the default record when one of the first three fails, and leaves out what fails later', async () => {
    bridge(answers, ['training_check']);
    expect(await load_improvement_stats(now)).toEqual(default_stats());
    bridge({ ...answers, training_status: { lastTrained: '2026-05-01T00:00:00Z' } }, ['memory_get_accuracy', 'memory_get_learnings', 'memory_get_timeline']);
    const stats = await load_improvement_stats(now);
    expect(stats.modelAccuracy).toBeUndefined();
    expect([stats.learningsToday, stats.learningsThisWeek, stats.streakDays]).toEqual([0, 0, 0]);
    expect(stats.lastTrainingDate).toBe('2026-05-01T00:00:00Z');
  });

  it('answers defaults outside the desktop program and types each learning', async () => {
    expect(await load_improvement_stats()).toEqual(default_stats());
    expect(await load_recent_learnings()).toEqual([]);
    bridge(answers);
    expect((await load_recent_learnings(3)).map((l) => l.type)).toEqual(['memory', 'memory', 'correction']);
  });
});
