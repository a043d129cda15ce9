import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CognitiveBus, type CognitiveEvent } from './cognitive_bus';
import { GENERATE_LIMIT_MS } from '../chat/local_model';
import { Cognition, phase_of_hour, REFLECTION_PROMPT_HEAD, type CognitiveStore, type Generate } from './cognitive';

// Local times on a day without a clock change.
const at = (hour: number, minute = 0) => new Date(2026, 0, 12, hour, minute).getTime();

function memory_store(seed: Record<string, unknown> = {}) {
  const data = new Map<string, unknown>(Object.entries(seed));
  const store: CognitiveStore = {
    read: (key) => data.get(key),
    write: (key, value) => void data.set(key, JSON.parse(JSON.stringify(value))),
  };
  return { store, data };
}

function make_core(options: { seed?: Record<string, unknown>; generate?: Generate; store?: CognitiveStore } = {}) {
  const bus = new CognitiveBus();
  const events: CognitiveEvent[] = [];
  bus.subscribe('*', (e) => void events.push(e));
  const { store, data } = memory_store(options.seed);
  const core = new Cognition({ bus, store: options.store ?? store, generate: options.generate ?? (async () => '[]') });
  core.start();
  return { bus, core, events, data };
}

const tool = (bus: CognitiveBus, name: string, success = true) => bus.publish({ type: 'tool_outcome', tool: name, success, durationMs: 5 });
const activity = (bus: CognitiveBus) => bus.publish({ type: 'user_activity', activityType: 'message', timestamp: Date.now() });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(at(9));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the event bus', () => {
  it('runs the handlers of the type in order, then the "*" ones, skipping one that throws', () => {
    const bus = new CognitiveBus();
    const seen: string[] = [];
    bus.subscribe('*', () => void seen.push('any'));
    bus.subscribe('tool_outcome', () => void seen.push('first'));
    bus.subscribe('tool_outcome', () => {
      throw new Error('broken module');
    });
    const remove = bus.subscribe('tool_outcome', () => void seen.push('removed'));
    bus.subscribe('tool_outcome', () => void seen.push('last'));
    remove();
    tool(bus, 'git');
    expect(seen).toEqual(['first', 'last', 'any']);
  });
});

describe('start', () => {
  it('starts the modules in order; one that fails to load is logged and the rest go on', () => {
    const { store } = memory_store({ kivo_habits: { patterns: [{ id: 'a→b', sequence: ['a', 'b'], occurrenceCount: 4, status: 'emerging' }] } });
    const failing: CognitiveStore = {
      read: (key) => {
        if (key === 'kivo_valence') throw new Error('unreadable');
        return store.read(key);
      },
      write: store.write,
    };
    const { core } = make_core({ store: failing });
    const lines = vi.mocked(console.log).mock.calls.map((c) => String(c[0]));
    expect(lines).toEqual([
      '[Kivo Circadian] Phase: morning | Wake: 7:00 | Peak: 10:00 | Sleep: 23:00',
      '[Kivo Social] Initialized',
      '[Kivo Habits] 1 patterns | 0 trust records',
      '[Kivo Confidence] 0 predictions | Accuracy: 0.50',
      '[Kivo Metacognition] 0 strategies | 0 insights',
      '[Kivo Curiosity] 0 knowledge gaps',
      '[Kivo CognitiveCore] All 8 systems initialized',
    ]);
    expect(vi.mocked(console.warn).mock.calls[0]?.slice(0, 1)).toEqual(['[Kivo CognitiveCore] Valence failed to init:']);
    expect(core.started).toBe(true);
  });

  it('keeps the defaults for garbage, wrong types and huge lists, and never stores past the caps', () => {
    const huge = Array.from({ length: 5000 }, (_, i) => ({ tool: `t${i % 7}`, timestamp: i }));
    const { core, data } = make_core({
      seed: {
        kivo_valence: 'not an object',
        kivo_circadian: { wakeHour: 'six', interactionsByHour: [1, 2, 3], sleepHour: 99, lastPhase: 'teatime' },
        kivo_habits: { recentActions: huge, patterns: Array.from({ length: 900 }, (_, i) => ({ id: `p${i}`, sequence: ['x'] })), trust: [] },
        kivo_confidence: { predictions: { tools: 'x' }, totalPredictions: -4, totalCorrect: 'many' },
        kivo_metacognition: [1, 2, 3],
        kivo_curiosity: { gaps: [null, 5, { entity: 'Lisbon', mentionCount: 2, contexts: 'one' }] },
      },
    });
    expect(core.valence.polarity).toBe(0);
    expect(core.circadian).toMatchObject({ wakeHour: 7, sleepHour: 23, lastPhase: 'morning', interactionsByHour: new Array(24).fill(0) });
    expect(core.habits.recentActions).toHaveLength(30);
    expect(core.habits.patterns).toHaveLength(100);
    expect(core.confidence_accuracy()).toBe(0.5);
    expect(core.open_gaps().map((g) => [g.entity, g.contexts])).toEqual([['Lisbon', []]]);
    tool(core.deps.bus, 'git');
    const stored = data.get('kivo_habits') as { recentActions: unknown[]; patterns: unknown[] };
    expect(stored.recentActions).toHaveLength(30);
    expect(stored.patterns.length).toBeLessThanOrEqual(100);
    expect(core.compute_index().stage).toBeDefined();
  });
});

