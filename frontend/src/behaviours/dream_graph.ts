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

// ---------------------------------------------------------------- entities

// Distinct texts, and a way to find each again. They are found through tables of numbers, a
// text's hash and its place, which hold nothing for the collector to copy; 64 of them, chosen by
// the hash, so that each grows on its own by a 64th of the whole. One Set would rehash everything
// it holds at once: tens of milliseconds at 100,000 texts. Nor could a Set be trusted with texts
// from outside: an engine hashes strings with a start value fixed in its build, so names that
// share one hash are easy to make, and each is then compared with every other one. Here the hash
// takes a key drawn for this page, and every slot looked at is counted as work.
export class UniqueList {
  // The texts kept, in the order they were given to add() (or to the lists take() was given).
  readonly items: string[] = [];
  // Every text the tables hold, by place - 1: the order they were first seen.
  private readonly seen: string[] = [];
  private readonly tables: Array<TextTable | undefined> = [];
  // Whether the last text looked up was new, and kept.
  private kept = false;

  // Adds the text unless it is there already; gives the work done: each slot looked at, and each
  // text a table moved as it grew.
  add(item: string): number {
    const work = this.find_or_keep(item);
    if (this.kept) this.items.push(item);
    return work;
  }

  // As add(), but a new text goes to the end of `into`, to be put in the list later by the caller.
  take(item: string, into: string[]): number {
    const work = this.find_or_keep(item);
    if (this.kept) into.push(item);
    return work;
  }

  private find_or_keep(item: string): number {
    const hash = keyed_hash(item);
    const table = (this.tables[hash & 63] ??= { hashes: new Int32Array(8), places: new Int32Array(8), used: 0 });
    let slot = first_slot(table, hash);
    let work = 1;
    for (let place = table.places[slot]!; place !== 0; place = table.places[slot]!, work++) {
      if (table.hashes[slot] === hash && this.seen[place - 1] === item) {
        this.kept = false;
        return work;
      }
      slot = (slot + 1) & (table.places.length - 1);
    }
    this.kept = true;
    this.seen.push(item);
    table.hashes[slot] = hash;
    table.places[slot] = this.seen.length;
    table.used += 1;
    return table.used * 2 > table.places.length ? work + grow(table) : work;
  }
}

// Open addressing, at most half full: a place is the text's index in the seen list + 1, 0 where
// none is.
interface TextTable {
  hashes: Int32Array;
  places: Int32Array;
  used: number;
}

// The table's own bits of the hash; the lowest six chose the table.
const first_slot = (table: TextTable, hash: number) => (hash >>> 6) & (table.places.length - 1);

// Gives the slots looked at to place the texts again.
function grow(table: TextTable): number {
  const { hashes, places } = table;
  table.hashes = new Int32Array(places.length * 2);
  table.places = new Int32Array(places.length * 2);
  let work = 0;
  for (let old = 0; old < places.length; old++) {
    if (places[old] === 0) continue;
    let slot = first_slot(table, hashes[old]!);
    for (work++; table.places[slot] !== 0; work++) slot = (slot + 1) & (table.places.length - 1);
    table.hashes[slot] = hashes[old]!;
    table.places[slot] = places[old]!;
  }
  return work;
}

// A 64-bit key drawn once for the page: without it, which texts share a hash cannot be known.
const HASH_KEY = crypto.getRandomValues(new Int32Array(2));
const KEY_0 = HASH_KEY[0]!;
const KEY_1 = HASH_KEY[1]!;

