import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GenerateOptions } from '../chat/local_model';
import type { ActionLogEntry } from '../tools/tool_policy';
import {
  apply_forgetting,
  bound_graph,
  build_graph,
  deduplicate,
  ENTITY_SLICE_CHARS,
  entity_category,
  EntityReader,
  extract_entities,
  graph_from_stored,
  graph_to_stored,
  rem_pairs,
  UniqueList,
  type DreamMemory,
} from './dream_graph';
import { colliding_words } from '../test_support/colliding_words';
import { random_from } from '../test_support/markdown_texts';
import {
  batch_prompt,
  check_morning_briefing,
  collect_activity,
  Dreamer,
  EXTRACTION_PROMPT_HEAD,
  GENERATE_LIMIT_MS,
  IDLE_MS,
  load_dream_memories,
  MAX_GRAPH_BYTES,
  memories_from_answer,
  NIGHTLY_CHECK_MS,
  replace_newest_dream_memories,
  save_dream_memories,
  type ActivityItem,
  type ActivitySources,
} from './dreams';

const DAY = 86400000;
// Local times on days without a clock change.
const at = (day: number, hour: number, minute = 0) => new Date(2026, 0, day, hour, minute).getTime();

function memory(id: string, summary: string, importance: number, over: Partial<DreamMemory> = {}): DreamMemory {
  return { id, timestamp: at(1, 9), source: 'conversation', summary, entities: [], sentiment: 'neutral', importance, dreamCycle: 'light', ...over };
}

function action(tool: string, timestamp: number, args: Record<string, string> = {}, success = true): ActionLogEntry {
  return { tool, args, result: `ran ${tool}`, success, approved: true, automated: false, undoable: false, id: `act_${timestamp}`, timestamp, undone: false };
}

function sources(over: Partial<ActivitySources> = {}): ActivitySources {
  return {
    actions: () => [],
    heartbeat_results: () => undefined,
    observations: () => undefined,
    conversations: () => undefined,
    memory: async () => ({}),
    now: () => Date.now(),
    ...over,
  };
}

interface Asked {
  prompt: string;
  options: GenerateOptions;
}

function dreamer(activity: Partial<ActivitySources>, answer: (prompt: string, options: GenerateOptions) => string | Promise<string> = () => '[]') {
  const asked: Asked[] = [];
  const ports: number[] = [];
  const turns = { count: 0 };
  const d = new Dreamer({
    generate: async (prompt, options) => {
      asked.push({ prompt, options });
      return answer(prompt, options);
    },
    port: async (wanted) => {
      ports.push(wanted);
      return 11434;
    },
    activity: sources(activity),
    pause: async () => void turns.count++,
  });
  return { d, asked, ports, turns };
}

// A pause that counts the turns it gives.
function counted_pause() {
  const turns = { count: 0 };
  return { turns, pause: async () => void turns.count++ };
}