describe('valence', () => {
  it('feeds three failures in a row as −0.2, −0.4, −0.6; a success resets the count', () => {
    const { bus, core, events } = make_core();
    for (let i = 0; i < 3; i++) tool(bus, 'shell', false);
    tool(bus, 'shell', true);
    tool(bus, 'shell', false);
    const inputs = core.valence_state.events.map((e) => [e.trigger, e.polarity]).reverse();
    expect(inputs).toEqual([
      ['tool_failure', -0.2],
      ['tool_failure', -0.4],
      ['tool_failure', -0.6000000000000001],
      ['tool_success', 0.2],
      ['tool_failure', -0.2],
    ]);
    const shifts = events.filter((e) => e.type === 'valence_shift');
    expect(shifts).toHaveLength(5);
    expect(shifts[0]).toEqual({ type: 'valence_shift', polarity: -0.06, arousal: 0.09, trigger: 'tool_failure' });
  });

  it.each([
    [[-1, -1, -1, 1, 1, 1], 'improving'],
    [[1, 1, 1, -1, -1, -1], 'declining'],
    [[0.5, 0.5, 0.5, 0.55, 0.55, 0.55], 'stable'],
  ])('reads the inputs %j as a trend %s', (inputs, trend) => {
    const { core, data } = make_core();
    for (const p of inputs) core.shift_valence('t', p, 0);
    expect(core.valence_state.trend).toBe(trend);
    expect(data.get('kivo_valence')).toMatchObject({ trend });
  });

  it('lets the mood fade by a tenth after five quiet minutes', () => {
    const { core } = make_core();
    core.shift_valence('positive_feedback', 1, 1);
    vi.setSystemTime(at(9, 10));
    core.shift_valence('positive_feedback', 0, 0);
    expect(core.valence.polarity).toBeCloseTo(0.7 * 0.3 * 0.9);
  });
});

describe('circadian rhythm', () => {
  it('learns nothing from 19 interactions; the 20th relearns with a threshold of 1', () => {
    const { bus, core, data } = make_core();
    vi.setSystemTime(at(9));
    for (let i = 0; i < 19; i++) activity(bus);
    expect(core.circadian).toMatchObject({ wakeHour: 7, daysTracked: 0 });
    activity(bus);
    expect(core.circadian).toMatchObject({ wakeHour: 9, peakHour: 9, windDownHour: 16, sleepHour: 23, daysTracked: 1 });
    expect((data.get('kivo_circadian') as { interactionsByHour: number[] }).interactionsByHour[9]).toBe(20);
  });

  it('sets the wake hour to 5 from 40 interactions with 3 at five and none at four', () => {
    const { bus, core } = make_core();
    vi.setSystemTime(at(5, 30));
    for (let i = 0; i < 3; i++) activity(bus);
    vi.setSystemTime(at(10));
    for (let i = 0; i < 37; i++) activity(bus);
    expect(core.circadian.wakeHour).toBe(5);
    const phases = Array.from({ length: 24 }, (_, h) => phase_of_hour(h, core.circadian));
    expect(phases.slice(0, 7)).toEqual(['deep_night', 'deep_night', 'deep_night', 'deep_night', 'deep_night', 'dawn', 'dawn']);
    expect(phases[7]).toBe('morning');
  });

  it('learns the sleep hour from the latest busy evening hour', () => {
    const { bus, core } = make_core();
    vi.setSystemTime(at(10));
    for (let i = 0; i < 20; i++) activity(bus);
    vi.setSystemTime(at(20, 30));
    for (let i = 0; i < 20; i++) activity(bus);
    expect(core.circadian.sleepHour).toBe(21);
    expect([phase_of_hour(20, core.circadian), phase_of_hour(21, core.circadian)]).toEqual(['evening', 'night']);
  });

  it('publishes the phase at start when it changed, and names the tone', () => {
    vi.setSystemTime(at(23, 30));
    const { core, events, data } = make_core();
    expect(events).toContainEqual({ type: 'circadian_phase', phase: 'night', config: { phase: 'night', toneModifier: core.tone_modifier() } });
    expect(core.tone_modifier()).toBe('Be gentle and soft. Keep responses short. The user is winding down.');
    expect((data.get('kivo_circadian') as { lastPhase: string }).lastPhase).toBe('night');
  });

  it('puts unusual learnt hours in the first band that holds them, else morning', () => {
    expect(phase_of_hour(12, { wakeHour: 11, windDownHour: 16, sleepHour: 23 })).toBe('dawn');
    expect(phase_of_hour(20, { wakeHour: 7, windDownHour: 22, sleepHour: 19 })).toBe('afternoon');
    expect(phase_of_hour(22, { wakeHour: 7, windDownHour: 22, sleepHour: 19 })).toBe('night');
    expect(phase_of_hour(Number.NaN, { wakeHour: 7, windDownHour: 18, sleepHour: 23 })).toBe('morning');
  });
});

