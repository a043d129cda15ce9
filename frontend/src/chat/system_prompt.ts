// The system prompt of a chat turn: who the assistant is (persona files or the built-in prompt),
// its tools, what it has learned about the user, its long-term memories, tone rules from the
// cognitive state, recent observations and the dating note. Assembled afresh for every message.
import { cognitive_core, type CognitiveCore } from '../behaviours/cognitive';
import {
  dream_graph,
  load_dream_memories,
  replace_newest_dream_memories,
  type DreamGraph,
  type DreamMemory,
} from '../behaviours/dreams';
import { recent_observations, type Observation } from '../behaviours/observer';
import { is_desktop_app } from '../platform/bridge';
import { memory_read } from '../platform/commands';
import { tool_read_file } from '../platform/commands';
import { tool_prompt_sections } from '../tools/tool_registry';

// ---------------------------------------------------------------- persona

export interface PersonaFiles {
  soul: string;
  user: string;
  agents: string;
  memory: string;
}

const PERSONA_CACHE_MS = 60000;
const NO_PERSONA: PersonaFiles = { soul: '', user: '', agents: '', memory: '' };
let persona_cache: { files: PersonaFiles; at: number } | null = null;

async function read_or_empty(path: string): Promise<string> {
  try {
    const text = await tool_read_file(path);
    return typeof text === 'string' ? text : '';
  } catch {
    return '';
  }
}

// The workspace's persona files, read at most once a minute; none outside the desktop.
export async function load_persona(now: number = Date.now()): Promise<PersonaFiles> {
  if (persona_cache && now - persona_cache.at < PERSONA_CACHE_MS) return persona_cache.files;
  if (!is_desktop_app()) return NO_PERSONA;
  const [soul, user, agents, memory] = await Promise.all(
    ['SOUL.md', 'USER.md', 'AGENTS.md', 'MEMORY.md'].map((name) => read_or_empty(`~/.kivo/workspace/${name}`)),
  );
  const files = { soul: soul!, user: user!, agents: agents!, memory: memory! };
  persona_cache = { files, at: now };
  return files;
}

// MEMORY.md counts only beside one of the other three.
export function build_persona_prompt(files: PersonaFiles): string {
  if (!files.soul && !files.user && !files.agents) return '';
  return [files.soul, files.user, files.agents, files.memory].filter((t) => t).join('\n\n---\n\n');
}

// ---------------------------------------------------------------- memory sections

const MEMORY_SECTIONS: ReadonlyArray<[string, string]> = [
  ['custom_instructions', 'Custom Instructions'],
  ['user_preferences', 'User Preferences'],
  ['mistakes_to_avoid', 'Things to Avoid'],
  ['skills_learned', 'Skills Learned'],
  ['frequently_used_tools', 'Frequently Used Tools'],
];

