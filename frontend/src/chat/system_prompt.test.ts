import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CognitiveCore } from '../behaviours/cognitive';
import type { DreamGraph, DreamMemory } from '../behaviours/dreams';
import {
  build_persona_prompt,
  build_system_prompt,
  build_tool_prompt,
  cognitive_awareness,
  DATING_NOTE,
  dating_note_for,
  DEFAULT_PROMPT,
  format_memory_sections,
  format_observations,
  long_term_memory,
  PAGE_SOURCES,
  text_entities,
  type DreamStore,
  type PersonaFiles,
  type PromptSources,
} from './system_prompt';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const NO_PERSONA: PersonaFiles = { soul: '', user: '', agents: '', memory: '' };

function sources(over: Partial<PromptSources> = {}): PromptSources {
  return {
    persona: async () => NO_PERSONA,
    tool_sections: () => [],
    dreams: { load: () => [], replace_newest: () => {}, graph: () => ({ nodes: new Map(), edges: [] }) },
    cognitive: () => null,
    observations: () => [],
    dating_note: () => '',
    now: () => NOW,
    ...over,
  };
}

function install_files(files: Record<string, string>) {
  const reads: string[] = [];
  install_ipc({
    tool_read_file: (args, cmd) => {
      const path = args.path as string;
      reads.push(`${cmd} ${path}`);
      if (path in files) return files[path];
      throw `Cannot read ${path}: No such file or directory`;
    },
  });
  return reads;
}

afterEach(() => {
  remove_ipc();
  vi.restoreAllMocks();
});

describe('persona', () => {
  it.each([
    { name: 'only MEMORY.md', files: { memory: 'notes' }, prompt: '' },
    { name: 'SOUL.md and MEMORY.md', files: { soul: 'I am calm.', memory: 'notes' }, prompt: 'I am calm.\n\n---\n\nnotes' },
    { name: 'all four', files: { soul: 'S', user: 'U', agents: 'A', memory: 'M' }, prompt: 'S\n\n---\n\nU\n\n---\n\nA\n\n---\n\nM' },
  ])('$name', ({ files, prompt }) => {
    expect(build_persona_prompt({ ...NO_PERSONA, ...files })).toBe(prompt);
  });

  // A fresh module each, as a page load starts with nothing read.
  const fresh_load_persona = async () => {
    vi.resetModules();
    return (await import('./system_prompt')).load_persona;
  };

  it('reads the four files by their workspace paths at most once a minute', async () => {
    const load_persona = await fresh_load_persona();
    const reads = install_files({ '~/.kivo/workspace/SOUL.md': 'soul', '~/.kivo/workspace/USER.md': 'user' });
    expect(await load_persona(1000)).toEqual({ soul: 'soul', user: 'user', agents: '', memory: '' });
    expect(reads).toEqual(['SOUL.md', 'USER.md', 'AGENTS.md', 'MEMORY.md'].map((f) => `tool_read_file ~/.kivo/workspace/${f}`));
    await load_persona(1000 + 59999);
    expect(reads).toHaveLength(4);
    await load_persona(1000 + 60000);
    expect(reads).toHaveLength(8);
  });

  it('is empty outside the desktop', async () => {
    const load_persona = await fresh_load_persona();
    expect(await load_persona()).toEqual(NO_PERSONA);
  });
});

describe('memory sections', () => {
  it('puts the non-empty categories in their order under one heading', () => {
    expect(format_memory_sections({ skills_learned: ['git bisect'] })).toBe('# Kivo Memory (self-improving context)\n\n## Skills Learned\n- git bisect');
    expect(
      format_memory_sections({ frequently_used_tools: ['shell'], custom_instructions: ['Answer in French', 'Be brief'], user_preferences: [], unknown: ['x'] }),
    ).toBe('# Kivo Memory (self-improving context)\n\n## Custom Instructions\n- Answer in French\n- Be brief\n\n## Frequently Used Tools\n- shell');
    expect(format_memory_sections({})).toBe('');
    expect(format_memory_sections(null)).toBe('');
  });
});