describe('habits and tool trust', () => {
  it('counts a, b, a, b into a→b at 3, and a fifth a to 5 with b→a and a→b→a at 3', () => {
    const { bus, core } = make_core();
    for (const name of ['a', 'b', 'a', 'b']) tool(bus, name);
    const counts = () => Object.fromEntries(core.habits.patterns.map((p) => [p.id, p.occurrenceCount]));
    expect(counts()).toEqual({ 'a→b': 3 });
    tool(bus, 'a');
    expect(counts()).toEqual({ 'a→b': 5, 'b→a': 3, 'a→b→a': 3 });
    expect(core.habits.patterns.every((p) => p.status === 'emerging')).toBe(true);
  });

  it('promotes a pattern and says so once', () => {
    const { bus, events } = make_core();
    for (let i = 0; i < 6; i++) tool(bus, i % 2 ? 'y' : 'x');
    const promoted = events.filter((e) => e.type === 'habit_detected');
    expect(promoted).toContainEqual({ type: 'habit_detected', patternId: 'x→y', status: 'forming' });
    expect(vi.mocked(console.log).mock.calls.map((c) => c[0])).toContain('[Kivo Habits] Pattern "x→y" promoted to forming (7x)');
  });

  it.each([
    [10, 1.0, 'auto'],
    [9, 1.0, 'suggest'],
    [2, 0.4, 'suggest'],
    [1, 0.2, 'ask'],
  ])('trusts a tool after %i successes with %f, "%s"', (successes, score, policy) => {
    const { bus, core, events } = make_core();
    for (let i = 0; i < successes; i++) tool(bus, 'git');
    tool(bus, 'shell', false);
    expect(core.habits.trust.get('git')).toMatchObject({ approvalCount: successes, trustScore: score, policy });
    expect(core.habits.trust.get('shell')).toBeUndefined();
    expect(events.filter((e) => e.type === 'trust_change').at(-1)).toEqual({ type: 'trust_change', toolName: 'git', newPolicy: policy, trustScore: score });
  });
});

describe('records keyed by name', () => {
  it.each(['constructor', '__proto__', 'toString', 'hasOwnProperty'])('trusts a tool named %s like any other, across a reload', (name) => {
    const { bus, core, data } = make_core();
    tool(bus, name);
    tool(bus, name);
    expect(core.habits.trust.get(name)).toMatchObject({ toolName: name, approvalCount: 2, trustScore: 0.4, policy: 'suggest' });
    expect(core.compute_index().systems.habits).toBe(10);
    const stored = JSON.stringify(data.get('kivo_habits'));
    const again = make_core({ seed: { kivo_habits: JSON.parse(stored), kivo_confidence: data.get('kivo_confidence') } }).core;
    expect(again.habits.trust.get(name)).toMatchObject({ approvalCount: 2, policy: 'suggest' });
    expect([...again.habits.trust.keys()]).toEqual([name]);
    expect(again.confidence_accuracy()).toBe(1);
  });

  it('reads a prediction domain named __proto__ from storage', () => {
    const seed = JSON.parse('{"predictions": {"__proto__": [{"correct": false, "confidence": 0.9}, {"correct": false, "confidence": 0.9}, {"correct": false, "confidence": 0.9}]}}');
    const { core } = make_core({ seed: { kivo_confidence: seed } });
    expect(core.calibration_error()).toBeCloseTo(0.9);
  });
});

