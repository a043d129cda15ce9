// The dream memories' pure side: entity extraction, the entity graph, the forgetting curve,
// deduplication and the REM pairs. Everything here takes its inputs and the time as arguments.
import { run_in_turns, run_through } from './turns';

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
const WORD = /\b[A-Z][a-z]{2,}\b/g;
const NUMBER = /\+?\d[\d-]{8,}/g;

// The entities of a text by kind (capitalised words, phone-like numbers, file names), each kind in
// text order.
function entity_kinds(text: string): [string[], string[], string[]] {
  return [text.match(WORD) ?? [], text.match(NUMBER) ?? [], file_names(text, ENTITY_FILE_EXTENSIONS)];
}

// Capitalised words, phone-like numbers and file names, first occurrence kept.
export function extract_entities(text: string): string[] {
  const [words, numbers, files] = entity_kinds(text);
  return unique([...words, ...numbers, ...files]);
}

// A character that no entity holds: anything but a letter, digit, "_", ".", "/", "~", "+" or "-".
// Each is also a word boundary, so a text cut just after one reads, piece by piece, as the same
// entities in the same order as whole.
const SEPARATOR = /[^\w./~+-]/g;

// About this much text is read for entities in one turn.
export const ENTITY_SLICE_CHARS = 65536;

// The text in pieces of at least `size` characters, each ending just after the first separator
// that lets it reach that size; a run without a separator stays in one piece.
export function* entity_slices(text: string, size: number): Generator<string> {
  let start = 0;
  while (text.length - start > size) {
    SEPARATOR.lastIndex = start + size - 1;
    const found = SEPARATOR.exec(text);
    if (!found) break;
    yield text.slice(start, found.index + 1);
    start = found.index + 1;
  }
  if (start < text.length) yield text.slice(start);
}

// Reads the entities of one text after another in slices, and gives the page a turn after about
// every `slice_chars` characters read, however they are spread over the texts. It finds what
// extract_entities finds in each text whole.
export class EntityReader {
  private unpaused = 0;

  constructor(
    private readonly pause: () => Promise<void>,
    private readonly slice_chars = ENTITY_SLICE_CHARS,
  ) {}

  async entities(text: string): Promise<string[]> {
    const kinds = [new Set<string>(), new Set<string>(), new Set<string>()] as const;
    for (const slice of entity_slices(text, this.slice_chars)) {
      if (this.unpaused >= this.slice_chars) {
        await this.pause();
        this.unpaused = 0;
      }
      entity_kinds(slice).forEach((found, kind) => {
        for (const entity of found) kinds[kind]!.add(entity);
      });
      this.unpaused += slice.length;
    }
    return unique([...kinds[0], ...kinds[1], ...kinds[2]]);
  }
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

// How many memories the graph takes in one turn when it is built in turns.
const MEMORIES_PER_TURN = 100;

function* graph_steps(memories: DreamMemory[]): Generator<void, DreamGraph> {
  const graph = empty_graph();
  // The edges by their two keys, without building a key of both for every pair of every memory.
  const edges = new Map<string, Map<string, GraphEdge>>();
  // Each node's memory ids as a set beside its list: a node that every memory names would
  // otherwise be searched once per memory.
  const related = new Map<string, Set<string>>();
  for (let at = 0; at < memories.length; at++) {
    if (at > 0 && at % MEMORIES_PER_TURN === 0) yield;
    const memory = memories[at]!;
    if (memory.entities.length === 0) continue;
    for (const entity of memory.entities) {
      const key = node_key(entity);
      if (key.length < 2) continue;
      const node = graph.nodes.get(key);
      if (node) {
        node.lastSeen = Math.max(node.lastSeen, memory.timestamp);
        node.mentionCount += 1;
        const ids = related.get(key)!;
        if (!ids.has(memory.id)) {
          ids.add(memory.id);
          node.relatedMemoryIds.push(memory.id);
        }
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
        related.set(key, new Set([memory.id]));
      }
    }
    const keys = memory.entities.map(node_key);
    for (let i = 0; i < keys.length; i++) {
      for (let j = i + 1; j < keys.length; j++) {
        const [a, b] = [keys[i]!, keys[j]!];
        if (a === b || a.length < 2 || b.length < 2) continue;
        const [from, to] = a < b ? [a, b] : [b, a];
        let from_edges = edges.get(from);
        if (!from_edges) edges.set(from, (from_edges = new Map()));
        const edge = from_edges.get(to);
        if (edge) {
          edge.weight += 1;
          edge.lastCooccurrence = Math.max(edge.lastCooccurrence, memory.timestamp);
        } else {
          const created = { from, to, weight: 1, lastCooccurrence: memory.timestamp };
          from_edges.set(to, created);
          graph.edges.push(created);
        }
      }
    }
  }
  return graph;
}

export function build_graph(memories: DreamMemory[]): DreamGraph {
  return run_through(graph_steps(memories));
}

export function build_graph_in_turns(memories: DreamMemory[], pause: () => Promise<void>): Promise<DreamGraph> {
  return run_in_turns(graph_steps(memories), pause);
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

// The length of a text in UTF-8, counted without encoding it: a graph's entries are measured by
// the ten thousand.
function utf8_length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    // Two bytes up to U+07FF, three up to U+FFFF; a pair of surrogates, four in all.
    if (unit >= 0x80) bytes += unit < 0x800 || (unit >= 0xd800 && unit <= 0xdfff) ? 1 : 2;
  }
  return bytes;
}