describe('long-term memory', () => {
  const memory = (id: string, summary: string, importance: number, entities: string[] = [], decayFactor?: number): DreamMemory => ({
    id,
    timestamp: Date.parse('2026-03-01T10:00:00Z'),
    source: 'conversation',
    summary,
    entities,
    sentiment: 'neutral',
    importance,
    dreamCycle: 'light',
    ...(decayFactor === undefined ? {} : { decayFactor }),
  });

  function store(memories: DreamMemory[], graph: DreamGraph = { nodes: new Map(), edges: [] }) {
    const written: DreamMemory[][] = [];
    const s: DreamStore = { load: (n) => memories.slice(0, n), replace_newest: (m) => written.push(m.map((x) => ({ ...x }))), graph: () => graph };
    return { s, written };
  }

  it('takes the first five entities: capitalised words, then phone numbers', () => {
    expect(text_entities('Ask Maria and Tom about Lisbon, Porto, Faro and Braga')).toEqual(['Ask', 'Maria', 'Tom', 'Lisbon', 'Porto']);
    expect(text_entities('call +351912345678 or 555-123-4567, then Bob; IBM and ok')).toEqual(['Bob', '+351912345678', '555-123-4567']);
  });

  it('lists important memories, highest first, and leaves out faded ones', () => {
    const { s } = store([memory('a', 'Likes jazz', 5, ['jazz']), memory('b', 'Moving to Porto', 9), memory('c', 'Faded', 8, [], 0.4)]);
    const date = new Date(Date.parse('2026-03-01T10:00:00Z')).toLocaleDateString();
    expect(long_term_memory('hello', s, NOW)).toBe(`\n## Long-term Memory (consolidated)\n- [${date}] Moving to Porto\n- [${date}] Likes jazz (jazz)`);
  });

  it('is empty when every memory is below 4 and no graph node matches', () => {
    expect(long_term_memory('Tell me about Maria', store([memory('a', 'x', 3), memory('b', 'y', 8, [], 0.25)]).s, NOW)).toBe('');
  });

  it('reinforces memories of the first three entities and adds what the graph knows of them', () => {
    const memories = [
      memory('m1', 'Maria runs the Lisbon office', 7, ['Maria'], 0.5),
      memory('m2', 'Call with maria about budget', 9, [], 0.9),
      memory('m3', 'Unrelated', 2),
      memory('m4', 'Tom likes hiking', 1, ['Tom']),
    ];
    const graph: DreamGraph = {
      nodes: new Map([
        ['maria', { name: 'maria', firstSeen: 0, lastSeen: 0, displayName: 'Maria', category: 'person', mentionCount: 5, relatedMemoryIds: ['m1', 'm2'] }],
        ['lisbon', { name: 'lisbon', firstSeen: 0, lastSeen: 0, displayName: 'Lisbon', category: 'unknown', mentionCount: 2, relatedMemoryIds: [] }],
        ['budget', { name: 'budget', firstSeen: 0, lastSeen: 0, displayName: 'Budget', category: 'project', mentionCount: 9, relatedMemoryIds: [] }],
        ['tom', { name: 'tom', firstSeen: 0, lastSeen: 0, displayName: 'Tom', category: 'person', mentionCount: 1, relatedMemoryIds: ['nowhere'] }],
      ]),
      edges: [
        { from: 'lisbon', to: 'maria', weight: 1, lastCooccurrence: 0 },
        { from: 'budget', to: 'maria', weight: 1, lastCooccurrence: 0 },
      ],
    };
    const { s, written } = store(memories, graph);
    const text = long_term_memory('Does Maria know Tom and Sam and Eve?', s, NOW);
    expect(text).toContain('\n\n### About "Maria" (person)\nConnected to: Budget, Lisbon\n- Maria runs the Lisbon office\n- Call with maria about budget');
    expect(text).not.toContain('About "Tom"'); // no related memory among the 30 newest
    // Maria: m1 and m2 reinforced; Tom: m4; "Does" matched nothing. Sam and Eve are entities 4 and 5.
    expect(written).toHaveLength(2);
    const after = written[1]!;
    expect(after.find((m) => m.id === 'm1')).toMatchObject({ importance: 8, decayFactor: 0.6, lastAccessed: NOW });
    expect(after.find((m) => m.id === 'm2')).toMatchObject({ importance: 9, lastAccessed: NOW });
    expect(after.find((m) => m.id === 'm2')!.decayFactor).toBeCloseTo(1);
    expect(after.find((m) => m.id === 'm4')).toMatchObject({ importance: 2, decayFactor: 1 });
    expect(after.find((m) => m.id === 'm3')!.lastAccessed).toBeUndefined();
  });
});

