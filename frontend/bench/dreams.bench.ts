// How long the dream cycles' own work takes on the page's main thread when the input is at its
// worst: entity extraction over a conversation holding a long unbroken run (a hex blob, as pasted
// in a developer's chat), and the REM pair search on a graph at the memory cap where some
// entities (tool names, which every fact of a batch gets) appear in every memory. The target for
// each is 50 ms.
//
// A whole cycle's work is longer than that and runs in turns, with the page's other tasks between
// them: for a 1 MB message and for a deep cycle whose graph holds 1,000 memories, the figure that
// counts is the longest task, which must stay under 50 ms. So too for a message of names that all
// share one value of the plain string hash h * 31 + c (8,192 and 16,384 of them), where the whole
// must also grow no faster than the text.
//
//   npm run bench
//   npx vitest run --config vitest.bench.config.ts bench/dreams.bench.ts    (this file only)
//
// The texts are drawn with exact 32-bit steps (random_from). Median of 11 runs (a case stops
// after 10 s), under a load average of 10 to 16 on the shared 8-core machine; "before" is the list
// of distinct texts hashed with h * 31 + c and no key, its slots looked at not counted as work,
// and each number and file name taken in twice:
//
//                                                 longest task (clock / processor)    whole
//                                                 before             after            before     after
//   8,192 words of one hash (762 kB)              407.5 / 407.4 ms   3.3 / 3.3 ms     3668 ms    33 ms
//   16,384 words of one hash (1638 kB)            853.6 / 854.7 ms   4.8 / 4.1 ms    13966 ms    71 ms
//   one 1 MB message                                3.9 /   3.6 ms   7.3 / 3.8 ms       61 ms    57 ms
//   1 MB of hyphen-joined distinct names           15.9 /  17.6 ms  11.2 / 8.9 ms      142 ms   165 ms
//   1 MB of "Abc-" repeated                         4.5 /   4.4 ms   4.0 / 4.5 ms       56 ms    70 ms
//   1 MB of "+123456789+" repeated                  2.1 /   2.1 ms   2.4 / 2.4 ms       42 ms    54 ms
//   1 MB of prose full of names                     2.2 /   2.2 ms   2.3 / 2.3 ms       40 ms    45 ms
//   deep cycle, 200 stored + 800 new memories      36.7 /  22.4 ms  23.4 / 24.0 ms     375 ms   329 ms
//   extract_entities, 100 kB hex blob (clock / processor, one task)   3.6 / 3.6 ms  ->  2.7 / 2.7 ms
//
// The keyed hash costs more a text than the plain one: the texts that are mostly entities read
// 10 to 30 % slower in all; the hex blob, whose numbers were taken in twice, reads faster.
//
// The figures below were measured before the texts were drawn with exact 32-bit steps (the draws
// then lost their low bits: 10 of the message's 20 kinds of part and 13 of its 26 letters).
//
// Figures, median of up to 11 runs (a case stops after 10 s, so "before" is one run each), Node
// 20, on a shared 8-core machine under a load average near 50, so every figure is inflated;
// "before" is the code before extraction ran in one pass and the REM search bounded its work:
//
//                                                    before (clock / processor)    after
//   collect_activity, one 100 kB hex message         31.8 s  /  9.7 s             2.3 ms / 2.2 ms
//   extract_entities, 100 kB hex blob                33.5 s  / 10.2 s             3.1 ms / 3.1 ms
//   rem_pairs, 200 memories, 1 shared entity         69.9 s  / 13.3 s            21.8 ms / 21.4 ms
//   rem_pairs, 200 memories, 3 shared entities       92.1 s  / 17.3 s            27.2 ms / 30.6 ms
//
// The cycles in turns, median of 11 runs under a load average near 20; "before" is the code that
// read each text whole and built, cut and stored the graph in one task:
//
//                                                 longest task (clock / processor)    whole
//                                                 before             after            before    after
//   collect_activity, one 1 MB message            120.2 / 120.5 ms   22.6 / 22.5 ms   120 ms     87 ms
//   deep cycle, 200 stored + 800 new memories     418.7 / 384.1 ms   32.9 / 36.4 ms   480 ms    260 ms
//
// The deep cycle's turns take 3 to 10 ms each of processor time; its longest task varies from run
// to run (33 to 47 ms on the clock over runs at that load) with where a garbage collection lands.
// On the same machine when quiet, after: longest tasks of 8.4 ms (the 1 MB message) and 14.7 ms
// (the deep cycle).
//
// The texts that read slowest in one piece, 1 MB each: distinct capitalised words joined by
// hyphens (one run of file-name characters as long as the text), "Abc-" and "+123456789+"
// repeated, and prose full of names. Median of 11 runs under a load average of 13 to 17; "before"
// is the code that cut a text only after a character no entity holds, so that a run without one
// was read in one task, and kept the entities in Sets:
//
//                                                 longest task (clock / processor)    whole
//                                                 before             after            before    after
//   hyphen-joined distinct names                  279.4 / 286.4 ms   18.4 / 19.6 ms   467 ms    128 ms
//   "Abc-" repeated                               137.8 / 153.4 ms    5.3 /  8.2 ms   138 ms     40 ms
//   "+123456789+" repeated                         68.5 /  73.3 ms    5.7 /  5.8 ms    69 ms     31 ms
//   prose full of names                            11.4 /  12.6 ms    5.4 /  5.4 ms    90 ms     28 ms
//   the 1 MB message above                         14.6 /  13.3 ms    6.5 /  6.5 ms   112 ms     27 ms
//
// A turn is bounded by its work, not its characters: an entity kept counts as 32 characters read.
// Most turns take well under a millisecond; the longest are those in which a garbage collection
// lands.
//
// On the same machine when quiet (load near 1.5), after, longest task / processor: 5.9 / 6.0 ms
// (hyphen-joined names), 3.3 / 6.1 ms ("Abc-"), 3.3 / 3.4 ms ("+123456789+"), 3.3 / 3.3 ms (prose
// full of names), 4.9 / 4.9 ms (the 1 MB message) and 9.5 / 21.6 ms (the deep cycle).
import { afterAll, describe, expect, it, vi } from 'vitest';
import { build_graph, extract_entities, rem_pairs, type DreamMemory } from '../src/behaviours/dream_graph';
import { collect_activity, Dreamer, save_dream_memories, type ActivitySources } from '../src/behaviours/dreams';
import { next_turn } from '../src/behaviours/turns';
import { colliding_words } from '../src/test_support/colliding_words';
import { random_from } from '../src/test_support/markdown_texts';
import { median, RUNS, shown } from './timing';

