// The dream memories' pure side: entity extraction, the entity graph, the forgetting curve,
// deduplication and the REM pairs. Everything here takes its inputs and the time as arguments.

export interface DreamMemory {
  id: string;
  timestamp: number; // epoch ms
  source: string;
  summary: string;
  entities: string[]; // at most 10
  sentiment: 'positive' | 'neutral' | 'negative';
  importance: number; // 1 to 10
  lastAccessed?: number; // epoch ms
  decayFactor?: number; // 0 to 1; absent counts as 1
  decayedAt?: number; // epoch ms: when decayFactor last took the elapsed time into account
  dreamCycle: 'light' | 'deep' | 'rem';
}

export type NodeCategory = 'tool' | 'person' | 'project' | 'unknown';

export interface GraphNode {
  name: string;
  displayName: string;
  category: NodeCategory;
  firstSeen: number;
  lastSeen: number;
  mentionCount: number;
  relatedMemoryIds: string[];
}

export interface GraphEdge {
  from: string;
  to: string;
  weight: number;
  lastCooccurrence: number;
}

// Nodes by the lowercased, trimmed entity; an edge joins two node keys, `from` the smaller.
export interface DreamGraph {
  nodes: Map<string, GraphNode>;
  edges: GraphEdge[];
}

export const DAY_MS = 86400000;
export const MAX_ENTITY_CHARS = 100;

export const TOOL_ENTITIES: ReadonlySet<string> = new Set([
  'shell',
  'send_imessage',
  'read_imessages',
  'weather',
  'calendar_today',
  'spotify',
  'battery',
  'write_file',
  'read_file',
  'git',
  'spotlight',
  'notify',
  'speak',
  'timer',
  'clipboard',
  'browser',
  'screenshot',
]);

const unique = (items: string[]) => [...new Set(items)];

const NAME_RUN = /[\w./~-]+/g;

// The file names in a text that end in "." and one of the extensions, each with the letters,
// digits, "_", ".", "/", "~" and "-" before it. Within one unbroken run of those characters that
// is the longest piece from the run's start ending in an extension (with at least one character
// before the dot), so one pass finds them: a single pattern that backtracks over the whole run
// from every start would take seconds on a long run such as a pasted hex or base64 blob.
export function file_names(text: string, extensions: readonly string[]): string[] {
  const ending = new RegExp(`\\.(?:${extensions.join('|')})(?!\\w)`, 'g');
  const names: string[] = [];
  for (const [run] of text.matchAll(NAME_RUN)) {
    let end = 0;
    for (const found of run.matchAll(ending)) if (found.index >= 1) end = found.index + found[0].length;
    if (end > 0) names.push(run.slice(0, end));
  }
  return names;
}

const ENTITY_FILE_EXTENSIONS = ['ts', 'js', 'py', 'rs', 'md', 'json'];

// Capitalised words, phone-like numbers and file names, first occurrence kept.
export function extract_entities(text: string): string[] {
  const words = text.match(/\b[A-Z][a-z]{2,}\b/g) ?? [];
  const numbers = text.match(/\+?\d[\d-]{8,}/g) ?? [];
  return unique([...words, ...numbers, ...file_names(text, ENTITY_FILE_EXTENSIONS)]);
}

export const node_key = (entity: string) => entity.toLowerCase().trim();