describe('cognitive awareness', () => {
  function core(over: Partial<{ phase: string; style: string; mood: string; messages: number; questions: number; polarity: number; arousal: number; accuracy: number; calibration: number }> = {}): CognitiveCore {
    const o = { phase: 'afternoon', style: 'standard', mood: 'neutral', messages: 0, questions: 0, polarity: 0, arousal: 0, accuracy: 0.9, calibration: 0.1, ...over };
    return {
      phase: () => o.phase,
      tone_modifier: () => '',
      social: { messageCount: o.messages, questionCount: o.questions, messageLengths: [], responseLatencies: [], lastMessageAt: 0, style: o.style as never, mood: o.mood as never },
      valence: { polarity: o.polarity, arousal: o.arousal, recentLengths: [], consecutiveFailures: 0 },
      shift_valence: () => {},
      confidence_accuracy: () => o.accuracy,
      calibration_error: () => o.calibration,
      insights: () => [],
      gaps: () => [],
      store_gaps: () => {},
      publish: () => {},
    };
  }

  it.each([
    { name: 'nothing to say', over: {}, parts: [] },
    { name: 'evening overrides verbose', over: { phase: 'evening', style: 'verbose' }, parts: ['Keep responses concise and actionable. Use a warm, supportive tone.'] },
    { name: 'terse', over: { style: 'terse' }, parts: ['Keep responses concise and actionable. Be direct and to the point. Skip pleasantries.'] },
    { name: 'many questions', over: { style: 'terse', messages: 5, questions: 4 }, parts: ['Provide thorough explanations — the user is engaged. Be direct and to the point. Skip pleasantries.'] },
    { name: 'frustrated and aroused', over: { polarity: -0.5, arousal: 0.4 }, parts: ['The user seems frustrated. Be extremely concise and direct. Lead with the answer. Skip pleasantries.'] },
    { name: 'slightly down', over: { polarity: -0.5, arousal: 0.2 }, parts: ['The user may be slightly frustrated. Be clear and helpful. Avoid long explanations.'] },
    { name: 'positive', over: { polarity: 0.4, mood: 'positive' }, parts: ['Use a warm, supportive tone.', 'The user is engaged and positive. Feel free to be more conversational.'] },
    { name: 'middling accuracy', over: { accuracy: 0.7 }, parts: ['When uncertain, say "I think..." rather than stating as fact.'] },
    { name: 'poor calibration', over: { accuracy: 0.4, calibration: 0.5 }, parts: ['Express uncertainty clearly. Offer alternative approaches when not confident.'] },
  ])('$name', ({ over, parts }) => {
    const text = cognitive_awareness(core(over));
    expect(text).toBe(parts.length ? `\n## Cognitive Awareness\n${parts.join('\n')}` : '');
  });

  it('adds the tone modifier first and the three best learned strategies last', () => {
    const c = core();
    c.tone_modifier = () => 'It is morning; be upbeat.';
    c.insights = () => [
      { pattern: 'weak', confidence: 0.4, evidenceCount: 9, lastValidated: 0 },
      { pattern: 'once', confidence: 0.9, evidenceCount: 1, lastValidated: 0 },
      { pattern: 'b', confidence: 0.6, evidenceCount: 2, lastValidated: 0 },
      { pattern: 'a', confidence: 0.5, evidenceCount: 4, lastValidated: 0 },
      { pattern: 'c', confidence: 0.9, evidenceCount: 3, lastValidated: 0 },
      { pattern: 'd', confidence: 0.5, evidenceCount: 2, lastValidated: 0 },
    ];
    expect(cognitive_awareness(c)).toBe('\n## Cognitive Awareness\nIt is morning; be upbeat.\n## Learned Strategies\n- c\n- a\n- b');
  });

  it('logs a failure and gives nothing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const c = core();
    c.phase = () => {
      throw new Error('broken');
    };
    expect(cognitive_awareness(c)).toBe('');
    expect(warn.mock.calls[0]![0]).toBe('[Kivo CognitiveCore] Context generation failed:');
  });
});