// Deterministic hex text, without capitals or file names.
function hex_blob(chars: number): string {
  const next = numbers_from(7);
  let out = '';
  while (out.length < chars) out += next().toString(16);
  return out.slice(0, chars);
}

function sources_with(content: string): ActivitySources {
  const now = Date.now();
  return {
    actions: () => [],
    heartbeat_results: () => undefined,
    observations: () => undefined,
    conversations: () => [{ id: 'c', createdAt: now, messages: [{ role: 'user', content: `Ana pasted this to Porto: ${content} see notes.md`, timestamp: now }] }],
    memory: async () => ({}),
    now: () => now,
  };
}

// 200 memories of 10 entities; the first `hubs` entities appear in every memory.
function hub_memories(hubs: number): DreamMemory[] {
  return Array.from({ length: 200 }, (_, m) => ({
    id: `m${m}`,
    timestamp: m,
    source: 'conversation',
    summary: 's',
    entities: [...['shell', 'git', 'browser'].slice(0, hubs), ...Array.from({ length: 10 - hubs }, (_, e) => `Entity${m}x${e}`)],
    sentiment: 'neutral',
    importance: 5,
    dreamCycle: 'deep',
  }));
}

interface Tasks {
  longest_ms: number; // the longest stretch on the clock between two turns of other work
  longest_cpu_ms: number; // the most processor time between two turns
  whole_ms: number;
}

// How long the work holds the thread at a time: a ticker that runs whenever the work lets another
// task in notes the gaps between its turns, on the clock and in processor time.
async function tasks_of(work: () => Promise<unknown>): Promise<Tasks> {
  let last = performance.now();
  let cpu = process.cpuUsage();
  let longest_ms = 0;
  let longest_cpu_ms = 0;
  let done = false;
  const note = () => {
    const now = performance.now();
    const used = process.cpuUsage(cpu);
    longest_ms = Math.max(longest_ms, now - last);
    longest_cpu_ms = Math.max(longest_cpu_ms, (used.user + used.system) / 1000);
    last = now;
    cpu = process.cpuUsage();
  };
  const tick = () => {
    note();
    if (!done) setImmediate(tick);
  };
  setImmediate(tick);
  const start = performance.now();
  await work();
  done = true;
  note();
  return { longest_ms, longest_cpu_ms, whole_ms: performance.now() - start };
}

// Up to RUNS runs, or those done in the first 10 s, so that a slow case still ends.
async function median_tasks(work: () => Promise<unknown>, limit_ms = 10_000): Promise<Tasks> {
  const runs: Tasks[] = [];
  const began = performance.now();
  while (runs.length < RUNS && (runs.length === 0 || performance.now() - began < limit_ms)) runs.push(await tasks_of(work));
  const middle = (key: keyof Tasks) => runs.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)]!;
  return { longest_ms: middle('longest_ms'), longest_cpu_ms: middle('longest_cpu_ms'), whole_ms: middle('whole_ms') };
}