export function entity_category(entity: string): NodeCategory {
  if (TOOL_ENTITIES.has(entity.toLowerCase())) return 'tool';
  if (/^\+?\d[\d-]{8,}$/.test(entity)) return 'person';
  if (/\.(ts|js|py|rs|md|json|yaml)$/i.test(entity) || /\.com|\.io|:\/\//.test(entity)) return 'project';
  if (/^[A-Z][a-z]+$/.test(entity)) return 'person';
  return 'unknown';
}

export function empty_graph(): DreamGraph {
  return { nodes: new Map(), edges: [] };
}

export function build_graph(memories: DreamMemory[]): DreamGraph {
  const graph = empty_graph();
  const edges = new Map<string, GraphEdge>();
  for (const memory of memories) {
    if (memory.entities.length === 0) continue;
    for (const entity of memory.entities) {
      const key = node_key(entity);
      if (key.length < 2) continue;
      const node = graph.nodes.get(key);
      if (node) {
        node.lastSeen = Math.max(node.lastSeen, memory.timestamp);
        node.mentionCount += 1;
        if (!node.relatedMemoryIds.includes(memory.id)) node.relatedMemoryIds.push(memory.id);
      } else {
        graph.nodes.set(key, {
          name: key,
          displayName: entity,
          category: entity_category(entity),
          firstSeen: memory.timestamp,
          lastSeen: memory.timestamp,
          mentionCount: 1,
          relatedMemoryIds: [memory.id],
        });
      }
    }
    const keys = memory.entities.map(node_key);
    for (let i = 0; i < keys.length; i++) {
      for (let j = i + 1; j < keys.length; j++) {
        const [a, b] = [keys[i]!, keys[j]!];
        if (a === b || a.length < 2 || b.length < 2) continue;
        const [from, to] = a < b ? [a, b] : [b, a];
        const id = `${from}\u0000${to}`;
        const edge = edges.get(id);
        if (edge) {
          edge.weight += 1;
          edge.lastCooccurrence = Math.max(edge.lastCooccurrence, memory.timestamp);
        } else {
          const created = { from, to, weight: 1, lastCooccurrence: memory.timestamp };
          edges.set(id, created);
          graph.edges.push(created);
        }
      }
    }
  }
  return graph;
}

// ---------------------------------------------------------------- stored form

const is_object = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function graph_to_stored(graph: DreamGraph): { nodes: Array<[string, GraphNode]>; edges: GraphEdge[] } {
  return { nodes: [...graph.nodes.entries()], edges: graph.edges };
}

// The stored graph; entries that are not [key, node] pairs or well-formed edges are left out.
export function graph_from_stored(stored: unknown): DreamGraph {
  const graph = empty_graph();
  if (!is_object(stored)) return graph;
  for (const pair of Array.isArray(stored.nodes) ? stored.nodes : []) {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== 'string' || !is_object(pair[1])) continue;
    const n = pair[1];
    if (typeof n.displayName !== 'string') continue;
    graph.nodes.set(pair[0], {
      name: pair[0],
      displayName: n.displayName,
      category: (['tool', 'person', 'project', 'unknown'] as const).find((c) => c === n.category) ?? 'unknown',
      firstSeen: finite(n.firstSeen) ? n.firstSeen : 0,
      lastSeen: finite(n.lastSeen) ? n.lastSeen : 0,
      mentionCount: finite(n.mentionCount) ? n.mentionCount : 0,
      relatedMemoryIds: Array.isArray(n.relatedMemoryIds) ? n.relatedMemoryIds.filter((id): id is string => typeof id === 'string') : [],
    });
  }
  for (const e of Array.isArray(stored.edges) ? stored.edges : []) {
    if (!is_object(e) || typeof e.from !== 'string' || typeof e.to !== 'string') continue;
    graph.edges.push({ from: e.from, to: e.to, weight: finite(e.weight) ? e.weight : 1, lastCooccurrence: finite(e.lastCooccurrence) ? e.lastCooccurrence : 0 });
  }
  return graph;
}

const utf8 = new TextEncoder();
const stored_bytes = (value: unknown) => utf8.encode(JSON.stringify(value)).length;

// The graph cut down until its stored form takes at most `max_bytes`: the nodes with the fewest
// edges go first (of those, the least mentioned, then the longest unseen), each with its edges.
export function bound_graph(graph: DreamGraph, max_bytes: number): DreamGraph {
  let total = stored_bytes(graph_to_stored(graph));
  if (total <= max_bytes) return graph;
  // Each entry's share of the stored text, its comma included, so that the total taken off never
  // makes the estimate smaller than the text.
  const edge_bytes = graph.edges.map((e) => stored_bytes(e) + 1);
  const touching = new Map<string, number[]>();
  graph.edges.forEach((e, at) => {
    for (const key of new Set([e.from, e.to])) {
      const list = touching.get(key);
      if (list) list.push(at);
      else touching.set(key, [at]);
    }
  });
  const ranked = [...graph.nodes.entries()]
    .map(([key, node], at) => ({ key, node, at, degree: touching.get(key)?.length ?? 0 }))
    .sort((x, y) => x.degree - y.degree || x.node.mentionCount - y.node.mentionCount || x.node.lastSeen - y.node.lastSeen || y.at - x.at);
  const gone_nodes = new Set<string>();
  const gone_edges = new Set<number>();
  for (const { key, node } of ranked) {
    if (total <= max_bytes) break;
    gone_nodes.add(key);
    total -= stored_bytes([key, node]) + 1;
    for (const at of touching.get(key) ?? []) {
      if (gone_edges.has(at)) continue;
      gone_edges.add(at);
      total -= edge_bytes[at]!;
    }
  }
  return {
    nodes: new Map([...graph.nodes].filter(([key]) => !gone_nodes.has(key))),
    edges: graph.edges.filter((_, at) => !gone_edges.has(at)),
  };
}

// ---------------------------------------------------------------- forgetting and dedup

// Each memory fades by 0.95 a day since it was last touched or last decayed, whichever is later,
// so a span is applied once however often the curve runs. Kept: factor × importance ≥ 2. The
// kept ones carry the time of this decay.
export function apply_forgetting(memories: DreamMemory[], now: number): { kept: DreamMemory[]; pruned: number } {
  const kept: DreamMemory[] = [];
  for (const memory of memories) {
    const touched = memory.lastAccessed ?? memory.timestamp;
    const since = Math.max(touched, memory.decayedAt ?? -Infinity);
    const days = Math.max(0, (now - since) / DAY_MS);
    const decayFactor = (memory.decayFactor ?? 1) * 0.95 ** days;
    if (decayFactor * memory.importance >= 2) kept.push({ ...memory, decayFactor, decayedAt: now });
  }
  return { kept, pruned: memories.length - kept.length };
}

function long_words(summary: string): Set<string> {
  return new Set(summary.toLowerCase().split(/\s+/).filter((w) => w.length > 3));
}