const stored = () => JSON.parse(localStorage.getItem('kivo_dream_memories') ?? '[]') as DreamMemory[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(at(12, 10));
  localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('entities', () => {
  // The rule read straight from its patterns over the whole text: slow on long runs, but plainly
  // what it says.
  const rule_entities = (text: string) => [
    ...new Set([
      ...(text.match(/\b[A-Z][a-z]{2,}\b/g) ?? []),
      ...(text.match(/\+?\d[\d-]{8,}/g) ?? []),
      ...(text.match(/[\w./~-]+\.(?:ts|js|py|rs|md|json)(?!\w)/g) ?? []),
    ]),
  ];

  it.each([
    ['Ask Maria about Lisbon and the CEO', ['Ask', 'Maria', 'Lisbon']],
    ['call +351912345678 or 555-123-4567 now', ['+351912345678', '555-123-4567']],
    ['edit src/app.tsx, ~/notes/plan.md and config.json; Maria too', ['Maria', '~/notes/plan.md', 'config.json']],
    ['Maria, Maria and maria', ['Maria']],
    ['see a.ts.bak, .md, x.jsonl, ..ts and y.json', ['a.ts', '..ts', 'y.json']],
    // Names and file names repeated, each kept once.
    ['Aab.ts, BBb.ts, Aab.ts and BBb.ts', ['Aab', 'Aab.ts', 'BBb.ts']],
  ])('%j', (text, entities) => {
    expect(extract_entities(text)).toEqual(entities);
  });

  // Words that all share one value of the plain string hash h * 31 + c, which a table hashed
  // without a secret would compare with each other one by one: the list counts each slot it looks
  // at as work (at least one for each text given), and with the page's key the words spread as
  // any others do, so that the work stays a few slots a word however many there are.
  it.each([10, 14])('counts the slots it looks at for 2^%i words of one plain hash, a few a word', (bits) => {
    const words = colliding_words(bits);
    const list = new UniqueList();
    let work = 0;
    for (const word of [...words, ...words]) work += list.add(word);
    expect(list.items).toEqual(words);
    expect(work).toBeGreaterThanOrEqual(2 * words.length);
    expect(work).toBeLessThanOrEqual(8 * words.length);
  });

  // Every size of slice from one character up, and every place of the cuts for each: the reader
  // must find what the rule finds in the whole text, in its order, whatever a cut comes near.
  const cuts_of = (text: string) =>
    Array.from({ length: Math.min(text.length + 1, 16) }, (_, at) => at + 1).flatMap((size) => Array.from({ length: size }, (_, shift) => ({ size, shift })));

  async function expect_read_as_whole(text: string) {
    const whole = rule_entities(text);
    expect(extract_entities(text)).toEqual(whole);
    for (const { size, shift } of cuts_of(text)) {
      const { turns, pause } = counted_pause();
      // The blanks ahead move the cuts along the text; they hold no entity.
      const shifted = `${' '.repeat(shift)}${text}`;
      const read = await new EntityReader(pause, size).entities(shifted);
      expect(read.items, `${JSON.stringify(text)} in slices of ${size} after ${shift} blanks`).toEqual(whole);
      expect(turns.count).toBeGreaterThanOrEqual(Math.floor(shifted.length / size) - 1);
    }
  }

  it.each([
    'Ana met Bo in Porto; call +351912345678 about src/app.ts',
    'x.ts 123456789 Maria +12345678901 y.json Bruno Maria',
    '{"name":"Ana","city":"Porto","phone":"+351-912-345-678","file":"~/notes/plan.md"}',
    'Ana\u00a0Bo\tCarla\nDiana\u2003Evaristo',
    'see a.ts.bak, .md, x.jsonl, ..ts and y.json',
    'Renée and José fly to Zürich',
    'aaaa/bbbb/cccc.ts.dddd/eeee.json Zed',
    'Qaaa-Qbaa-Qcaa-Qdaa-Qeaa-Qfaa-Qgaa-Qhaa-Qiaa.md',
    '+123456789++123456789+-+-1234567890-123--4567890123-+12345678',
    'Abc.Abd.Abe.ts.Abf_Abg~Abh/Abi.json.py/x.rs',
    '',
  ])('reads %j in slices as whole', async (text) => {
    await expect_read_as_whole(text);
  });

  // Texts made of runs of every kind (names, digit runs, file names, hyphen and dot runs), each
  // longer than the smaller slices, glued together or apart.
  it('reads generated texts in slices as whole', async () => {
    const r = random_from(42);
    const next = (below: number) => Math.floor(r() * below);
    const pick = (from: readonly string[]) => from[next(from.length)]!;
    const run = (pieces: readonly string[], glue: readonly string[]) => Array.from({ length: 2 + next(8) }, () => pick(pieces)).join(pick(glue));
    const kinds = [
      () => run(['Ana', 'Porto', 'Qaa', 'Abc', 'Bo', 'TypeScript', 'aB', 'x'], ['-', '.', '_', '/', '~', '', ' ']),
      () => `${pick(['', '+', '-', '+-'])}${run(['1', '23', '4567', '-', '0'], ['', '-', '--'])}`,
      () => `${run(['a', 'src', 'Ana', '~', '..', 'x_y', 'v1', '-'], ['/', '.', '-', ''])}.${pick(['ts', 'json', 'md', 'tsx', 'jsonl', 'py', 'rs.bak'])}`,
      () => run(['Ana', 'Bo', 'Porto', 'x', 'ts', 'json', '.', '/', '~', '_', '-', '+', '1', '23', '4567', 'é', 'Q'], ['']),
    ];
    const texts: string[] = [];
    const kinds_used = new Set<number>();
    for (let round = 0; round < 60; round++) {
      const text = Array.from({ length: 1 + next(4) }, () => {
        const kind = next(kinds.length);
        kinds_used.add(kind);
        return kinds[kind]!();
      }).join(pick(['', ' ', '\n', ', ', '"', 'é', '+']));
      texts.push(text);
      await expect_read_as_whole(text);
    }
    // Every kind of run, in texts that differ: names, long numbers, file names, dot runs, and runs
    // of entity characters longer than the largest slice, so that cuts fall everywhere in them.
    const found = texts.flatMap(rule_entities);
    expect(kinds_used.size).toBe(kinds.length);
    expect(new Set(texts).size).toBe(texts.length);
    expect(found.filter((e) => /^[A-Z][a-z]+$/.test(e)).length).toBeGreaterThan(20);
    expect(found.filter((e) => /^\+?\d[\d-]{8,}$/.test(e)).length).toBeGreaterThan(10);
    expect(found.filter((e) => /\.(ts|json|md|py)$/.test(e)).length).toBeGreaterThan(10);
    expect(texts.filter((t) => t.includes('..')).length).toBeGreaterThan(10);
    expect(texts.filter((t) => /[\w.~\/-]{30}/.test(t)).length).toBeGreaterThan(10);
  });

  // Runs far longer than a slice, which the page reads in turns all the same.
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  const names = Array.from({ length: Math.ceil((4 * ENTITY_SLICE_CHARS) / 5) }, (_, i) => `Q${[1, 26, 676, 17576].map((place) => letters[Math.floor(i / place) % 26]).join('')}`);
  it.each([
    ['distinct names joined by hyphens', names.join('-'), names],
    ['a word repeated', 'Abc-'.repeat(ENTITY_SLICE_CHARS), ['Abc']],
    ['a number repeated', '+123456789+'.repeat(Math.ceil((4 * ENTITY_SLICE_CHARS) / 11)), ['+123456789']],
  ])('reads %s, one run without a separator, in turns', async (_, text, entities) => {
    const { turns, pause } = counted_pause();
    expect((await new EntityReader(pause).entities(text)).items).toEqual(entities);
    expect(turns.count).toBeGreaterThanOrEqual(3);
  });

  it.each([
    ['Git', 'tool'],
    ['+351912345678', 'person'],
    ['README.MD', 'project'],
    ['https://example.org', 'project'],
    ['Maria', 'person'],
    ['maria', 'unknown'],
  ])('%s is a %s', (entity, category) => {
    expect(entity_category(entity)).toBe(category);
  });
});

describe('stored memories', () => {
  it('keeps 200 newest first, and reads a stored list with garbage as its good entries', () => {
    localStorage.setItem('kivo_dream_memories', JSON.stringify([null, 'x', { id: 1 }, ...Array.from({ length: 150 }, (_, i) => memory(`old${i}`, 's', 5))]));
    expect(load_dream_memories(500)).toHaveLength(150);
    save_dream_memories(Array.from({ length: 100 }, (_, i) => memory(`new${i}`, 's', 5)));
    expect(stored().map((m) => m.id).slice(99, 101)).toEqual(['new99', 'old0']);
    expect(stored()).toHaveLength(200);
    replace_newest_dream_memories([memory('new0', 'reinforced', 6)]);
    expect(load_dream_memories(2).map((m) => m.summary)).toEqual(['reinforced', 's']);
    localStorage.setItem('kivo_dream_memories', '{"not": "a list"}');
    expect(load_dream_memories()).toEqual([]);
  });
});

describe('caps', () => {
  const facts = (count: number, importance = 5) => JSON.stringify(Array.from({ length: count }, (_, i) => ({ summary: `Fact ${i}`, importance })));
  const batch: ActivityItem[] = [{ source: 'conversation', timestamp: 1, text: 'a', entities: [] }];

  it('takes at most 20 facts from one answer', () => {
    expect(memories_from_answer(facts(300), batch, 'deep', 5).map((m) => m.summary)).toEqual(Array.from({ length: 20 }, (_, i) => `Fact ${i}`));
    expect(memories_from_answer(`[1, "x", ${facts(20).slice(1)}`, batch, 'deep', 5)).toHaveLength(20);
  });

  // Stored memories are older than the new ones, the later in the list the older.
  it.each([
    { old: 150, old_importance: 7, fresh: 250, fresh_importance: 5, kept_old: 150, kept_fresh: 50 },
    { old: 150, old_importance: 3, fresh: 250, fresh_importance: 5, kept_old: 0, kept_fresh: 200 },
    { old: 150, old_importance: 5, fresh: 100, fresh_importance: 5, kept_old: 100, kept_fresh: 100 },
  ])(
    'past 200, the least important go first, then the oldest: $old of $old_importance and $fresh new of $fresh_importance',
    ({ old, old_importance, fresh, fresh_importance, kept_old, kept_fresh }) => {
      const older = Array.from({ length: old }, (_, i) => memory(`old${i}`, 's', old_importance, { timestamp: at(1, 9) - i }));
      localStorage.setItem('kivo_dream_memories', JSON.stringify(older));
      save_dream_memories(Array.from({ length: fresh }, (_, i) => memory(`new${i}`, 's', fresh_importance, { timestamp: at(2, 9) })));
      const ids = stored().map((m) => m.id);
      expect(ids).toEqual([...Array.from({ length: kept_fresh }, (_, i) => `new${i}`), ...Array.from({ length: kept_old }, (_, i) => `old${i}`)]);
    },
  );

  it('keeps the stored graph within 256 kB, the most connected nodes first', async () => {
    let made = 0;
    const name = () => `Entity number ${made++} with a long name that takes room`;
    const answer = () => JSON.stringify(Array.from({ length: 30 }, () => ({ summary: 's', entities: Array.from({ length: 9 }, name) })));
    const actions = Array.from({ length: 40 }, (_, i) => action('git', at(12, 9) + i));
    const { d } = dreamer({ actions: () => actions }, answer);
    const fresh = await d.run_cycle('deep');
    expect(fresh).toHaveLength(8 * 20);
    const text = localStorage.getItem('kivo_dream_graph')!;
    expect(new TextEncoder().encode(text).length).toBeLessThanOrEqual(MAX_GRAPH_BYTES);
    expect(MAX_GRAPH_BYTES).toBe(256 * 1024);
    const kept = JSON.parse(text) as { nodes: Array<[string, unknown]>; edges: unknown[] };
    expect(kept.nodes.length).toBeGreaterThan(100);
    expect(kept.nodes.map(([key]) => key)).toContain('git');
    expect(kept.nodes.length).toBe(d.graph.nodes.size);
  });

  it('drops the least connected nodes with their edges, and leaves a small graph alone', () => {
    const graph = build_graph([
      memory('1', 's', 5, { entities: ['hub', 'aa', 'bb'] }),
      memory('2', 's', 5, { entities: ['hub', 'cc'] }),
      memory('3', 's', 5, { entities: ['dd', 'ee'], timestamp: at(2, 9) }),
    ]);
    expect(bound_graph(graph, 1e6)).toBe(graph);
    const whole = JSON.stringify({ nodes: [...graph.nodes.entries()], edges: graph.edges }).length;
    const smaller = bound_graph(graph, whole - 1);
    // cc, dd and ee have one edge each; cc was seen longest ago.
    expect([...smaller.nodes.keys()]).toEqual(['hub', 'aa', 'bb', 'dd', 'ee']);
    expect(smaller.edges.map((e) => [e.from, e.to])).toEqual([
      ['aa', 'hub'],
      ['bb', 'hub'],
      ['aa', 'bb'],
      ['dd', 'ee'],
    ]);
  });
});

describe('collecting activity', () => {
  it('reads every source after the cut-off, oldest first, and a failing source gives nothing', async () => {
    const since = at(12, 4);
    const items = await collect_activity(
      since,
      sources({
        actions: () => [
          action('shell', at(12, 9), { command: 'cat src/main.py notes.toml', to: '', empty: '' }),
          action('send_imessage', at(12, 8), { to: 'Ana', text: 'x'.repeat(120) }),
          action('git', at(12, 7), {}, false),
          action('git', at(12, 3)),
        ],
        heartbeat_results: () => [
          { taskId: 'battery_watch', result: 'Battery low: 12%', timestamp: at(12, 6) },
          { taskId: 'inbox_check', result: '', timestamp: at(12, 6) },
          { taskId: 'old', result: 'x', timestamp: at(12, 1) },
        ],
        observations: () => [{ timestamp: new Date(at(12, 5)).toISOString(), app: 'Browser', url: 'https://docs.example.org/a', summary: 'Reading about Rust' }],
        conversations: () => {
          throw new Error('store gone');
        },
        memory: async () => ({ user_preferences: ['Likes Lisbon', 'short answers'], skills_learned: [] }),
      }),
    );
    expect(items.map((i) => [i.source, i.text, i.entities])).toEqual([
      ['observation', '[Observed: Browser @ https://docs.example.org/a] Reading about Rust', ['Browser', 'docs.example.org', 'Reading', 'Rust']],
      ['heartbeat', '[battery watch] Battery low: 12%', ['Battery']],
      ['action_log', `[${new Date(at(12, 8)).toLocaleTimeString()}] Used tool "send_imessage" (to=Ana): ran send_imessage`, ['send_imessage', 'Ana']],
      [
        'action_log',
        `[${new Date(at(12, 9)).toLocaleTimeString()}] Used tool "shell" (command=cat src/main.py notes.toml): ran shell`,
        ['shell', 'src/main.py', 'notes.toml'],
      ],
      ['sqlite_memory', '[Known: user preferences] Likes Lisbon; short answers', ['Likes', 'Lisbon']],
    ]);
  });

  it('reads a 1 MB message for entities in slices, giving the page a turn between them', async () => {
    const words = ['Ana', 'met', 'Bo', 'in', 'Porto', 'about', 'src/app.ts', 'and', '+351912345678', 'Carla,Diana'];
    let content = '';
    for (let i = 0; content.length < 1_000_000; i++) content += `${words[i % words.length]}${i % 7 === 0 ? '\n' : ' '}`;
    const now = at(12, 9);
    const { turns, pause } = counted_pause();
    const items = await collect_activity(
      at(12, 4),
      sources({ conversations: () => [{ id: 'c', createdAt: now, messages: [{ role: 'user', content, timestamp: now }] }] }),
      pause,
    );
    expect(items[0]!.entities).toEqual(extract_entities(content));
    expect(turns.count).toBeGreaterThanOrEqual(Math.floor(content.length / ENTITY_SLICE_CHARS) - 1);
  });

  it('counts a conversation by its newest message, else by its creation', async () => {
    const since = at(12, 4);
    const conversation = (id: string, createdAt: unknown, times: unknown[]) => ({
      id,
      createdAt,
      messages: times.map((timestamp, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `Message ${i} about Porto`, timestamp })),
    });
    const items = await collect_activity(
      since,
      sources({
        conversations: () => [
          conversation('old-but-active', new Date(at(1, 9)), [new Date(at(1, 9)), new Date(at(12, 6))]),
          conversation('stored-copy', new Date(at(1, 9)).toISOString(), [new Date(at(12, 5)).toISOString()]),
          conversation('quiet', new Date(at(12, 1)), [new Date(at(12, 2))]),
          conversation('no-times', new Date(at(12, 8)), ['garbage']),
          { id: 'not-a-conversation', messages: 'x' },
        ],
      }),
    );
    expect(items.map((i) => [i.timestamp, i.text])).toEqual([
      [at(12, 5), 'user: Message 0 about Porto'],
      [at(12, 6), 'user: Message 0 about Porto\nassistant: Message 1 about Porto'],
      [at(12, 8), 'user: Message 0 about Porto'],
    ]);
    expect(items[0]!.entities).toEqual(['Message', 'Porto']);
  });
});