describe('confidence and the development index', () => {
  it('gives a fresh profile accuracy 0.5, calibration 0 and the index 17, "infant"', () => {
    const { core, data } = make_core();
    expect([core.confidence_accuracy(), core.calibration_error()]).toEqual([0.5, 0]);
    const index = core.compute_index();
    expect(index).toEqual({
      overall: 17,
      stage: 'infant',
      daysActive: 0,
      systems: { attention: 20, valence: 20, metacognition: 0, habits: 0, circadian: 0, social: 20, curiosity: 0, confidence: 75 },
    });
    expect(data.get('kivo_growth')).toEqual(index);
  });

  it('measures tool outcomes: 3 of 4 right at confidence 0.7 is 0.05 off', () => {
    const { bus, core } = make_core();
    for (const ok of [true, true, false, true]) tool(bus, 'git', ok);
    expect(core.confidence_accuracy()).toBe(0.75);
    expect(core.calibration_error()).toBeCloseTo(0.05);
  });

  it('leaves a domain of fewer than 3 predictions out of the sum, but not out of the count', () => {
    const entry = (correct: boolean, confidence: number) => ({ timestamp: 1, correct, confidence });
    const { core } = make_core({
      seed: {
        kivo_confidence: {
          predictions: { tools: [entry(true, 0.7), entry(true, 0.7), entry(false, 0.7), entry(true, 0.7)], chat: [entry(false, 0.9), entry(false, 0.9)] },
        },
      },
    });
    expect(core.calibration_error()).toBeCloseTo(0.05 / 2);
  });
});