// HalfSipHash-1-3 (the 32-bit SipHash) over the text's UTF-16 code units, two to a word, the last
// word holding the odd unit and the low 16 bits of the count: a keyed function whose outputs tell
// nothing of the key, so that texts of one hash cannot be chosen without it.
function keyed_hash(text: string): number {
  let v0 = KEY_0;
  let v1 = KEY_1;
  let v2 = 0x6c796765 ^ KEY_0;
  let v3 = 0x74656462 ^ KEY_1;
  const length = text.length;
  for (let i = 0; i <= length; i += 2) {
    const word = i + 1 < length ? text.charCodeAt(i) | (text.charCodeAt(i + 1) << 16) : (i < length ? text.charCodeAt(i) : 0) | (length << 16);
    v3 ^= word;
    v0 = (v0 + v1) | 0;
    v1 = ((v1 << 5) | (v1 >>> 27)) ^ v0;
    v0 = (v0 << 16) | (v0 >>> 16);
    v2 = (v2 + v3) | 0;
    v3 = ((v3 << 8) | (v3 >>> 24)) ^ v2;
    v0 = (v0 + v3) | 0;
    v3 = ((v3 << 7) | (v3 >>> 25)) ^ v0;
    v2 = (v2 + v1) | 0;
    v1 = ((v1 << 13) | (v1 >>> 19)) ^ v2;
    v2 = (v2 << 16) | (v2 >>> 16);
    v0 ^= word;
  }
  v2 ^= 0xff;
  for (let round = 0; round < 3; round++) {
    v0 = (v0 + v1) | 0;
    v1 = ((v1 << 5) | (v1 >>> 27)) ^ v0;
    v0 = (v0 << 16) | (v0 >>> 16);
    v2 = (v2 + v3) | 0;
    v3 = ((v3 << 8) | (v3 >>> 24)) ^ v2;
    v0 = (v0 + v3) | 0;
    v3 = ((v3 << 7) | (v3 >>> 25)) ^ v0;
    v2 = (v2 + v1) | 0;
    v1 = ((v1 << 13) | (v1 >>> 19)) ^ v2;
    v2 = (v2 << 16) | (v2 >>> 16);
  }
  return v1 ^ v3;
}

const ENTITY_FILE_EXTENSIONS: ReadonlySet<string> = new Set(['ts', 'js', 'py', 'rs', 'md', 'json']);

// The character classes the entities are made of, for the code units below 128; every other code
// unit is in none of them (as in the patterns, which read "\w" and "\d" as ASCII).
const WORD_CHAR = 1; // a letter, digit or "_"
const CAPITAL = 2;
const LOWERCASE = 4;
const DIGIT = 8;
const NUMBER_CHAR = 16; // a digit or "-"
const NAME_CHAR = 32; // what a file name holds: a word character, ".", "/", "~" or "-"
const CHAR_CLASSES = Uint8Array.from({ length: 128 }, (_, code) => {
  const c = String.fromCharCode(code);
  const classes: Array<[RegExp, number]> = [
    [/\w/, WORD_CHAR],
    [/[A-Z]/, CAPITAL],
    [/[a-z]/, LOWERCASE],
    [/\d/, DIGIT],
    [/[\d-]/, NUMBER_CHAR],
    [/[\w./~-]/, NAME_CHAR],
  ];
  return classes.reduce((bits, [pattern, bit]) => (pattern.test(c) ? bits | bit : bits), 0);
});
const DOT = 0x2e;
const PLUS = 0x2b;

// Work is counted in characters read: one each. Keeping an entity counts as this many more, as it
// takes about as long as reading that many characters, and one more for each slot its list looked
// at and each text the list moved as it grew; so a turn's work stays about the same, whatever the
// text holds.
const ENTITY_WORK = 32;

// What is left of the current turn's work.
interface Turn {
  left: number;
}

// The entities of one text, read a stretch at a time. Each kind is a whole run of its characters,
// so a stretch that ends inside runs leaves them open for the next one: however the text is cut,
// every entity is found once, as in the text read whole.
//   - a capitalised word: a run of word characters that is a capital and 2 or more lowercase letters;
//   - a phone-like number: a run of digits and hyphens from its first digit (with the "+" just
//     before it), when that is a digit and 8 or more characters more;
//   - a file name: the longest start of a run of file-name characters that ends in "." and an
//     extension, with at least one character before the dot, and no word character after it.
// The words go to the list given (`found`) in text order. Numbers and files come after all the
// words: the list takes them in as they are found (no text can be of two kinds), and they wait
// here to be put at its end when the text is read.
class EntityScan {
  readonly numbers: string[] = [];
  readonly files: string[] = [];
  private at = 0;
  private word = -1; // where the run of word characters being read began
  private capitalised = false; // whether that run is a capital and lowercase letters so far
  private digit = -1; // the first digit of the run of digits and hyphens being read
  private name = -1; // where the run of file-name characters being read began
  private name_end = -1; // the end of the longest file name from there found so far
  private readonly longest_extension: number;