describe('fact extraction', () => {
  const batch: ActivityItem[] = [
    { source: 'heartbeat', timestamp: 1, text: 'a', entities: ['Ana', 'y'.repeat(10000)] },
    { source: 'conversation', timestamp: 2, text: 'b', entities: ['Porto'] },
  ];

  it.each([
    ['[]', []],
    ['Nothing worth keeping today.', []],
    ['["just", "strings"]', []],
    ['[x]', []],
  ])('%j gives no memories', (answer, expected) => {
    expect(memories_from_answer(answer, batch, 'light', 5)).toEqual(expected);
  });

  it('keeps a bracketed answer that is no JSON as one raw memory of importance 3', () => {
    const answer = 'I found [these facts: the user likes Porto]';
    expect(memories_from_answer(answer, batch, 'deep', 5)).toEqual([
      {
        id: 'dream_deep_5_raw',
        timestamp: 5,
        source: 'heartbeat',
        summary: answer,
        entities: ['Ana', 'y'.repeat(100), 'Porto'],
        sentiment: 'neutral',
        importance: 3,
        lastAccessed: 5,
        decayFactor: 1,
        dreamCycle: 'deep',
      },
    ]);
  });

  it('reads each fact, with the batch entities after its own and importance kept in 1 to 10', () => {
    const answer = `Here: [{"summary": "Ana moves to Porto", "entities": ["Ana", "${'z'.repeat(10000)}", 7], "sentiment": "happy", "importance": 0},
      {"summary": "Big", "importance": 42, "sentiment": "negative"}, {"importance": -3}]`;
    const memories = memories_from_answer(answer, batch, 'light', 5);
    expect(memories.map((m) => [m.summary, m.entities.map((e) => e.slice(0, 3) + e.length), m.sentiment, m.importance])).toEqual([
      ['Ana moves to Porto', ['Ana3', 'zzz100', 'yyy100', 'Por5'], 'neutral', 5],
      ['Big', ['Ana3', 'yyy100', 'Por5'], 'negative', 10],
      ['', ['Ana3', 'yyy100', 'Por5'], 'neutral', 1],
    ]);
    expect(memories[0]!.id).toMatch(/^dream_light_5_[0-9a-z]{4}$/);
  });

  it('cuts the data of a batch at 2500 characters', () => {
    const long: ActivityItem[] = [0, 1].map((i) => ({ source: 'conversation', timestamp: i, text: String(i).repeat(2000), entities: [] }));
    const data = `[conversation] ${'0'.repeat(2000)}\n\n[conversation] ${'1'.repeat(2000)}`.slice(0, 2500);
    expect(batch_prompt(long)).toBe(`${EXTRACTION_PROMPT_HEAD}\n${data}`);
  });

  it('cuts 12 items into batches of 5, 5 and 2, asking the local model only', async () => {
    const actions = Array.from({ length: 12 }, (_, i) => action(`tool${i}`, at(12, 9) + i));
    const { d, asked, ports } = dreamer({ actions: () => actions });
    expect(await d.run_cycle('light')).toEqual([]);
    expect(asked.map((a) => a.prompt.split('\n\n[action_log]').length)).toEqual([5, 5, 2]);
    expect(asked[0]!.prompt.startsWith(`${EXTRACTION_PROMPT_HEAD}\n[action_log] [`)).toBe(true);
    expect(asked[0]!.options).toMatchObject({ model: 'gemma4:e2b', temperature: 0.3, port: 11434, allowCloudFallback: false });
    expect(ports).toEqual([11436, 11436, 11436]);
    expect(d.running).toBe(false);
  });

  it('fails the cycle when the model server never answers, and stores nothing', async () => {
    // A request that ends only when its signal fires, as the model client's fetch does.
    const hang = (_: string, options: GenerateOptions) =>
      new Promise<string>((_ok, fail) => options.signal!.addEventListener('abort', () => fail(options.signal!.reason)));
    const { d } = dreamer({ actions: () => [action('git', at(12, 9))] }, hang);
    const outcome = expect(d.run_cycle('light')).rejects.toThrow('The local model did not answer in time');
    expect(d.running).toBe(true);
    await vi.advanceTimersByTimeAsync(GENERATE_LIMIT_MS);
    await outcome;
    expect(d.running).toBe(false);
    expect(stored()).toEqual([]);
  });
});