describe('the reflection', () => {
  const strategies = [
    { taskType: 'code', approach: 'read the file first', outcome: 'success' },
    { taskType: 'code', approach: 'edited blind', outcome: 'failure' },
    { taskType: 'search', approach: 'grep', outcome: 'success' },
  ];

  it('asks the local model only, with its prompt, and learns the patterns', async () => {
    const prompts: Array<[string, Record<string, unknown>]> = [];
    const generate: Generate = async (prompt, options) => {
      prompts.push([prompt, options]);
      return 'Sure: [{"pattern": "Code edits succeed when the file is read first", "confidence": 0.8}, {"pattern": "short"}, "text"]';
    };
    const { core, data } = make_core({ seed: { kivo_metacognition: { strategies } }, generate });
    await core.reflect();
    expect(prompts[0]![0]).toBe(
      [
        REFLECTION_PROMPT_HEAD,
        '[code] read the file first → success',
        '[code] edited blind → failure',
        '[search] grep → success',
        '',
        'Return ONLY JSON array: [{"pattern": "one sentence insight", "confidence": 0.0-1.0}]',
        'Examples: "Code editing tasks succeed more often when files are read first"',
        'If no clear patterns, return: []',
      ].join('\n'),
    );
    expect(prompts[0]![1]).toMatchObject({ temperature: 0.3, allowCloudFallback: false, model: 'gemma4:e2b' });
    await core.reflect();
    expect(core.insights()).toEqual([{ pattern: 'Code edits succeed when the file is read first', confidence: 0.8, evidenceCount: 2, lastValidated: at(9) }]);
    expect(data.get('kivo_metacognition')).toMatchObject({ reflectionsDone: 2 });
  });

  it.each([
    ['[]'],
    ['No patterns here.'],
    ['{"pattern": "an object, not a list of them"}'],
    ['I saw [two] things and [then some'],
    ['["Code edits succeed when the file is read first"]'],
  ])('counts %j as a reflection without insights', async (answer) => {
    const { core, data } = make_core({ seed: { kivo_metacognition: { strategies } }, generate: async () => answer });
    await core.reflect();
    expect(data.get('kivo_metacognition')).toMatchObject({ insights: [], reflectionsDone: 1 });
  });

  it('asks about the 10 newest strategies only', async () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ taskType: 'code', approach: `way ${i}`, outcome: 'success' }));
    let prompt = '';
    const { core } = make_core({ seed: { kivo_metacognition: { strategies: many } }, generate: async (p) => ((prompt = p), '[]') });
    await core.reflect();
    expect(prompt.split('\n').filter((line) => line.startsWith('[code]'))).toEqual(many.slice(2).map((s) => `[code] ${s.approach} → success`));
  });

  it.each([
    ['a pattern whose first 30 characters another holds confirms it', 'Code edits succeed when the fixed config is loaded', 1, 2],
    ['a pattern that differs within its first 30 characters is new', 'code edits succeed when a file is read first', 2, 1],
  ])('%s', async (_, pattern, insights, evidence) => {
    const known = { pattern: 'Code edits succeed when the file is read first', confidence: 0.6, evidenceCount: 1, lastValidated: 0 };
    const answer = JSON.stringify([{ pattern, confidence: 1 }]);
    const { core } = make_core({ seed: { kivo_metacognition: { strategies, insights: [known] } }, generate: async () => answer });
    await core.reflect();
    expect(core.insights()).toHaveLength(insights);
    expect(core.insights()[0]).toMatchObject({ evidenceCount: evidence, confidence: evidence === 2 ? 0.8 : 0.6 });
  });

  it('keeps the 50 insights of most confidence × evidence', async () => {
    const insights = Array.from({ length: 50 }, (_, i) => ({ pattern: `Insight number ${i} about the work`, confidence: 0.5, evidenceCount: i === 7 ? 1 : 2, lastValidated: 0 }));
    const answer = JSON.stringify([{ pattern: 'A brand new insight about the user', confidence: 0.9 }]);
    const { core } = make_core({ seed: { kivo_metacognition: { strategies, insights } }, generate: async () => answer });
    await core.reflect();
    const patterns = core.insights().map((i) => i.pattern);
    expect(patterns).toHaveLength(50);
    expect(patterns).toContain('A brand new insight about the user');
    expect(patterns).not.toContain('Insight number 7 about the work');
  });

  it('gives up on a model that never answers after the time limit, with nothing counted', async () => {
    let signal: AbortSignal | null | undefined;
    const generate: Generate = (_, options) => ((signal = options.signal), new Promise<string>(() => {}));
    const { core, data } = make_core({ seed: { kivo_metacognition: { strategies } }, generate });
    let done = false;
    void core.reflect().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(GENERATE_LIMIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(signal?.aborted).toBe(true);
    expect(core.metacognition.reflectionsDone).toBe(0);
    expect(data.get('kivo_metacognition')).toEqual({ strategies });
  });

  it('does nothing below three strategies and swallows a failed request', async () => {
    let asked = 0;
    const { core, data } = make_core({
      seed: { kivo_metacognition: { strategies: strategies.slice(0, 2) } },
      generate: async () => {
        asked++;
        throw new Error('no server');
      },
    });
    await core.reflect();
    expect(asked).toBe(0);
    core.metacognition.strategies = strategies;
    await expect(core.reflect()).resolves.toBeUndefined();
    expect(asked).toBe(1);
    expect(core.metacognition.reflectionsDone).toBe(0);
    expect(data.get('kivo_metacognition')).toEqual({ strategies: strategies.slice(0, 2) });
  });
});

describe('social state and curiosity', () => {
  it('starts the social state afresh after half an hour of silence', () => {
    const { bus, core } = make_core();
    core.social = { ...core.social, messageCount: 4, lastMessageAt: Date.now() };
    vi.setSystemTime(at(9, 20));
    activity(bus);
    expect(core.social.messageCount).toBe(4);
    vi.setSystemTime(at(9, 51));
    activity(bus);
    expect(core.social).toMatchObject({ messageCount: 0, lastMessageAt: at(9, 51), style: 'standard', mood: 'neutral' });
  });

  it('resolves the first gap of an entity in any case, and the open ones go most mentioned first', () => {
    const gap = (entity: string, mentionCount: number) => ({ entity, firstMentioned: 1, mentionCount, contexts: [], resolved: false, asked: false, lastAsked: 0 });
    const { core, data } = make_core({ seed: { kivo_curiosity: { gaps: [gap('Lisbon', 2), gap('Porto', 5), gap('lisbon', 9)] } } });
    core.resolve_gap('LISBON');
    expect(core.open_gaps().map((g) => g.entity)).toEqual(['lisbon', 'Porto']);
    expect((data.get('kivo_curiosity') as { gaps: Array<{ resolved: boolean }> }).gaps.map((g) => g.resolved)).toEqual([true, false, false]);
  });
});