const TASK_LABEL_CHARS = 56;
const tasks_shown = (label: string, t: Tasks) =>
  `${label.padEnd(TASK_LABEL_CHARS)}${t.longest_ms.toFixed(1).padStart(9)} ms${t.longest_cpu_ms.toFixed(1).padStart(10)} ms${t.whole_ms.toFixed(1).padStart(10)} ms`;

// A deterministic stream of 32-bit numbers from a seed.
function numbers_from(seed: number): () => number {
  const r = random_from(seed);
  return () => Math.floor(r() * 4294967296);
}

// About `chars` of chat text: mostly lower-case words, names, phone numbers and file names among
// them, lines of varied length, and one 100 kB pasted blob without white space.
function long_message(chars: number): string {
  const next = numbers_from(11);
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  const word = (length: number) => Array.from({ length }, () => letters[next() % 26]).join('');
  const parts: string[] = [];
  let size = 0;
  let blob_at = Math.floor(chars / 2);
  while (size < chars) {
    const kind = next() % 20;
    let part: string;
    if (blob_at >= 0 && size >= blob_at) {
      part = hex_blob(100000);
      blob_at = -1;
    } else if (kind === 0) part = word(3 + (next() % 6)).replace(/^./, (c) => c.toUpperCase());
    else if (kind === 1) part = `+351${100000000 + (next() % 899999999)}`;
    else if (kind === 2) part = `src/${word(5)}/${word(6)}.ts`;
    else part = word(2 + (next() % 8));
    parts.push(part, next() % 12 === 0 ? '\n' : ' ');
    size += part.length + 1;
  }
  return parts.join('');
}

// The texts that read slowest in one piece, about `chars` long each: one unbroken run of distinct
// capitalised words joined by hyphens (a file-name run as long as the text), one word and one
// number repeated without a separator between them, and prose full of names.
const ENTITY_TEXTS: ReadonlyArray<[string, (chars: number) => string]> = [
  [
    'hyphen-joined distinct names',
    (chars) => {
      const letters = 'abcdefghijklmnopqrstuvwxyz';
      const parts: string[] = [];
      for (let i = 0, size = 0; size < chars; i++, size += 6) {
        parts.push(`Q${[0, 1, 2, 3].map((place) => letters[Math.floor(i / 26 ** place) % 26]).join('')}-`);
      }
      return parts.join('').slice(0, chars);
    },
  ],
  ['"Abc-" repeated', (chars) => 'Abc-'.repeat(Math.ceil(chars / 4)).slice(0, chars)],
  ['"+123456789+" repeated', (chars) => '+123456789+'.repeat(Math.ceil(chars / 11)).slice(0, chars)],
  [
    'prose full of names',
    (chars) => {
      const prose = 'Alice met Bob in Paris while Carol and Dave flew to Lisbon; Erin wrote notes.md for Frank, and Grace read the TypeScript code. ';
      return prose.repeat(Math.ceil(chars / prose.length)).slice(0, chars);
    },
  ],
];

// 200 stored memories, and a model that answers 20 facts a batch: a deep cycle over 200 items
// builds its graph from 1,000 memories.
function thousand_memories(): Dreamer {
  const next = numbers_from(5);
  const entities = () => ['shell', ...Array.from({ length: 9 }, () => `Person${String.fromCharCode(97 + (next() % 26))}${String.fromCharCode(97 + (next() % 26))}${next() % 40}`)];
  const stored: DreamMemory[] = Array.from({ length: 200 }, (_, i) => ({
    id: `stored${i}`,
    timestamp: Date.now() - 3600000 - i,
    source: 'conversation',
    summary: `Stored fact number ${i} about ${entities().slice(1, 4).join(' and ')}`,
    entities: entities(),
    sentiment: 'neutral',
    importance: 5 + (i % 5),
    lastAccessed: Date.now() - 3600000,
    decayFactor: 1,
    dreamCycle: 'deep',
  }));
  localStorage.setItem('kivo_dream_memories', JSON.stringify(stored));
  localStorage.removeItem('kivo_dream_graph');
  const now = Date.now();
  const actions = Array.from({ length: 200 }, (_, i) => ({
    tool: 'shell',
    args: { command: `echo ${i}` },
    result: `ran ${i}`,
    success: true,
    approved: true,
    automated: false,
    undoable: false,
    id: `act_${i}`,
    timestamp: now - 1000 - i,
    undone: false,
  }));
  let batch = 0;
  return new Dreamer({
    // Each answer arrives in a task of its own, as a response from the model server does.
    generate: async () => {
      await next_turn();
      batch += 1;
      return JSON.stringify(Array.from({ length: 20 }, (_, i) => ({ summary: `Fact ${batch}/${i} about ${entities().slice(1, 3).join(' and ')}`, entities: entities(), importance: 6 })));
    },
    port: async () => 11434,
    pause: next_turn,
    activity: { actions: () => actions, heartbeat_results: () => undefined, observations: () => undefined, conversations: () => undefined, memory: async () => ({}), now: () => Date.now() },
  });
}