describe('forgetting and deduplication', () => {
  it('fades a memory untouched for 15 days to 0.463: importance 4 goes, 5 stays', () => {
    const now = at(16, 9);
    const touched = now - 15 * DAY;
    const { kept, pruned } = apply_forgetting([memory('four', 'a', 4, { lastAccessed: touched }), memory('five', 'b', 5, { lastAccessed: touched })], now);
    expect(pruned).toBe(1);
    expect(kept.map((m) => [m.id, m.decayFactor!.toFixed(3), m.decayedAt])).toEqual([['five', '0.463', now]]);
    // The same span is not applied twice.
    expect(apply_forgetting(kept, now + 3600000).kept[0]!.decayFactor).toBeCloseTo(0.95 ** 15 * 0.95 ** (1 / 24));
    // A clock that jumped back never makes a memory stronger.
    expect(apply_forgetting([memory('ahead', 'c', 5, { lastAccessed: now + DAY, decayFactor: 0.5 })], now).kept[0]!.decayFactor).toBe(0.5);
  });

  it('merges "morning meetings" into the more important one', () => {
    const merged = deduplicate([
      memory('m1', 'The user prefers morning meetings at nine', 4),
      memory('other', 'Ana moved to Porto', 5),
      memory('m2', 'The user prefers morning meetings', 7),
    ]);
    expect(merged.map((m) => m.id)).toEqual(['m2', 'other']);
  });

  it('decays once per span across two deep cycles on the same day', async () => {
    const now = at(12, 10);
    localStorage.setItem(
      'kivo_dream_memories',
      JSON.stringify([memory('four', 'Ana likes tea', 4, { lastAccessed: now - 15 * DAY }), memory('five', 'Bo likes coffee', 5, { lastAccessed: now - 15 * DAY })]),
    );
    const { d } = dreamer({ actions: () => [action('git', now - 1000)] });
    await d.run_cycle('deep');
    expect(stored().map((m) => [m.id, m.decayFactor!.toFixed(3)])).toEqual([['five', '0.463']]);
    vi.setSystemTime(now + 2 * 3600000);
    await d.run_cycle('deep');
    expect(stored().map((m) => [m.id, m.decayFactor!.toFixed(3)])).toEqual([['five', '0.463']]);
    expect(vi.mocked(console.log).mock.calls.map((c) => c[0])).toEqual(['[Kivo Dream] Forgetting curve: pruned 1 decayed memories']);
  });
});

