// Dream consolidation: while the user is away the page gathers what happened lately, asks the
// local model for the facts worth keeping and stores them as dream memories; deep cycles rebuild
// the entity graph, let old memories fade and merge near-duplicates; REM cycles look for entities
// that share neighbours. A nightly run leaves a morning briefing for the next start.
//
// Everything here works on the user's private activity, so the model requests stay on this
// machine: without a local model server a cycle fails and stores nothing.
import { generate_local, generate_within_limit, reachable_local_port, type GenerateOptions } from '../chat/local_model';
import { model_for_role, port_for_tier, type ModelRole } from '../chat/model_tiers';
import { is_desktop_app } from '../platform/bridge';
import { memory_read } from '../platform/commands';
import { read_json, read_text, remove_key, write_json, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { recent_actions, type ActionLogEntry } from '../tools/tool_policy';
import {
  apply_forgetting,
  bound_graph,
  bound_graph_in_turns,
  build_graph_in_turns,
  deduplicate,
  empty_graph,
  EntityReader,
  file_names,
  graph_from_stored,
  graph_to_stored,
  MAX_ENTITY_CHARS,
  rem_pairs,
  UniqueList,
  type DreamGraph,
  type DreamMemory,
} from './dream_graph';
import type { AlertCard } from './heartbeat';
import { next_turn } from './turns';

export { GENERATE_LIMIT_MS } from '../chat/local_model';
export { extract_entities, type DreamGraph, type DreamMemory, type GraphEdge, type GraphNode } from './dream_graph';

export type CycleType = 'light' | 'deep' | 'rem';

export interface ActivityItem {
  source: 'action_log' | 'heartbeat' | 'observation' | 'conversation' | 'sqlite_memory';
  timestamp: number; // epoch ms
  text: string;
  entities: string[];
}

export const IDLE_MS = 600000;
export const NIGHTLY_CHECK_MS = 1800000;
const LIGHT_SPAN_MS = 21600000;
const DEEP_SPAN_MS = 86400000;
const MAX_MEMORIES = 200;
const BATCH_SIZE = 5;
const BATCH_CHARS = 2500;
// One answer of hundreds of facts would otherwise push every older memory out.
const MAX_FACTS_PER_BATCH = 20;
// The graph is written whole, synchronously, on every deep cycle.
export const MAX_GRAPH_BYTES = 256 * 1024;
// Model text kept in a memory: entities and summaries come from the model, so they get a bound.
const MAX_SUMMARY_CHARS = 500;
const CYCLE_SEQUENCE: readonly CycleType[] = ['light', 'light', 'light', 'deep', 'deep', 'rem'];
const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';
const BULB = '\u{1F4A1}';
const MEMO = '\u{1F4DD}';
const MOON = '\u{1F319}';

const is_object = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const unique = (items: string[]) => [...new Set(items)];

function random_suffix(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(4));
  return [...bytes].map((b) => ID_CHARS[b % ID_CHARS.length]).join('');
}

function time_of(value: unknown): number {
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'string') return Date.parse(value);
  return finite(value) ? value : Number.NaN;
}

// ---------------------------------------------------------------- stored memories

const SENTIMENTS = ['positive', 'neutral', 'negative'] as const;
const CYCLES = ['light', 'deep', 'rem'] as const;

function read_memory_record(v: unknown): DreamMemory | null {
  if (!is_object(v) || typeof v.id !== 'string' || typeof v.summary !== 'string' || !finite(v.timestamp)) return null;
  const memory: DreamMemory = {
    id: v.id,
    timestamp: v.timestamp,
    source: typeof v.source === 'string' ? v.source : 'conversation',
    summary: v.summary.slice(0, MAX_SUMMARY_CHARS),
    entities: Array.isArray(v.entities) ? v.entities.filter((e): e is string => typeof e === 'string').slice(0, 10).map((e) => e.slice(0, MAX_ENTITY_CHARS)) : [],
    sentiment: SENTIMENTS.find((s) => s === v.sentiment) ?? 'neutral',
    importance: finite(v.importance) ? Math.min(10, Math.max(0, v.importance)) : 5,
    dreamCycle: CYCLES.find((c) => c === v.dreamCycle) ?? 'light',
  };
  if (finite(v.lastAccessed)) memory.lastAccessed = v.lastAccessed;
  if (finite(v.decayFactor)) memory.decayFactor = Math.min(1, Math.max(0, v.decayFactor));
  if (finite(v.decayedAt)) memory.decayedAt = v.decayedAt;
  return memory;
}