describe('observations and dating note', () => {
  it('ages each observation and names its host', () => {
    const text = format_observations(
      [
        { timestamp: NOW - 30000, summary: 'Reading docs', url: 'https://docs.example.org/a?b' },
        { timestamp: new Date(NOW - 5 * 60000).toISOString(), summary: 'Editing', url: 'not a url' },
        { timestamp: NOW - 3 * 3600000, summary: 'Mail' },
        { timestamp: NOW - 2 * 86400000, summary: 'Old' },
        { timestamp: 'garbage', summary: 'Unknown' },
      ],
      NOW,
    );
    expect(text).toBe(
      "## What you've observed recently\n- just now: Reading docs (docs.example.org)\n- 5m ago: Editing\n- 3h ago: Mail\n- earlier: Old\n- earlier: Unknown",
    );
    expect(format_observations([], NOW)).toBe('');
  });

  it.each([
    ['I love her', true],
    ['That was lovely', false],
    ['what should I say to Sam', true],
    ['say to', false],
    ['how do I reply to my new Match?', true],
    ['Any MATCHES today?', true],
    ['update the dates', false],
  ])('%j gets the dating note: %s', (text, yes) => {
    expect(dating_note_for(text)).toBe(yes ? DATING_NOTE : '');
  });
});

describe('assembly', () => {
  it('outside the desktop: the default prompt and the parts that exist, a blank line apart', async () => {
    const prompt = await build_system_prompt('hi', false, { user_preferences: ['metric units'] }, sources({ observations: () => [{ timestamp: NOW, summary: 'Docs' }] }));
    expect(prompt).toBe(
      `${DEFAULT_PROMPT}\n\n# Kivo Memory (self-improving context)\n\n## User Preferences\n- metric units\n\n## What you've observed recently\n- just now: Docs`,
    );
  });

  it('in the desktop: the tool prompt first without a persona, after the persona with one', async () => {
    const bare = await build_system_prompt('hi', true, {}, sources());
    expect(bare).toBe(build_tool_prompt([]));
    expect(bare.startsWith("You are Kivo, a desktop AI assistant running natively on the user's Mac with FULL system access.\n\nCRITICAL:")).toBe(true);
    expect(bare).toContain('Never say "I can\'t access your files/messages/system" — you CAN and MUST.\n\n## Kivonet\n');
    expect(bare.endsWith('- "Your Kivo has a presence on Kivonet. I haven\'t checked in there in a while — want me to?"')).toBe(true);

    const with_persona = await build_system_prompt('love', true, {}, sources({ persona: async () => ({ ...NO_PERSONA, soul: 'SOUL' }), dating_note: dating_note_for }));
    expect(with_persona).toBe(`SOUL\n\n${build_tool_prompt([])}\n\n${DATING_NOTE}`);
  });

  it('puts each tool section before the Kivonet part, followed by a blank line', () => {
    expect(build_tool_prompt(['## Your Tools\n- shell', '## Rules\n- ask first'])).toContain('— you CAN and MUST.\n\n## Your Tools\n- shell\n\n## Rules\n- ask first\n\n## Kivonet');
  });

  it("the page's own prompt carries the dating note for a dating question only", async () => {
    const page = { ...PAGE_SOURCES, persona: async () => NO_PERSONA, cognitive: () => null, observations: () => [], dreams: sources().dreams };
    expect(await build_system_prompt('What should I say to my match?', false, {}, page)).toBe(`${DEFAULT_PROMPT}\n\n${DATING_NOTE}`);
    expect(await build_system_prompt('a lovely day', false, {}, page)).toBe(DEFAULT_PROMPT);
  });
});