describe('the graph and REM', () => {
  // aa and bb both joined to cc and dd, and whatever pairs more memories join.
  const square = (...more: string[][]) =>
    build_graph([['aa', 'cc'], ['aa', 'dd'], ['bb', 'cc'], ['bb', 'dd'], ...more].map((entities, i) => memory(`${i}`, 's', 5, { entities })));

  it('builds nodes and weighted edges from memories', () => {
    const graph = build_graph([
      memory('m1', 's', 5, { timestamp: 10, entities: ['Ana', 'git', 'x', 'ANA'] }),
      memory('m2', 's', 5, { timestamp: 20, entities: ['git', 'Ana '] }),
    ]);
    expect([...graph.nodes.values()].map((n) => [n.name, n.displayName, n.category, n.mentionCount, n.relatedMemoryIds, n.firstSeen, n.lastSeen])).toEqual([
      ['ana', 'Ana', 'person', 3, ['m1', 'm2'], 10, 20],
      ['git', 'git', 'tool', 2, ['m1', 'm2'], 10, 20],
    ]);
    expect(graph.edges).toEqual([{ from: 'ana', to: 'git', weight: 3, lastCooccurrence: 20 }]);
  });

  it('scores a and b with shared neighbours c and d and mentions 3 and 2 as 10', () => {
    expect(rem_pairs(square(['aa', 'ee']))[0]).toEqual({ a: 'aa', b: 'bb', shared: ['cc', 'dd'], score: 10 });
  });

  it('never pairs two nodes that are already neighbours', () => {
    expect(rem_pairs(square(['aa', 'bb']))).toEqual([{ a: 'cc', b: 'dd', shared: ['aa', 'bb'], score: 8 }]);
  });

  it('pairs only the 50 most mentioned neighbours of a hub', () => {
    // git has 60 neighbours; l0 and l1, mentioned least, also share zz. Paired through all 60, l0
    // and l1 would share git and zz.
    const leaves = Array.from({ length: 60 }, (_, i) =>
      Array.from({ length: i < 2 ? 1 : 3 }, (_, k) => memory(`m${i}-${k}`, 's', 5, { entities: ['git', `l${i}`] })),
    ).flat();
    const extra = ['l0', 'l1'].map((leaf) => memory(`${leaf}z`, 's', 5, { entities: [leaf, 'zz'] }));
    expect(rem_pairs(build_graph([...leaves, ...extra]))).toEqual([{ a: 'git', b: 'zz', shared: ['l0', 'l1'], score: 2 * (176 + 2) }]);
  });

  it('reads a stored graph, leaving out nodes that are not pairs', () => {
    const graph = graph_from_stored({
      nodes: [['ana', { displayName: 'Ana', category: 'person', mentionCount: 2, relatedMemoryIds: ['m1', 3] }], 'bad', ['x'], [1, {}], ['bo', null]],
      edges: [{ from: 'ana', to: 'bo', weight: 2 }, 'bad'],
    });
    expect([...graph.nodes.keys()]).toEqual(['ana']);
    expect(graph.nodes.get('ana')!.relatedMemoryIds).toEqual(['m1']);
    expect(graph.edges).toEqual([{ from: 'ana', to: 'bo', weight: 2, lastCooccurrence: 0 }]);
  });

  it('keeps the rem answer longer than 10 characters only', async () => {
    const answers = ['Ten chars.', 'Eleven char'];
    const { d } = dreamer({}, () => answers.shift() ?? '');
    d.graph = square();
    expect((await d.run_cycle('rem')).map((m) => m.summary)).toEqual(['\u{1F4A1} Eleven char']);
  });

  it('builds the graph of a deep cycle over 1,000 memories in turns, the same graph as at once', async () => {
    const older = Array.from({ length: 200 }, (_, i) => memory(`old${i}`, `Old fact ${i}`, 6, { entities: ['git', `Person${i % 50}`, `Place${i % 7}`], timestamp: at(12, 9) - i }));
    localStorage.setItem('kivo_dream_memories', JSON.stringify(older));
    const answer = () => JSON.stringify(Array.from({ length: 20 }, (_, i) => ({ summary: `New fact ${i}`, entities: [`Person${i}`, `Topic${i % 3}`], importance: 6 })));
    const actions = Array.from({ length: 200 }, (_, i) => action('git', at(12, 9) + i));
    const { d, turns } = dreamer({ actions: () => actions }, answer);
    const fresh = await d.run_cycle('deep');
    expect(fresh).toHaveLength(800);
    // One turn after every 200 of the 1,000 memories, at least.
    expect(turns.count).toBeGreaterThanOrEqual(4);
    expect(d.graph).toEqual(bound_graph(build_graph([...older, ...fresh]), MAX_GRAPH_BYTES));
  });

  it('cuts a stored graph over the bound when it reads it, and stores the cut one', () => {
    const name = (i: number, e: number) => `Entity ${i} ${e} with a long name that takes room`;
    const big = build_graph(Array.from({ length: 300 }, (_, i) => memory(`m${i}`, 's', 5, { entities: Array.from({ length: 10 }, (_, e) => name(i, e)) })));
    localStorage.setItem('kivo_dream_graph', JSON.stringify(graph_to_stored(big)));
    expect(localStorage.getItem('kivo_dream_graph')!.length).toBeGreaterThan(MAX_GRAPH_BYTES);
    const { d } = dreamer({});
    d.start()();
    const kept = localStorage.getItem('kivo_dream_graph')!;
    expect(new TextEncoder().encode(kept).length).toBeLessThanOrEqual(MAX_GRAPH_BYTES);
    expect(d.graph.nodes.size).toBeGreaterThan(100);
    expect(d.graph).toEqual(graph_from_stored(JSON.parse(kept)));
  });

  it('rebuilds the graph from the stored memories and the new ones', async () => {
    localStorage.setItem('kivo_dream_memories', JSON.stringify([memory('old', 'Ana lives in Porto', 6, { entities: ['Ana', 'Porto'], timestamp: at(12, 9) })]));
    const { d } = dreamer({ actions: () => [action('git', at(12, 9))] }, () => '[{"summary": "Bo uses git", "entities": ["Bo"], "importance": 6}]');
    await d.run_cycle('deep');
    expect([...d.graph.nodes.keys()]).toEqual(['ana', 'porto', 'bo', 'git']);
    expect((JSON.parse(localStorage.getItem('kivo_dream_graph')!) as { nodes: Array<[string]> }).nodes.map(([key]) => key)).toEqual(['ana', 'porto', 'bo', 'git']);
  });

  it('asks about the best pairs and keeps real insights', async () => {
    const answers = ['Both are about the Porto trip, worth planning together.', 'SKIP'];
    const { d, asked } = dreamer({}, () => answers.shift() ?? '');
    d.graph = build_graph([
      memory('1', 's', 5, { entities: ['Ana', 'Porto'] }),
      memory('2', 's', 5, { entities: ['Ana', 'Trains'] }),
      memory('3', 's', 5, { entities: ['Bo', 'Porto'] }),
      memory('4', 's', 5, { entities: ['Bo', 'Trains'] }),
      memory('5', 's', 5, { entities: ['Porto', 'x1'] }),
      memory('6', 's', 5, { entities: ['Trains', 'x1'] }),
    ]);
    const memories = await d.run_cycle('rem');
    expect(asked[0]!.prompt).toBe(
      'You notice that "Porto" and "Trains" both connect to Ana, Bo, x1.\nIs there a meaningful insight or connection between these?\nIf yes, write ONE sentence capturing the insight. If no useful connection, respond with just "SKIP".',
    );
    expect(asked[0]!.options).toMatchObject({ temperature: 0.7, allowCloudFallback: false });
    expect(memories).toHaveLength(1);
    expect(memories[0]).toMatchObject({
      source: 'conversation',
      summary: '\u{1F4A1} Both are about the Porto trip, worth planning together.',
      entities: ['Porto', 'Trains', 'Ana', 'Bo', 'x1'],
      importance: 6,
      dreamCycle: 'rem',
    });
    expect(memories[0]!.id).toMatch(/^dream_rem_\d+_[0-9a-z]{4}$/);
  });
});

