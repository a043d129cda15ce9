import { describe, expect, it } from 'vitest';
import type { CognitiveCore, CuriosityGap, SocialState } from '../behaviours/cognitive';
import type { DreamMemory } from '../behaviours/dreams';
import { gap_candidates, next_gaps, next_social_state, record_user_message, record_valence } from './user_signals';

const START: SocialState = { messageCount: 0, questionCount: 0, messageLengths: [], responseLatencies: [], lastMessageAt: 0, style: 'standard', mood: 'neutral' };

function fake_core() {
  const shifts: string[] = [];
  const published: unknown[] = [];
  let gaps: CuriosityGap[] = [];
  const core: CognitiveCore = {
    phase: () => 'afternoon',
    tone_modifier: () => '',
    social: { ...START },
    valence: { polarity: 0, arousal: 0, recentLengths: [], consecutiveFailures: 3 },
    shift_valence: (trigger, polarity, arousal) => shifts.push(`${trigger} ${polarity} ${arousal}`),
    confidence_accuracy: () => 0.5,
    calibration_error: () => 0,
    insights: () => [],
    gaps: () => gaps,
    store_gaps: (next) => void (gaps = next),
    publish: (event) => published.push(event),
  };
  return { core, shifts, published, gaps: () => gaps };
}

describe('valence', () => {
  it.each([
    ['thanks, perfect', ['positive_feedback 0.4 -0.1']],
    ['this is wrong', ['negative_feedback -0.3 0.2']],
    ["it doesn't work", ['negative_feedback -0.3 0.2']],
    ['nowhere to be seen', []],
    ['STOP that', ['urgency_signal -0.1 0.4']],
    ['FIX IT now', []],
    ['go! go!', ['urgency_signal -0.1 0.4']],
    ['great! no!', ['positive_feedback 0.4 -0.1', 'negative_feedback -0.3 0.2', 'urgency_signal -0.1 0.4']],
  ])('%j', (text, shifts) => {
    const c = fake_core();
    record_valence(c.core, text);
    expect(c.shifts).toEqual(shifts);
    expect(c.core.valence.consecutiveFailures).toBe(shifts[0]?.startsWith('positive') ? 0 : 3);
  });

  it('notices replies turning short, and keeps the last ten lengths', () => {
    const c = fake_core();
    for (const text of ['a long and detailed question about the build', 'another long and careful question here', 'ok', 'k', 'y']) record_valence(c.core, text);
    expect(c.shifts).toEqual(['terse_shift -0.2 0.1', 'terse_shift -0.2 0.1']);
    for (let i = 0; i < 12; i++) record_valence(c.core, 'xxxx');
    expect(c.core.valence.recentLengths).toHaveLength(10);
  });
});

describe('social state', () => {
  const run = (texts: Array<[string, number]>) => texts.reduce((s, [text, at]) => next_social_state(s, text, at), { ...START, lastMessageAt: 0 });

  it.each([
    { name: 'one message', texts: [['hello there, how are you doing?', 1000]], style: 'standard', mood: 'neutral' },
    { name: 'short replies', texts: [['ok', 1000], ['fine', 2000]], style: 'terse', mood: 'neutral' },
    { name: 'long messages', texts: [['x'.repeat(300), 1000], ['y'.repeat(250), 2000]], style: 'verbose', mood: 'positive' },
    { name: 'long, then sharp', texts: [['x'.repeat(150), 1000], ['x'.repeat(150), 2000], ['x'.repeat(150), 3000], ['x'.repeat(25), 4000], ['x'.repeat(25), 5000], ['x'.repeat(25), 6000]], style: 'urgent', mood: 'frustrated' },
    { name: 'slowing down', texts: [['x'.repeat(40), 1000], ['x'.repeat(40), 2000], ['x'.repeat(40), 3000], ['x'.repeat(40), 50000], ['x'.repeat(40), 100000]], style: 'standard', mood: 'stressed' },
  ] as Array<{ name: string; texts: Array<[string, number]>; style: string; mood: string }>)('$name → $style, $mood', ({ texts, style, mood }) => {
    const state = run(texts);
    expect([state.style, state.mood]).toEqual([style, mood]);
    expect(state.messageCount).toBe(texts.length);
  });

  it('counts questions and keeps only latencies under five minutes', () => {
    const state = run([
      ['why?', 1000],
      ['and this?', 400000],
      ['ok', 401000],
    ]);
    expect(state.questionCount).toBe(2);
    expect(state.responseLatencies).toEqual([1, 1]);
    expect(state.lastMessageAt).toBe(401000);
  });
});

describe('curiosity gaps', () => {
  it('takes capitalised words after the first of each sentence, and named projects whole', () => {
    expect(gap_candidates('Meet Priya at the café. Then ask (Jonas) about Project Falcon! ok Go')).toEqual(['Priya', 'Jonas', 'Project', 'Falcon', 'Project Falcon']);
  });

  it('skips what the memories know, counts what it saw before, and keeps the 30 most mentioned', () => {
    const known = [{ id: 'm', timestamp: 0, summary: '', importance: 5, entities: ['priya'] }] as DreamMemory[];
    const first = next_gaps([], 'I met Priya and Jonas today', known, 10);
    expect(first).toEqual([{ entity: 'Jonas', firstMentioned: 10, mentionCount: 1, contexts: ['I met Priya and Jonas today'], resolved: false, asked: false, lastAsked: 0 }]);
    let gaps = first;
    for (let i = 0; i < 6; i++) gaps = next_gaps(gaps, `Ask about Jonas ${i}. Ask JONAS or jonas`, known, 20);
    expect(gaps[0]!.mentionCount).toBe(7);
    expect(gaps[0]!.contexts).toEqual([1, 2, 3, 4, 5].map((i) => `Ask about Jonas ${i}. Ask JONAS or jonas`));
    expect(gaps).toHaveLength(1);

    const many = Array.from({ length: 30 }, (_, i) => ({ ...first[0]!, entity: `Name${i}`, mentionCount: 2 }));
    const trimmed = next_gaps(many, 'Hello Zed', known, 30);
    expect(trimmed).toHaveLength(30);
    expect(trimmed.some((g) => g.entity === 'Zed')).toBe(false);
  });
});

describe('recording a message', () => {
  it('restarts the dream timer and reports the chat message even without a core', () => {
    const events: string[] = [];
    record_user_message('hi', {
      core: () => null,
      restart_dream_timer: () => events.push('dream timer'),
      emit_user_activity: (kind) => events.push(kind),
      dream_memories: () => [],
      now: () => 0,
    });
    expect(events).toEqual(['dream timer', 'chat_message']);
  });

  it('feeds a started core: activity, valence, social state, gaps', () => {
    const c = fake_core();
    const events: string[] = [];
    record_user_message('Thanks! Ask Ramona?', {
      core: () => c.core,
      restart_dream_timer: () => events.push('dream timer'),
      emit_user_activity: (kind) => events.push(kind),
      dream_memories: () => [],
      now: () => 5000,
    });
    expect(events).toEqual(['dream timer', 'message', 'chat_message']);
    expect(c.shifts).toEqual(['positive_feedback 0.4 -0.1']);
    expect(c.core.social).toMatchObject({ messageCount: 1, questionCount: 1, lastMessageAt: 5000 });
    expect(c.published).toEqual([{ type: 'social_state', style: 'standard', mood: 'neutral' }]);
    expect(c.gaps().map((g) => g.entity)).toEqual(['Ramona']);
  });
});