const stored_bytes = (value: unknown) => utf8_length(JSON.stringify(value));

// How many nodes and edges the bound measures in one turn when it runs in turns.
const ENTRIES_PER_TURN = 2000;

function* bound_steps(graph: DreamGraph, max_bytes: number): Generator<void, DreamGraph> {
  // Each entry's share of the stored text, its comma included, so that the total taken off never
  // makes the estimate smaller than the text.
  const node_entries = [...graph.nodes.entries()];
  const node_bytes: number[] = [];
  const edge_bytes: number[] = [];
  const touching = new Map<string, number[]>();
  let measured = 0;
  for (const entry of node_entries) {
    if (++measured % ENTRIES_PER_TURN === 0) yield;
    node_bytes.push(stored_bytes(entry) + 1);
  }
  for (let at = 0; at < graph.edges.length; at++) {
    if (++measured % ENTRIES_PER_TURN === 0) yield;
    const e = graph.edges[at]!;
    edge_bytes.push(stored_bytes(e) + 1);
    for (const key of e.from === e.to ? [e.from] : [e.from, e.to]) {
      const list = touching.get(key);
      if (list) list.push(at);
      else touching.set(key, [at]);
    }
  }
  const sum = (list: number[]) => list.reduce((total, bytes) => total + bytes, 0);
  // The stored text has one comma fewer in each list than its entries.
  const written = stored_bytes(graph_to_stored(empty_graph())) + sum(node_bytes) + sum(edge_bytes);
  if (written - Math.min(1, node_bytes.length) - Math.min(1, edge_bytes.length) <= max_bytes) return graph;
  let total = written;
  const ranked = node_entries
    .map(([key, node], at) => ({ key, node, at, degree: touching.get(key)?.length ?? 0 }))
    .sort((x, y) => x.degree - y.degree || x.node.mentionCount - y.node.mentionCount || x.node.lastSeen - y.node.lastSeen || y.at - x.at);
  const gone_nodes = new Set<string>();
  const gone_edges = new Uint8Array(graph.edges.length);
  for (const { key, at } of ranked) {
    if (total <= max_bytes) break;
    gone_nodes.add(key);
    total -= node_bytes[at]!;
    for (const edge of touching.get(key) ?? []) {
      if (gone_edges[edge]) continue;
      gone_edges[edge] = 1;
      total -= edge_bytes[edge]!;
      if (++measured % ENTRIES_PER_TURN === 0) yield;
    }
  }
  return {
    nodes: new Map(node_entries.filter(([key]) => !gone_nodes.has(key))),
    edges: graph.edges.filter((_, at) => !gone_edges[at]),
  };
}

// The graph cut down until its stored form takes at most `max_bytes`: the nodes with the fewest
// edges go first (of those, the least mentioned, then the longest unseen), each with its edges.
export function bound_graph(graph: DreamGraph, max_bytes: number): DreamGraph {
  return run_through(bound_steps(graph, max_bytes));
}

export function bound_graph_in_turns(graph: DreamGraph, max_bytes: number, pause: () => Promise<void>): Promise<DreamGraph> {
  return run_in_turns(bound_steps(graph, max_bytes), pause);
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