function stored_memories(): DreamMemory[] {
  try {
    const stored = read_json(STORAGE_KEYS.dream_memories);
    if (!Array.isArray(stored)) return [];
    const out: DreamMemory[] = [];
    for (const entry of stored) {
      if (out.length >= MAX_MEMORIES) break;
      const memory = read_memory_record(entry);
      if (memory) out.push(memory);
    }
    return out;
  } catch {
    return [];
  }
}

// Beyond the cap the least important memories go first, the oldest of equal importance first, so
// that one busy cycle cannot push out every older memory that matters more. The rest keep their
// order.
function within_cap(memories: DreamMemory[]): DreamMemory[] {
  if (memories.length <= MAX_MEMORIES) return memories;
  const dropped = new Set(
    memories
      .map((memory, at) => ({ memory, at }))
      .sort((x, y) => x.memory.importance - y.memory.importance || x.memory.timestamp - y.memory.timestamp || y.at - x.at)
      .slice(0, memories.length - MAX_MEMORIES)
      .map(({ at }) => at),
  );
  return memories.filter((_, at) => !dropped.has(at));
}

function write_memories(memories: DreamMemory[]): void {
  write_json(STORAGE_KEYS.dream_memories, within_cap(memories));
}

// The newest stored dream memories, newest first.
export function load_dream_memories(count = 50): DreamMemory[] {
  return stored_memories().slice(0, Math.max(0, count));
}

export function save_dream_memories(memories: DreamMemory[]): void {
  write_memories([...memories, ...stored_memories()]);
}

// Writes back the newest memories after the chat reinforced some of them.
export function replace_newest_dream_memories(memories: DreamMemory[]): void {
  const stored = stored_memories();
  write_memories([...memories, ...stored.slice(memories.length)]);
}

// ---------------------------------------------------------------- activity

export interface ActivitySources {
  actions: () => readonly ActionLogEntry[];
  heartbeat_results: () => unknown;
  observations: () => unknown;
  conversations: () => unknown;
  memory: () => Promise<unknown>;
  now: () => number;
}

const COMMAND_FILE_EXTENSIONS = ['ts', 'js', 'py', 'rs', 'md', 'json', 'yaml', 'toml'];

function action_items(entries: readonly ActionLogEntry[], since: number): ActivityItem[] {
  const items: ActivityItem[] = [];
  for (const entry of entries.slice(0, 200)) {
    if (!is_object(entry) || entry.success !== true || !finite(entry.timestamp) || entry.timestamp <= since || typeof entry.tool !== 'string') continue;
    const args = is_object(entry.args) ? (entry.args as Record<string, unknown>) : {};
    const shown = Object.entries(args)
      .filter(([, value]) => value !== undefined && value !== null && value !== '' && String(value).length < 100)
      .map(([name, value]) => `${name}=${String(value).slice(0, 50)}`)
      .join(', ');
    const time = new Date(entry.timestamp).toLocaleTimeString();
    const result = typeof entry.result === 'string' ? entry.result.slice(0, 200) : '';
    const entities = [entry.tool];
    for (const name of ['to', 'contact']) if (typeof args[name] === 'string' && args[name]) entities.push(args[name] as string);
    if (typeof args.command === 'string') entities.push(...file_names(args.command, COMMAND_FILE_EXTENSIONS));
    items.push({
      source: 'action_log',
      timestamp: entry.timestamp,
      text: `[${time}] Used tool "${entry.tool}"${shown ? ` (${shown})` : ''}: ${result}`,
      entities: unique(entities),
    });
  }
  return items;
}