  constructor(
    private readonly text: string,
    private readonly found: UniqueList,
    private readonly extensions: ReadonlySet<string>,
  ) {
    this.longest_extension = Math.max(0, ...[...extensions].map((extension) => extension.length));
  }

  // The text's end counts as one more character, in no class: it closes the runs still open.
  get done(): boolean {
    return this.at > this.text.length;
  }

  // Reads on until the turn's work is done, or the text.
  read(turn: Turn): void {
    const { text, found, numbers, files, extensions, longest_extension } = this;
    let { at: i, word, capitalised, digit, name, name_end } = this;
    let left = turn.left;
    for (; i <= text.length && left > 0; i++, left--) {
      const code = text.charCodeAt(i);
      const classes = code < 128 ? CHAR_CLASSES[code]! : 0;
      if (classes & WORD_CHAR) {
        if (word < 0) {
          word = i;
          capitalised = (classes & CAPITAL) !== 0;
        } else if (!(classes & LOWERCASE)) capitalised = false;
      } else if (word >= 0) {
        if (capitalised && i - word >= 3) left -= ENTITY_WORK + found.add(text.slice(word, i));
        // An extension is a whole run of word characters after a dot of the file-name run.
        if (word >= name + 2 && text.charCodeAt(word - 1) === DOT && i - word <= longest_extension && extensions.has(text.slice(word, i))) name_end = i;
        word = -1;
      }
      if (classes & NUMBER_CHAR) {
        if (digit < 0 && classes & DIGIT) digit = i;
      } else if (digit >= 0) {
        if (i - digit >= 9) left -= ENTITY_WORK + found.take(text.slice(text.charCodeAt(digit - 1) === PLUS ? digit - 1 : digit, i), numbers);
        digit = -1;
      }
      if (classes & NAME_CHAR) {
        if (name < 0) name = i;
      } else if (name >= 0) {
        if (name_end >= 0) left -= ENTITY_WORK + found.take(text.slice(name, name_end), files);
        name = name_end = -1;
      }
    }
    this.at = i;
    this.word = word;
    this.capitalised = capitalised;
    this.digit = digit;
    this.name = name;
    this.name_end = name_end;
    turn.left = left;
  }
}

// The file names in a text that end in "." and one of the extensions, each with the letters,
// digits, "_", ".", "/", "~" and "-" before it.
export function file_names(text: string, extensions: readonly string[]): string[] {
  const scan = new EntityScan(text, new UniqueList(), new Set(extensions));
  scan.read({ left: Number.POSITIVE_INFINITY });
  return scan.files;
}

function* entity_steps(text: string, found: UniqueList, turn: Turn): Generator<void, UniqueList> {
  const scan = new EntityScan(text, found, ENTITY_FILE_EXTENSIONS);
  while (!scan.done) {
    if (turn.left <= 0) yield;
    scan.read(turn);
  }
  for (const kind of [scan.numbers, scan.files]) for (const entity of kind) found.items.push(entity);
  return found;
}

// Capitalised words, phone-like numbers and file names, first occurrence kept.
export function extract_entities(text: string): string[] {
  return run_through(entity_steps(text, new UniqueList(), { left: Number.POSITIVE_INFINITY })).items;
}

// One turn of reading for entities does about this much work: reads this many characters, fewer
// where they hold many entities.
export const ENTITY_SLICE_CHARS = 65536;

// Reads the entities of one text after another, and gives the page a turn after about every
// `slice_chars` characters read (or entities kept), however they are spread over the texts, and
// however long the runs of the texts are.
export class EntityReader {
  private readonly turn: Turn;

  constructor(
    private readonly pause: () => Promise<void>,
    private readonly slice_chars = ENTITY_SLICE_CHARS,
  ) {
    this.turn = { left: slice_chars };
  }

  // Adds what extract_entities finds in the text to `found`, after what it holds.
  entities(text: string, found = new UniqueList()): Promise<UniqueList> {
    return run_in_turns(entity_steps(text, found, this.turn), async () => {
      await this.pause();
      this.turn.left = this.slice_chars;
    });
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
