// @vitest-environment node
// How long the dream cycles' own work takes on the page's main thread when the input is at its
// worst: entity extraction over a conversation holding a long unbroken run (a hex blob, as pasted
// in a developer's chat), and the REM pair search on a graph at the memory cap where some
// entities (tool names, which every fact of a batch gets) appear in every memory. The target for
// each is 50 ms.
//
//   npm run bench
//   npx vitest run --config vitest.bench.config.ts bench/dreams.bench.ts    (this file only)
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
import { afterAll, describe, expect, it } from 'vitest';
import { build_graph, extract_entities, rem_pairs, type DreamMemory } from '../src/behaviours/dream_graph';
import { collect_activity, type ActivitySources } from '../src/behaviours/dreams';

const RUNS = 11;

interface Timing {
  wall_ms: number;
  cpu_ms: number;
}

// The median of RUNS runs, or of those done in the first 10 s (a slow case still ends): the time
// on the clock and the processor time of this process, which a busy machine inflates far less.
async function median(run: () => unknown): Promise<Timing> {
  const runs: Timing[] = [];
  const began = performance.now();
  while (runs.length < RUNS && (runs.length === 0 || performance.now() - began < 10000)) {
    const start = performance.now();
    const cpu = process.cpuUsage();
    await run();
    const used = process.cpuUsage(cpu);
    runs.push({ wall_ms: performance.now() - start, cpu_ms: (used.user + used.system) / 1000 });
  }
  const middle = <K extends keyof Timing>(key: K) => runs.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)]!;
  return { wall_ms: middle('wall_ms'), cpu_ms: middle('cpu_ms') };
}

const shown = (t: Timing) => `${t.wall_ms.toFixed(1).padStart(9)} ms${t.cpu_ms.toFixed(1).padStart(10)} ms`;

// Deterministic hex text, without capitals or file names.
function hex_blob(chars: number): string {
  let seed = 7;
  let out = '';
  while (out.length < chars) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    out += seed.toString(16);
  }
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

describe('dream work at its worst', () => {
  const lines: string[] = [];
  afterAll(() => {
    console.info(`\ndream work, median of up to ${RUNS} runs (target: under 50 ms each)`);
    console.info(`${''.padEnd(43)}${'clock'.padStart(12)}${'processor'.padStart(13)}`);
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