async function heartbeat_items(stored: unknown, since: number, reader: EntityReader): Promise<ActivityItem[]> {
  if (!Array.isArray(stored)) return [];
  const items: ActivityItem[] = [];
  for (const r of stored.slice(0, 100)) {
    if (!is_object(r) || !finite(r.timestamp) || r.timestamp <= since || typeof r.result !== 'string' || r.result === '') continue;
    items.push({
      source: 'heartbeat',
      timestamp: r.timestamp,
      text: `[${String(r.taskId ?? '').replace(/_/g, ' ')}] ${r.result}`,
      entities: (await reader.entities(r.result)).items,
    });
  }
  return items;
}

function host_of(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

async function observation_items(stored: unknown, since: number, reader: EntityReader): Promise<ActivityItem[]> {
  if (!Array.isArray(stored)) return [];
  const items: ActivityItem[] = [];
  for (const o of stored.slice(0, 100)) {
    if (!is_object(o)) continue;
    const at = time_of(o.timestamp);
    if (!(at > since)) continue;
    const app = typeof o.app === 'string' ? o.app : '';
    const url = typeof o.url === 'string' ? o.url : '';
    const summary = typeof o.summary === 'string' ? o.summary : '';
    const host = url ? host_of(url) : '';
    const entities = new UniqueList();
    for (const given of [app, host]) if (given) entities.add(given);
    items.push({
      source: 'observation',
      timestamp: at,
      text: `[Observed: ${app}${url ? ` @ ${url}` : ''}] ${summary}`,
      entities: (await reader.entities(summary, entities)).items,
    });
  }
  return items;
}

// A conversation counts by its newest message's time, else by when it was created.
async function conversation_items(stored: unknown, since: number, reader: EntityReader): Promise<ActivityItem[]> {
  if (!Array.isArray(stored)) return [];
  const items: ActivityItem[] = [];
  for (const c of stored) {
    if (!is_object(c)) continue;
    const messages = (Array.isArray(c.messages) ? c.messages : []).filter(
      (m): m is Record<string, unknown> => is_object(m) && typeof m.role === 'string' && typeof m.content === 'string',
    );
    const times = messages.map((m) => time_of(m.timestamp)).filter((t) => Number.isFinite(t));
    const at = times.length ? Math.max(...times) : time_of(c.createdAt);
    if (!(at > since) || messages.length === 0) continue;
    const entities = new UniqueList();
    for (const m of messages) await reader.entities(m.content as string, entities);
    items.push({
      source: 'conversation',
      timestamp: at,
      text: messages.map((m) => `${m.role as string}: ${(m.content as string).slice(0, 300)}`).join('\n'),
      entities: entities.items,
    });
  }
  return items;
}

async function memory_items(stored: unknown, now: number, reader: EntityReader): Promise<ActivityItem[]> {
  if (!is_object(stored)) return [];
  const items: ActivityItem[] = [];
  for (const [category, entries] of Object.entries(stored)) {
    if (!Array.isArray(entries) || entries.length === 0) continue;
    const texts = entries.map((e) => (typeof e === 'string' ? e : JSON.stringify(e)));
    const entities = new UniqueList();
    for (const text of texts) await reader.entities(text, entities);
    items.push({
      source: 'sqlite_memory',
      timestamp: now,
      text: `[Known: ${category.replace(/_/g, ' ')}] ${texts.join('; ')}`,
      entities: entities.items,
    });
  }
  return items;
}

async function guarded<T>(read: () => T | Promise<T>, fallback: T): Promise<T> {
  try {
    return await read();
  } catch {
    return fallback;
  }
}

// What happened since the cut-off, oldest first. A source that fails gives nothing. Long texts
// are read for entities in slices, with `pause` giving the page a turn between them.
export async function collect_activity(since: number, sources: ActivitySources = PAGE_ACTIVITY, pause: () => Promise<void> = next_turn): Promise<ActivityItem[]> {
  const now = sources.now();
  const reader = new EntityReader(pause);
  const items = [
    ...(await guarded(() => action_items(sources.actions(), since), [])),
    ...(await guarded(() => heartbeat_items(sources.heartbeat_results(), since, reader), [])),
    ...(await guarded(() => observation_items(sources.observations(), since, reader), [])),
    ...(await guarded(() => conversation_items(sources.conversations(), since, reader), [])),
    ...(await guarded(async () => memory_items(await sources.memory(), now, reader), [])),
  ];
  return items.sort((a, b) => a.timestamp - b.timestamp);
}

// The conversations the frame loaded (in the desktop they come from the native store, which the
// local copy never sees); the frame hands its list over at start.
let frame_conversations: (() => unknown[]) | null = null;

export function set_conversation_source(source: (() => unknown[]) | null): void {
  frame_conversations = source;
}

const PAGE_ACTIVITY: ActivitySources = {
  actions: recent_actions,
  heartbeat_results: () => read_json(STORAGE_KEYS.heartbeat_results),
  observations: () => read_json(STORAGE_KEYS.observations),
  conversations: () => (is_desktop_app() && frame_conversations ? frame_conversations() : read_json(STORAGE_KEYS.conversations)),
  memory: () => (is_desktop_app() ? memory_read() : Promise.resolve({})),
  now: () => Date.now(),
};

// ---------------------------------------------------------------- fact extraction

export const EXTRACTION_PROMPT_HEAD = [
  'Extract key facts and memories from this data. Return a JSON array with objects containing:',
  '- "summary": one-sentence summary of the key fact',
  '- "entities": array of people/projects/tools mentioned',
  '- "sentiment": "positive", "neutral", or "negative"',
  '- "importance": 1-10 (10 = critical, 1 = trivial)',
  '',
  'Only include facts worth remembering long-term. Skip noise.',
  'Return ONLY valid JSON array, no other text.',
  '',
  'Data:',
].join('\n');

export function rem_prompt(a: string, b: string, shared: string[]): string {
  return (
    `You notice that "${a}" and "${b}" both connect to ${shared.join(', ')}.\n` +
    'Is there a meaningful insight or connection between these?\n' +
    'If yes, write ONE sentence capturing the insight. If no useful connection, respond with just "SKIP".'
  );
}

function bracketed(answer: string): { found: false } | { found: true; value: unknown; ok: boolean } {
  const start = answer.indexOf('[');
  const end = answer.lastIndexOf(']');
  if (start < 0 || end < start) return { found: false };
  try {
    return { found: true, ok: true, value: JSON.parse(answer.slice(start, end + 1)) };
  } catch {
    return { found: true, ok: false, value: null };
  }
}

// A memory keeps at most 10 entities, its own first: the batch's first 10 (each cut to its
// bound) are all it can take from a batch, however long the batch's texts were.
function first_entities(batch: ActivityItem[]): string[] {
  const first = new Set<string>();
  for (const item of batch) {
    for (const entity of item.entities) {
      if (first.size === 10) return [...first];
      first.add(entity.slice(0, MAX_ENTITY_CHARS));
    }
  }
  return [...first];
}

export function memories_from_answer(answer: string, batch: ActivityItem[], cycle: CycleType, now: number): DreamMemory[] {
  const batch_entities = first_entities(batch);
  const source = batch[0]?.source ?? 'conversation';
  const parsed = bracketed(answer);
  if (!parsed.found) return [];
  if (!parsed.ok || !Array.isArray(parsed.value)) {
    if (answer.length <= 10) return [];
    return [
      {
        id: `dream_${cycle}_${now}_raw`,
        timestamp: now,
        source,
        summary: answer.slice(0, 200),
        entities: batch_entities.slice(0, 5),
        sentiment: 'neutral',
        importance: 3,
        lastAccessed: now,
        decayFactor: 1,
        dreamCycle: cycle,
      },
    ];
  }
  const memories: DreamMemory[] = [];
  for (const fact of parsed.value) {
    if (memories.length >= MAX_FACTS_PER_BATCH) break;
    // Only objects are facts; a bare string or number says nothing we could keep.
    if (!is_object(fact)) continue;
    const own = Array.isArray(fact.entities) ? fact.entities.filter((e): e is string => typeof e === 'string').map((e) => e.slice(0, MAX_ENTITY_CHARS)) : [];
    const importance = finite(fact.importance) && fact.importance !== 0 ? fact.importance : 5;
    memories.push({
      id: `dream_${cycle}_${now}_${random_suffix()}`,
      timestamp: now,
      source,
      summary: typeof fact.summary === 'string' ? fact.summary.slice(0, MAX_SUMMARY_CHARS) : '',
      entities: unique([...own, ...batch_entities]).slice(0, 10),
      sentiment: SENTIMENTS.find((s) => s === fact.sentiment) ?? 'neutral',
      importance: Math.min(10, Math.max(1, importance)),
      lastAccessed: now,
      decayFactor: 1,
      dreamCycle: cycle,
    });
  }
  return memories;
}

export function batches(items: ActivityItem[]): ActivityItem[][] {
  const out: ActivityItem[][] = [];
  for (let i = 0; i < items.length; i += BATCH_SIZE) out.push(items.slice(i, i + BATCH_SIZE));
  return out;
}

export function batch_prompt(batch: ActivityItem[]): string {
  const data = batch.map((i) => `[${i.source}] ${i.text}`).join('\n\n').slice(0, BATCH_CHARS);
  return `${EXTRACTION_PROMPT_HEAD}\n${data}`;
}

// ---------------------------------------------------------------- the dreamer

export interface DreamDeps {
  generate: (prompt: string, options: GenerateOptions) => Promise<string>;
  port: (wanted: number) => Promise<number>;
  activity: ActivitySources;
  // Gives the page a turn between the slices of a cycle's long work.
  pause: () => Promise<void>;
}

const PAGE_DEPS: DreamDeps = {
  generate: (prompt, options) => generate_local(prompt, options),
  port: (wanted) => reachable_local_port(wanted),
  activity: PAGE_ACTIVITY,
  pause: next_turn,
};

export class Dreamer {
  graph: DreamGraph = empty_graph();
  running = false;
  counter = 0;
  last_activity = 0;
  private idle_timer: ReturnType<typeof setTimeout> | undefined;
  private nightly_timer: ReturnType<typeof setInterval> | undefined;

  constructor(readonly deps: DreamDeps = PAGE_DEPS) {}

  // One local model answer; nothing goes to the cloud, and an answer that never comes fails.
  private async ask(prompt: string, role: ModelRole, temperature: number): Promise<string> {
    const tier = model_for_role(role);
    const port = await this.deps.port(port_for_tier(tier.tier));
    return generate_within_limit(this.deps.generate, prompt, { model: tier.ollamaName || undefined, temperature, port, allowCloudFallback: false });
  }

  private async extract(items: ActivityItem[], role: ModelRole, cycle: CycleType): Promise<DreamMemory[]> {
    const memories: DreamMemory[] = [];
    for (const batch of batches(items)) {
      const answer = await this.ask(batch_prompt(batch), role, 0.3);
      memories.push(...memories_from_answer(answer, batch, cycle, Date.now()));
    }
    return memories;
  }

  async run_cycle(type: CycleType): Promise<DreamMemory[]> {
    this.running = true;
    try {
      if (type === 'light') return await this.light();
      if (type === 'deep') return await this.deep();
      return await this.rem();
    } finally {
      this.running = false;
    }
  }

  private async light(): Promise<DreamMemory[]> {
    const items = await collect_activity(Date.now() - LIGHT_SPAN_MS, this.deps.activity, this.deps.pause);
    return items.length ? this.extract(items, 'background', 'light') : [];
  }

  private async deep(): Promise<DreamMemory[]> {
    const items = await collect_activity(Date.now() - DEEP_SPAN_MS, this.deps.activity, this.deps.pause);
    if (items.length === 0) return [];
    const fresh = await this.extract(items, 'orchestrator', 'deep');
    const { pause } = this.deps;
    const built = await build_graph_in_turns([...load_dream_memories(MAX_MEMORIES), ...fresh], pause);
    await pause();
    this.graph = await bound_graph_in_turns(built, MAX_GRAPH_BYTES, pause);
    await pause();
    write_json(STORAGE_KEYS.dream_graph, graph_to_stored(this.graph));
    await pause();

    const { kept, pruned } = apply_forgetting(stored_memories(), Date.now());
    if (pruned > 0) {
      write_memories(kept);
      console.log(`[Kivo Dream] Forgetting curve: pruned ${pruned} decayed memories`);
    }
    await pause();
    const stored = stored_memories();
    const unique_memories = deduplicate(stored);
    if (unique_memories.length < stored.length) {
      write_memories(unique_memories);
      console.log(`[Kivo Dream] Dedup: merged ${stored.length - unique_memories.length} duplicate memories`);
    }
    return fresh;
  }

  private async rem(): Promise<DreamMemory[]> {
    const pairs = rem_pairs(this.graph);
    const memories: DreamMemory[] = [];
    for (const pair of pairs.slice(0, 3)) {
      let answer: string;
      try {
        answer = (await this.ask(rem_prompt(pair.a, pair.b, pair.shared), 'background', 0.7)).trim();
      } catch {
        continue;
      }
      if (!answer || answer.includes('SKIP') || answer.length <= 10) continue;
      const now = Date.now();
      memories.push({
        id: `dream_rem_${now}_${random_suffix()}`,
        timestamp: now,
        source: 'conversation',
        summary: `${BULB} ${answer.slice(0, 200)}`,
        entities: unique([pair.a, pair.b, ...pair.shared]).slice(0, 10),
        sentiment: 'neutral',
        importance: 6,
        lastAccessed: now,
        decayFactor: 1,
        dreamCycle: 'rem',
      });
    }
    return memories;
  }

  // ------------------------------------------------------------ idle trigger

  restart_timer(): void {
    this.last_activity = Date.now();
    clearTimeout(this.idle_timer);
    this.idle_timer = setTimeout(() => void this.on_idle(), IDLE_MS);
  }

  // One cycle per idle period; the next chat message arms the timer again.
  private async on_idle(): Promise<void> {
    this.idle_timer = undefined;
    if (Date.now() - this.last_activity < IDLE_MS || this.running) return;
    const type = CYCLE_SEQUENCE[this.counter % CYCLE_SEQUENCE.length]!;
    this.counter += 1;
    console.log(`[Kivo Dream] Starting ${type.toUpperCase()} cycle (${this.counter}/${CYCLE_SEQUENCE.length})...`);
    try {
      const memories = await this.run_cycle(type);
      if (memories.length) {
        save_dream_memories(memories);
        console.log(`[Kivo Dream] ${type} cycle: ${memories.length} new memories`);
      }
    } catch (error) {
      console.warn(`[Kivo Dream] ${type} cycle failed:`, error);
    }
  }

  // ------------------------------------------------------------ nightly run

  async check_nightly(): Promise<void> {
    const hour = new Date().getHours();
    const today = new Date().toDateString();
    // Stored as the plain date text; older pages stored it JSON-quoted.
    const done = read_text(STORAGE_KEYS.last_night_dream) === today || read_json(STORAGE_KEYS.last_night_dream) === today;
    if (!(hour >= 23 || hour < 4) || done || this.running) return;
    console.log('[Kivo Dream] Running nightly deep dream cycle...');
    write_text(STORAGE_KEYS.last_night_dream, today);
    try {
      const deep = await this.run_cycle('deep');
      const rem = await this.run_cycle('rem');
      const all = [...deep, ...rem];
      if (all.length === 0) return;
      save_dream_memories(all);
      const insights = all
        .filter((m) => m.importance >= 5)
        .sort((a, b) => b.importance - a.importance)
        .slice(0, 5)
        .map((m) => `${m.dreamCycle === 'rem' ? BULB : MEMO} ${m.summary}`);
      if (insights.length) {
        const briefing: MorningBriefing = { date: today, insights, totalMemories: all.length, remInsights: rem.length };
        write_json(STORAGE_KEYS.morning_dream_briefing, briefing);
      }
      console.log(`[Kivo Dream] Nightly dream complete: ${all.length} memories (${deep.length} deep, ${rem.length} REM)`);
    } catch (error) {
      console.warn('[Kivo Dream] Nightly dream failed:', error);
    }
  }

  start(): () => void {
    this.graph = read_stored_graph();
    this.restart_timer();
    clearInterval(this.nightly_timer);
    this.nightly_timer = setInterval(() => void this.check_nightly(), NIGHTLY_CHECK_MS);
    console.log('[Kivo Dream] Initialized — Light/Deep/REM cycles, 10min idle trigger, nightly deep dreams');
    return () => this.stop();
  }

  stop(): void {
    clearTimeout(this.idle_timer);
    clearInterval(this.nightly_timer);
    this.idle_timer = undefined;
    this.nightly_timer = undefined;
  }
}

// The stored graph, cut to the bound and stored again when it is larger: one written before the
// bound existed would otherwise be read whole at every start until the next deep cycle.
function read_stored_graph(): DreamGraph {
  try {
    const graph = graph_from_stored(read_json(STORAGE_KEYS.dream_graph));
    const bounded = bound_graph(graph, MAX_GRAPH_BYTES);
    if (bounded !== graph) write_json(STORAGE_KEYS.dream_graph, graph_to_stored(bounded));
    return bounded;
  } catch {
    return empty_graph();
  }
}

// ---------------------------------------------------------------- morning briefing

export interface MorningBriefing {
  date: string; // the local date text of the night
  insights: string[];
  totalMemories: number;
  remInsights: number;
}

// Shown between 4 and 14 hours after the midnight that began the briefing's date; removed later,
// and so is anything stored in its place that is not a briefing with a date that reads, or one
// dated after tomorrow, which would never be shown.
export function check_morning_briefing(now: number = Date.now()): AlertCard | null {
  if (read_text(STORAGE_KEYS.morning_dream_briefing) === null) return null;
  const stored = read_json(STORAGE_KEYS.morning_dream_briefing);
  const date = is_object(stored) && typeof stored.date === 'string' ? new Date(stored.date).getTime() : Number.NaN;
  const age_hours = (now - date) / 3600000;
  const today = new Date(now);
  const after_tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 2).getTime();
  if (!is_object(stored) || !Number.isFinite(age_hours) || age_hours > 14 || date >= after_tomorrow) {
    remove_key(STORAGE_KEYS.morning_dream_briefing);
    return null;
  }
  if (!(age_hours >= 4)) return null;
  const insights = (Array.isArray(stored.insights) ? stored.insights : []).filter((i): i is string => typeof i === 'string').slice(0, 5);
  const total = finite(stored.totalMemories) ? stored.totalMemories : insights.length;
  return {
    id: `dream_briefing_${now}`,
    title: `Kivo dreamed last night (${total} memories)`,
    body: insights.join('\n'),
    emoji: MOON,
    prompt: `Here's what I processed while you were away:\n\n${insights.join('\n')}\n\nWant me to elaborate on any of these insights?`,
    priority: 'medium',
  };
}

// ---------------------------------------------------------------- the page's dreamer

const page_dreamer = new Dreamer();

export function start_dreams(): () => void {
  return page_dreamer.start();
}

// Notes the activity and re-arms the idle timer; called for every chat message.
export function restart_dream_timer(): void {
  page_dreamer.restart_timer();
}

export function run_dream_cycle(type: CycleType): Promise<DreamMemory[]> {
  return page_dreamer.run_cycle(type);
}

export function dream_graph(): DreamGraph {
  return page_dreamer.graph;
}