describe('the idle trigger', () => {
  it('runs one light cycle after ten quiet minutes and stores its memories; a failure stores nothing', async () => {
    const replies: Array<() => string> = [
      () => '[{"summary": "Ana uses git daily", "importance": 6}]',
      () => {
        throw new Error('connection refused');
      },
    ];
    const { d, asked } = dreamer({ actions: () => [action('git', Date.now() - 1000)] }, () => replies.shift()!());
    d.restart_timer();
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    expect(asked).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(load_dream_memories().map((m) => [m.summary, m.dreamCycle])).toEqual([['Ana uses git daily', 'light']]);
    // One cycle per idle period.
    await vi.advanceTimersByTimeAsync(3 * IDLE_MS);
    expect(asked).toHaveLength(1);

    d.restart_timer();
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(asked).toHaveLength(2);
    expect(load_dream_memories()).toHaveLength(1);
    expect(d.running).toBe(false);
    const logs = [...vi.mocked(console.log).mock.calls, ...vi.mocked(console.warn).mock.calls].map((c) => c[0]);
    expect(logs).toEqual(['[Kivo Dream] Starting LIGHT cycle (1/6)...', '[Kivo Dream] light cycle: 1 new memories', '[Kivo Dream] Starting LIGHT cycle (2/6)...', '[Kivo Dream] light cycle failed:']);
  });
});