function overlap(x: Set<string>, y: Set<string>): number {
  if (x.size === 0 || y.size === 0) return 0;
  let common = 0;
  for (const word of x) if (y.has(word)) common++;
  return common / Math.min(x.size, y.size);
}

// Near-duplicates (more than 60 % of the shorter summary's long words shared) collapse into the
// more important one, in stored order.
export function deduplicate(memories: DreamMemory[]): DreamMemory[] {
  const merged = new Set<number>();
  const words = memories.map((m) => long_words(m.summary));
  const similar = (i: number, j: number) => overlap(words[i]!, words[j]!);
  const result: DreamMemory[] = [];
  for (let i = 0; i < memories.length; i++) {
    if (merged.has(i)) continue;
    let candidate = i;
    for (let j = i + 1; j < memories.length; j++) {
      if (merged.has(j) || similar(candidate, j) <= 0.6) continue;
      merged.add(j);
      if (memories[j]!.importance > memories[candidate]!.importance) {
        merged.add(candidate);
        candidate = j;
      }
    }
    result.push(memories[candidate]!);
  }
  return result;
}

// ---------------------------------------------------------------- REM

export interface RemPair {
  a: string;
  b: string;
  shared: string[];
  score: number;
}

// A node takes at most this many of its neighbours, the most mentioned, into pairs. Around a hub
// (a tool name every fact of a batch carries) pairing all of them would cost time quadratic in
// the graph; with the bound the search stays linear in its edges.
export const MAX_PAIRED_NEIGHBOURS = 50;

// Pairs of nodes that are not neighbours but share 2 or more neighbours, best 5 first; a pair's
// score is its shared neighbours × the sum of the two mention counts.
export function rem_pairs(graph: DreamGraph): RemPair[] {
  // Every key by number: the nodes first, in node order, then keys only edges name.
  const keys = [...graph.nodes.keys()];
  const nodes = keys.length;
  const number_of = new Map(keys.map((key, i) => [key, i]));
  const numbered = (key: string) => {
    let n = number_of.get(key);
    if (n === undefined) {
      n = keys.length;
      number_of.set(key, n);
      keys.push(key);
    }
    return n;
  };
  // Neighbour lists, and the keys in the order they first appear in an edge: the order shared
  // neighbours are named in.
  const neighbours: number[][] = [];
  const first_seen: number[] = [];
  const add = (x: number, y: number) => {
    const list = neighbours[x];
    if (list) list.push(y);
    else {
      neighbours[x] = [y];
      first_seen.push(x);
    }
  };
  for (const e of graph.edges) {
    if (e.from === e.to) continue;
    const [x, y] = [numbered(e.from), numbered(e.to)];
    add(x, y);
    add(y, x);
  }
  const mentions = keys.map((key) => graph.nodes.get(key)?.mentionCount ?? 0);
  // The nodes each neighbour pairs (each once), and for each node the neighbours that pair it, in
  // the naming order.
  const mark = new Int32Array(keys.length);
  const member_of: number[][] = Array.from({ length: nodes }, () => []);
  const pairs_of: number[][] = [];
  for (const via of first_seen) {
    let around: number[] = [];
    for (const i of neighbours[via]!) {
      if (i >= nodes || mark[i] === via + 1) continue;
      mark[i] = via + 1;
      around.push(i);
    }
    if (around.length > MAX_PAIRED_NEIGHBOURS) around = around.sort((x, y) => mentions[y]! - mentions[x]! || x - y).slice(0, MAX_PAIRED_NEIGHBOURS);
    for (const i of around) member_of[i]!.push(via);
    pairs_of[via] = around;
  }
  // For each node, the later nodes it shares neighbours with, counted in one array; a mark per
  // node says whether it is a neighbour of the current one.
  type Pair = { i: number; j: number; score: number };
  const better = (x: Pair, y: Pair) => y.score - x.score || x.i - y.i || x.j - y.j;
  const best: Pair[] = [];
  const count = new Int32Array(nodes);
  const touched: number[] = [];
  mark.fill(0);
  for (let i = 0; i < nodes; i++) {
    for (const j of neighbours[i] ?? []) mark[j] = i + 1;
    for (const via of member_of[i]!) {
      for (const j of pairs_of[via]!) if (j > i && count[j]!++ === 0) touched.push(j);
    }
    for (const j of touched) {
      if (count[j]! >= 2 && mark[j] !== i + 1) {
        const pair = { i, j, score: count[j]! * (mentions[i]! + mentions[j]!) };
        if (best.length < 5 || better(pair, best[4]!) < 0) {
          best.splice(Math.min(best.length, 4), best.length === 5 ? 1 : 0, pair);
          best.sort(better);
        }
      }
      count[j] = 0;
    }
    touched.length = 0;
  }
  const name = (n: number) => graph.nodes.get(keys[n]!)?.displayName ?? keys[n]!;
  return best.map(({ i, j, score }) => ({ a: name(i), b: name(j), shared: member_of[i]!.filter((via) => member_of[j]!.includes(via)).map(name), score }));
}