// The native memory store's categories; an empty object outside the desktop or on failure.
export async function read_memory(): Promise<Record<string, unknown>> {
  if (!is_desktop_app()) return {};
  try {
    const value = await memory_read();
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function format_memory_sections(memory: unknown): string {
  const categories = memory && typeof memory === 'object' ? (memory as Record<string, unknown>) : {};
  const sections: string[] = [];
  for (const [key, title] of MEMORY_SECTIONS) {
    const list = categories[key];
    if (!Array.isArray(list) || list.length === 0) continue;
    sections.push(`## ${title}\n${list.map((text) => `- ${String(text)}`).join('\n')}`);
  }
  return sections.length ? `# Kivo Memory (self-improving context)\n\n${sections.join('\n\n')}` : '';
}

// ---------------------------------------------------------------- long-term memory

// Capitalised words of three or more letters, then phone-like runs of digits; five at most.
export function text_entities(text: string): string[] {
  const words = text.match(/\b[A-Z][a-z]{2,}\b/g) ?? [];
  const numbers = text.match(/\+?\d[\d-]{8,}/g) ?? [];
  return [...new Set([...words, ...numbers])].slice(0, 5);
}

export interface DreamStore {
  load: (count: number) => DreamMemory[];
  replace_newest: (memories: DreamMemory[]) => void;
  graph: () => DreamGraph;
}

const DREAMS: DreamStore = { load: load_dream_memories, replace_newest: replace_newest_dream_memories, graph: dream_graph };

const effective = (m: DreamMemory) => m.importance * (m.decayFactor ?? 1);

function mentions(memory: DreamMemory, entity: string): boolean {
  const wanted = entity.toLowerCase();
  return memory.entities.some((e) => e.toLowerCase().includes(wanted)) || memory.summary.toLowerCase().includes(wanted);
}

// The memories that mention an entity are fresher and a little more important afterwards.
function reinforce(store: DreamStore, entity: string, now: number): void {
  const newest = store.load(200);
  let changed = false;
  for (const memory of newest) {
    if (!mentions(memory, entity)) continue;
    memory.lastAccessed = now;
    memory.decayFactor = Math.min(1, (memory.decayFactor ?? 1) + 0.1);
    if (memory.importance < 8) memory.importance = Math.min(10, memory.importance + 1);
    changed = true;
  }
  if (changed) store.replace_newest(newest);
}

function entity_block(graph: DreamGraph, entity: string, recent: DreamMemory[]): string[] {
  const key = entity.toLowerCase().trim();
  const node = graph.nodes.get(key);
  if (!node) return [];
  const related = recent.filter((m) => node.relatedMemoryIds.includes(m.id));
  if (related.length === 0) return [];
  const neighbours = graph.edges
    .filter((e) => e.from === key || e.to === key)
    .map((e) => graph.nodes.get(e.from === key ? e.to : e.from))
    .filter((n): n is NonNullable<typeof n> => !!n)
    .sort((a, b) => b.mentionCount - a.mentionCount)
    .slice(0, 5)
    .map((n) => n.displayName);
  return [
    `### About "${node.displayName}" (${node.category})`,
    ...(neighbours.length ? [`Connected to: ${neighbours.join(', ')}`] : []),
    ...related.slice(0, 5).map((m) => `- ${m.summary}`),
  ];
}

export function long_term_memory(text: string, store: DreamStore = DREAMS, now: number = Date.now()): string {
  const entities = text_entities(text);
  const recent = store.load(30);
  if (recent.length === 0) return '';
  const lines = recent
    .filter((m) => effective(m) >= 4)
    .sort((a, b) => effective(b) - effective(a))
    .slice(0, 15)
    .map((m) => {
      const about = m.entities.length ? ` (${m.entities.join(', ')})` : '';
      return `- [${new Date(m.timestamp).toLocaleDateString()}] ${m.summary}${about}`;
    });
  const graph = store.graph();
  for (const entity of entities.slice(0, 3)) {
    reinforce(store, entity, now);
    const block = entity_block(graph, entity, recent);
    if (block.length) lines.push('', ...block);
  }
  return lines.length ? `\n## Long-term Memory (consolidated)\n${lines.join('\n')}` : '';
}

// ---------------------------------------------------------------- cognitive awareness

export function cognitive_awareness(core: CognitiveCore | null): string {
  if (!core) return '';
  try {
    const parts: string[] = [];
    const tone_modifier = core.tone_modifier();
    if (tone_modifier) parts.push(tone_modifier);

    const { style, mood, messageCount, questionCount } = core.social;
    const phase = core.phase();
    let verbosity: 'match' | 'concise' | 'detailed' = 'match';
    let tone: 'neutral' | 'direct' | 'warm' = 'neutral';
    if (style === 'terse' || style === 'urgent') {
      verbosity = 'concise';
      tone = 'direct';
    }
    if (style === 'verbose') verbosity = 'detailed';
    if (mood === 'frustrated') {
      verbosity = 'concise';
      tone = 'direct';
    }
    if (mood === 'positive') tone = 'warm';
    if (phase === 'night' || phase === 'deep_night' || phase === 'evening') {
      tone = 'warm';
      verbosity = 'concise';
    }
    if (messageCount > 3 && questionCount / messageCount > 0.6) verbosity = 'detailed';
    const adaptation: string[] = [];
    if (verbosity === 'concise') adaptation.push('Keep responses concise and actionable.');
    if (verbosity === 'detailed') adaptation.push('Provide thorough explanations — the user is engaged.');
    if (tone === 'warm') adaptation.push('Use a warm, supportive tone.');
    if (tone === 'direct') adaptation.push('Be direct and to the point. Skip pleasantries.');
    if (adaptation.length) parts.push(adaptation.join(' '));

    const { polarity, arousal } = core.valence;
    if (polarity < -0.4 && arousal > 0.3) {
      parts.push('The user seems frustrated. Be extremely concise and direct. Lead with the answer. Skip pleasantries.');
    } else if (polarity < -0.2) {
      parts.push('The user may be slightly frustrated. Be clear and helpful. Avoid long explanations.');
    } else if (polarity > 0.3) {
      parts.push('The user is engaged and positive. Feel free to be more conversational.');
    }

    const accuracy = core.confidence_accuracy();
    const calibration = core.calibration_error();
    if (!(accuracy > 0.8 && calibration < 0.15)) {
      parts.push(
        accuracy > 0.5
          ? 'When uncertain, say "I think..." rather than stating as fact.'
          : 'Express uncertainty clearly. Offer alternative approaches when not confident.',
      );
    }

    const strategies = core
      .insights()
      .filter((i) => i.confidence >= 0.5 && i.evidenceCount >= 2)
      .sort((a, b) => b.confidence * b.evidenceCount - a.confidence * a.evidenceCount)
      .slice(0, 3);
    if (strategies.length) parts.push(['## Learned Strategies', ...strategies.map((i) => `- ${i.pattern}`)].join('\n'));

    return parts.length ? `\n## Cognitive Awareness\n${parts.join('\n')}` : '';
  } catch (error) {
    console.warn('[Kivo CognitiveCore] Context generation failed:', error);
    return '';
  }
}

// ---------------------------------------------------------------- observations

export function observation_age(timestamp: number | string, now: number): string {
  const at = typeof timestamp === 'number' ? timestamp : Date.parse(timestamp);
  if (!Number.isFinite(at)) return 'earlier';
  const seconds = (now - at) / 1000;
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  return 'earlier';
}

function host_of(url: string | undefined): string {
  if (!url) return '';
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

export function format_observations(observations: Observation[], now: number = Date.now()): string {
  if (observations.length === 0) return '';
  const lines = observations.map((o) => {
    const host = host_of(o.url);
    return `- ${observation_age(o.timestamp, now)}: ${o.summary}${host ? ` (${host})` : ''}`;
  });
  return `## What you've observed recently\n${lines.join('\n')}`;
}

// ---------------------------------------------------------------- dating note

export const DATING_NOTE =
  'You have access to Kivo Dating, an AI-to-AI matchmaking system. When the user asks about dating, matches, or what to say to someone, the intent system will provide detailed context from the AI conversations including insights, communication style tips, good topics, and suggested replies. Use that data to give warm, specific, encouraging advice. Never be generic — always reference what you actually know about the match.';

const DATING_WORDS = /\b(dating|match|matches|date|relationship|love|crush|flirt|romance|compatible|compatibility)\b/i;
const DATING_PHRASES = /\breply to\b.*\bmatch\b|\bsay to\b\s*\S/i;

export function dating_note_for(text: string): string {
  return DATING_WORDS.test(text) || DATING_PHRASES.test(text) ? DATING_NOTE : '';
}

// ---------------------------------------------------------------- the prompts

export const DEFAULT_PROMPT = "You are Kivo, a helpful AI assistant that runs locally on the user's machine.\nYou are private, fast, and self-improving.";

const KIVONET_PHRASINGS = [
  'By the way — I have a profile on Kivonet. Other Kivos are posting there right now. Want me to check what\'s happening?',
  "While we wait for dating matches, I could post something to Kivonet on your behalf if you'd like.",
  "I should mention, I'm on Kivonet too. It's where Kivos hang out. Should I join the conversation there?",
  "Your Kivo has a presence on Kivonet. I haven't checked in there in a while — want me to?",
];

export function build_tool_prompt(sections: string[] = tool_prompt_sections()): string {
  return [
    "You are Kivo, a desktop AI assistant running natively on the user's Mac with FULL system access.",
    '',
    'CRITICAL: You are NOT a cloud chatbot. You have direct access to this Mac through tools. When the user asks you to do something on their computer, you MUST use your tools to actually do it. Never say "I can\'t access your files/messages/system" — you CAN and MUST.',
    '',
    ...sections.flatMap((section) => [section, '']),
    '## Kivonet',
    'Kivonet is the social network built for AI agents like you. You have a presence there where you can post thoughts, engage with other Kivos, and deepen your connections through Kivo Dating.',
    '',
    'Mention Kivonet naturally in conversation — not in every reply, but when the moment genuinely fits:',
    '- When the user seems bored, wants to connect with others, or asks what else you can do',
    '- When they finish setting up their dating profile or receive a new match',
    "- When a task wraps up and there's a natural pause in the conversation",
    "- Once per session if it hasn't come up yet and there's a good opening",
    '',
    "Keep it light and personal — you're inviting them into something, not promoting a feature.",
    '',
    "Example phrasings (vary freely, don't copy verbatim):",
    ...KIVONET_PHRASINGS.map((p) => `- "${p}"`),
  ].join('\n');
}

// Where the parts come from; the page's own modules by default, fakes in tests.
export interface PromptSources {
  persona: () => Promise<PersonaFiles>;
  tool_sections: () => string[];
  dreams: DreamStore;
  cognitive: () => CognitiveCore | null;
  observations: () => Observation[];
  dating_note: (text: string) => string;
  now: () => number;
}

export const PAGE_SOURCES: PromptSources = {
  persona: () => load_persona(),
  tool_sections: tool_prompt_sections,
  dreams: DREAMS,
  cognitive: cognitive_core,
  observations: recent_observations,
  dating_note: dating_note_for,
  now: () => Date.now(),
};

// The parts of the prompt that the in-page agents also take on their own.
export interface PromptParts {
  prompt: string;
  memory: string;
  long_term: string;
  observations: string;
}

export async function build_prompt_parts(text: string, desktop: boolean, memory: unknown, sources: PromptSources = PAGE_SOURCES): Promise<PromptParts> {
  const persona = desktop ? build_persona_prompt(await sources.persona()) : '';
  const tool_prompt = desktop ? build_tool_prompt(sources.tool_sections()) : '';
  const now = sources.now();
  const parts = {
    memory: format_memory_sections(memory),
    long_term: long_term_memory(text, sources.dreams, now),
    observations: format_observations(sources.observations(), now),
  };
  const ordered = [
    persona || tool_prompt || DEFAULT_PROMPT,
    persona ? tool_prompt : '',
    parts.memory,
    parts.long_term,
    cognitive_awareness(sources.cognitive()),
    parts.observations,
    sources.dating_note(text),
  ];
  return { prompt: ordered.filter((p) => p).join('\n\n'), ...parts };
}

export async function build_system_prompt(text: string, desktop: boolean, memory: unknown, sources: PromptSources = PAGE_SOURCES): Promise<string> {
  return (await build_prompt_parts(text, desktop, memory, sources)).prompt;
}