describe('the nightly run and the morning briefing', () => {
  it('runs deep and REM once a night and leaves a briefing of the important memories', async () => {
    vi.setSystemTime(at(12, 22, 45));
    // Older than the light cycle's 6 hours, so the idle cycle at 22:55 finds nothing.
    const { d, asked } = dreamer({ actions: () => [action('git', Date.now() - 7 * 3600000)] }, (prompt) =>
      prompt.startsWith('You notice') ? 'SKIP' : '[{"summary": "Release 0.6 is tagged", "importance": 8}, {"summary": "Minor", "importance": 2}]',
    );
    const stop = d.start();
    await vi.advanceTimersByTimeAsync(NIGHTLY_CHECK_MS);
    expect(localStorage.getItem('kivo_last_night_dream')).toBe(new Date(at(12, 23, 15)).toDateString());
    expect(JSON.parse(localStorage.getItem('kivo_morning_dream_briefing')!)).toEqual({
      date: new Date(at(12, 23)).toDateString(),
      insights: ['\u{1F4DD} Release 0.6 is tagged'],
      totalMemories: 2,
      remInsights: 0,
    });
    expect(load_dream_memories()).toHaveLength(2);
    const count = asked.length;
    await vi.advanceTimersByTimeAsync(NIGHTLY_CHECK_MS);
    expect(asked.length).toBe(count);
    stop();
  });

  it.each([
    { time: at(12, 22, 59), stored: null, runs: false },
    { time: at(12, 23), stored: null, runs: true },
    { time: at(13, 3, 59), stored: null, runs: true },
    { time: at(13, 4), stored: null, runs: false },
    { time: at(12, 23, 30), stored: new Date(at(12, 1)).toDateString(), runs: false },
    { time: at(12, 23, 30), stored: JSON.stringify(new Date(at(12, 1)).toDateString()), runs: false },
    { time: at(12, 23, 30), stored: new Date(at(11, 1)).toDateString(), runs: true },
  ])('checked at $time with the last night $stored: runs $runs', async ({ time, stored: last, runs }) => {
    vi.setSystemTime(time);
    if (last !== null) localStorage.setItem('kivo_last_night_dream', last);
    const { d } = dreamer({});
    await d.check_nightly();
    expect(localStorage.getItem('kivo_last_night_dream')).toBe(runs ? new Date(time).toDateString() : last);
  });

  it('puts the 5 most important new memories in the briefing', async () => {
    vi.setSystemTime(at(12, 23, 30));
    const answer = JSON.stringify([4, 9, 5, 10, 6, 8, 7].map((importance) => ({ summary: `Fact of ${importance}`, importance })));
    const { d } = dreamer({ actions: () => [action('git', Date.now() - 1000)] }, (prompt) => (prompt.startsWith('You notice') ? 'SKIP' : answer));
    await d.check_nightly();
    const briefing = JSON.parse(localStorage.getItem('kivo_morning_dream_briefing')!) as { insights: string[]; totalMemories: number };
    expect(briefing.insights).toEqual([10, 9, 8, 7, 6].map((i) => `\u{1F4DD} Fact of ${i}`));
    expect(briefing.totalMemories).toBe(7);
  });

  it.each(['{{{', 'null', '42', '"Mon Jan 12 2026"', '[1,2]', '{"date":12345}', '{"date":"not a date"}', '{"insights":["x"]}', '{"date":"9999-01-01","insights":["x"],"totalMemories":1,"remInsights":0}'])(
    'removes %s stored in place of a briefing',
    (text) => {
      localStorage.setItem('kivo_morning_dream_briefing', text);
      expect(check_morning_briefing(at(12, 7))).toBeNull();
      expect(localStorage.getItem('kivo_morning_dream_briefing')).toBeNull();
    },
  );

  it.each([
    { written: Number.NaN, start: at(12, 7), shown: false, kept: false },
    { written: at(12, 1), start: at(12, 3, 59), shown: false, kept: true },
    { written: at(12, 1), start: at(12, 4), shown: true, kept: true },
    { written: at(12, 1), start: at(12, 14), shown: true, kept: true },
    { written: at(12, 1), start: at(12, 14, 1), shown: false, kept: false },
    { written: at(11, 23, 30), start: at(12, 7), shown: false, kept: false },
    { written: at(13, 23, 59), start: at(12, 0), shown: false, kept: true },
    { written: at(14, 0), start: at(12, 23, 59), shown: false, kept: false },
  ])('a briefing of $written seen at $start: shown $shown, kept $kept', ({ written, start, shown, kept }) => {
    const briefing = { date: new Date(written).toDateString(), insights: ['\u{1F4DD} Release 0.6 is tagged', '\u{1F4A1} Ana and Bo'], totalMemories: 4, remInsights: 1 };
    localStorage.setItem('kivo_morning_dream_briefing', JSON.stringify(briefing));
    const card = check_morning_briefing(start);
    expect(card !== null).toBe(shown);
    expect(localStorage.getItem('kivo_morning_dream_briefing') !== null).toBe(kept);
    if (card) {
      expect(card).toEqual({
        id: `dream_briefing_${start}`,
        title: 'Kivo dreamed last night (4 memories)',
        body: '\u{1F4DD} Release 0.6 is tagged\n\u{1F4A1} Ana and Bo',
        emoji: '\u{1F319}',
        prompt: "Here's what I processed while you were away:\n\n\u{1F4DD} Release 0.6 is tagged\n\u{1F4A1} Ana and Bo\n\nWant me to elaborate on any of these insights?",
        priority: 'medium',
      });
    }
  });
});