describe('dream cycles in tasks', () => {
  const lines: string[] = [];
  afterAll(() => {
    console.info(`\ndream cycles, median of ${RUNS} runs (target: no task over 50 ms)`);
    console.info(`${''.padEnd(TASK_LABEL_CHARS)}${'longest task'.padStart(12)}${'processor'.padStart(13)}${'whole'.padStart(13)}`);
    for (const line of lines) console.info(line);
  });

  it('collects the activity of a 1 MB message', async () => {
    const message = long_message(1_000_000);
    const sources = sources_with(message);
    const items = await collect_activity(0, sources);
    expect(items[0]!.entities).toEqual(extract_entities(`Ana pasted this to Porto: ${message} see notes.md`));
    // Names, phone numbers and file names in their thousands, each of its own.
    for (const kind of [/^[A-Z][a-z]+$/, /^\+351\d{9}$/, /^src\/[a-z]{5}\/[a-z]{6}\.ts$/]) expect(items[0]!.entities.filter((e) => kind.test(e)).length).toBeGreaterThan(1000);
    lines.push(tasks_shown('collect_activity, one 1 MB message', await median_tasks(() => collect_activity(0, sources))));
  });

  it.each(ENTITY_TEXTS)('collects the activity of a 1 MB message of %s', async (name, make) => {
    const message = make(1_000_000);
    const sources = sources_with(message);
    const items = await collect_activity(0, sources);
    expect(items[0]!.entities).toEqual(extract_entities(`Ana pasted this to Porto: ${message} see notes.md`));
    lines.push(tasks_shown(`collect_activity, 1 MB of ${name}`, await median_tasks(() => collect_activity(0, sources))));
  });

  // Distinct names that all share one value of the plain string hash h * 31 + c: a table hashed
  // without a secret key finds each one after every other, so the reading grows with their square.
  it.each([13, 14])('collects the activity of a message of 2^%i words of one plain hash', async (bits) => {
    const words = colliding_words(bits);
    const message = words.join(' ');
    const sources = sources_with(message);
    const items = await collect_activity(0, sources);
    expect(items[0]!.entities).toEqual(['Ana', 'Porto', ...words, 'notes.md']);
    const label = `collect_activity, ${words.length.toLocaleString('en')} words of one hash (${Math.round(message.length / 1000)} kB)`;
    lines.push(tasks_shown(label, await median_tasks(() => collect_activity(0, sources))));
  });

  it('runs a deep cycle whose graph holds 1,000 memories, and saves what it found', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    let fresh: DreamMemory[] = [];
    lines.push(tasks_shown('deep cycle, 200 stored + 800 new memories', await median_tasks(async () => (fresh = await thousand_memories().run_cycle('deep')))));
    expect(fresh).toHaveLength(800);
    lines.push(tasks_shown('save_dream_memories, 800 new', await median_tasks(async () => save_dream_memories(fresh))));
  });
});

describe('dream work at its worst', () => {
  const lines: string[] = [];
  afterAll(() => {
    console.info(`\ndream work, median of up to ${RUNS} runs (target: under 50 ms each)`);
    console.info(`${''.padEnd(43)}${'clock'.padStart(13)}${'processor'.padStart(14)}`);
    for (const line of lines) console.info(line);
  });

  it('extracts the entities of a 100 kB hex blob', async () => {
    const blob = hex_blob(100000);
    const sources = sources_with(blob);
    let items = await collect_activity(0, sources);
    expect(items[0]!.entities).toEqual(expect.arrayContaining(['Ana', 'Porto', 'notes.md']));
    lines.push(`collect_activity, one 100 kB hex message   ${shown(await median(async () => (items = await collect_activity(0, sources))))}`);
    lines.push(`extract_entities, 100 kB hex blob          ${shown(await median(() => extract_entities(blob)))}`);
  });

  it.each([1, 3])('searches REM pairs at the memory cap with %i shared entities', async (hubs) => {
    const graph = build_graph(hub_memories(hubs));
    const found = rem_pairs(graph).length;
    const timing = await median(() => rem_pairs(graph));
    lines.push(`rem_pairs, 200 memories, ${hubs} shared ${hubs === 1 ? 'entity  ' : 'entities'} ${shown(timing)}   (${graph.nodes.size} nodes, ${found} pairs)`);
  });
});
