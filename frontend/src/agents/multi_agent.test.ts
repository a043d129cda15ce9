import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FetchFake, type FakeReply } from '../chat/fetch_fake';
import { reset_tool_policies, set_approval_handler, set_tool_policy } from '../tools/tool_policy';
import {
  classify_agent,
  clean_result,
  needs_multi_agent,
  parse_decomposition,
  plan_handoffs,
  run_multi_agent,
  run_waves,
  team_reply,
  type AgentSubtask,
} from './multi_agent';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

let logs: string[];

beforeEach(() => {
  logs = [];
  const keep = (...parts: unknown[]) => void logs.push(parts.map(String).join(' '));
  vi.spyOn(console, 'log').mockImplementation(keep);
  vi.spyOn(console, 'warn').mockImplementation(keep);
});

afterEach(() => {
  set_approval_handler(null);
  reset_tool_policies();
  remove_ipc();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('keyword tests', () => {
  it.each([
    ['Can you explain when the meeting is?', true, 'scheduler'],
    ['hello there', false, 'researcher'],
    ['What is the context here?', true, 'researcher'],
    ['Please let Anna know I am late', false, 'messenger'],
    ['fix parser.ts', false, 'coder'],
    ['text +4915112345678 now', false, 'messenger'],
    ['research it and call at 9:30', false, 'researcher'],
    ['ping at 9:30', false, 'scheduler'],
    ['battery and disk and system', false, 'observer'],
    ['find the code', true, 'researcher'],
    [`tell them and text them ${'z'.repeat(300)}`, false, 'messenger'],
    [`tell them and find it ${'z'.repeat(300)}`, true, 'researcher'],
  ])('%s', (text, multi, agent) => {
    expect(needs_multi_agent(text)).toBe(multi);
    expect(classify_agent(text)).toBe(agent);
  });
});

describe('reading the decomposition', () => {
  const fallback = (agent: string, text: string) => [{ id: 'sub_7_0', agentName: agent, description: text, input: text, context: '', status: 'pending' }];

  it.each([
    ['prose without brackets', 'I would start by reading the file.'],
    ['brackets around no JSON', 'Plan: [read, then write]'],
    ['an empty array', '[]'],
    ['a closing bracket before the opening one', '] and then ['],
  ])('%s gives one subtask for the best agent', (_name, answer) => {
    expect(parse_decomposition(answer, 'debug the parser', 7)).toEqual(fallback('coder', 'debug the parser'));
  });

  it('reads the array inside prose, with dependencies as ids and odd elements kept', () => {
    const answer = 'Sure!\n[{"agent":"researcher","description":"find docs"},{"agent":"coder","description":"fix","dependsOn":[0]},{"agent":"planner","description":"x","dependsOn":[]},42]\nDone.';
    expect(parse_decomposition(answer, 'text', 7)).toEqual([
      { id: 'sub_7_0', agentName: 'researcher', description: 'find docs', input: 'find docs', context: '', status: 'pending' },
      { id: 'sub_7_1', agentName: 'coder', description: 'fix', input: 'fix', context: '', status: 'pending', dependsOn: ['sub_7_0'] },
      { id: 'sub_7_2', agentName: 'planner', description: 'x', input: 'x', context: '', status: 'pending', dependsOn: [] },
      { id: 'sub_7_3', agentName: '', description: '', input: '', context: '', status: 'pending' },
    ]);
    expect(logs).toEqual([]);
  });

  it('keeps the first 5 of more, and drops dependencies on the cut ones only', () => {
    const elements = Array.from({ length: 7 }, (_, i) => ({ agent: 'coder', description: `d${i}`, dependsOn: i === 4 ? [0, 5, 6, 9] : [] }));
    const subtasks = parse_decomposition(JSON.stringify(elements), 'text', 7);
    expect(subtasks.map((s) => s.description)).toEqual(['d0', 'd1', 'd2', 'd3', 'd4']);
    expect(subtasks[4]!.dependsOn).toEqual(['sub_7_0', 'sub_7_9']);
    expect(logs).toEqual(['[Kivo Subagents] Decomposition gave 7 subtasks; running the first 5']);
  });
});

const task = (id: string, dependsOn?: string[]): AgentSubtask => ({ id, agentName: 'coder', description: id, input: id, context: '', status: 'pending', ...(dependsOn ? { dependsOn } : {}) });

describe('waves', () => {
  // Runs each subtask at once, answering with its id; records the waves and the contexts seen.
  function recorder() {
    const waves: string[][] = [];
    const contexts: Record<string, string> = {};
    let current: string[] | null = null;
    const run = async (s: AgentSubtask) => {
      if (!current) {
        current = [];
        waves.push(current);
        queueMicrotask(() => (current = null));
      }
      current.push(s.id);
      contexts[s.id] = s.context;
      return { ...s, status: 'completed' as const, result: `result of ${s.id}` };
    };
    return { waves, contexts, run };
  }

  it.each([
    { name: 'dependencies first, each wave in its own order', tasks: [task('c', ['a', 'b']), task('a'), task('b', ['a'])], waves: [['a'], ['b'], ['c']], deadlock: false },
    { name: 'independent subtasks in one wave', tasks: [task('a'), task('b', []), task('c')], waves: [['a', 'b', 'c']], deadlock: false },
    { name: 'a cycle runs together once nothing else can', tasks: [task('x', ['y']), task('y', ['x']), task('a')], waves: [['a'], ['x', 'y']], deadlock: true },
    { name: 'a dependency that never finishes', tasks: [task('a'), task('b', ['sub_9'])], waves: [['a'], ['b']], deadlock: true },
  ])('$name', async ({ tasks, waves, deadlock }) => {
    const r = recorder();
    const results = await run_waves(tasks, r.run);
    expect(r.waves).toEqual(waves);
    expect(results.map((s) => s.id)).toEqual(waves.flat());
    expect(logs.includes('[Kivo Subagents] Dependency deadlock, force-running remaining tasks')).toBe(deadlock);
  });

  it('puts the results of finished dependencies before a subtask, cut to 500 characters', async () => {
    const long = 'L'.repeat(600);
    const run = async (s: AgentSubtask) => ({ ...s, status: 'completed' as const, result: s.id === 'a' ? long : s.id === 'b' ? '' : 'done' });
    const seen: Record<string, string> = {};
    await run_waves([task('a'), task('b'), task('c', ['a', 'b']), task('d', ['b'])], async (s) => {
      seen[s.id] = s.context;
      return run(s);
    });
    expect(seen.c).toBe(`Previous agent results:\n[coder] ${'L'.repeat(500)}\n\n`);
    expect(seen.d).toBe('');
  });
});

describe('hand-offs and cleaning', () => {
  it('turns at most two delegations into hand-offs with the reason as input', () => {
    const delegated = (id: string, to: string, result: string): AgentSubtask => ({ ...task(id), status: 'delegated', delegatedTo: to, result });
    const { subtasks, handoffs } = plan_handoffs([
      delegated('s0', 'researcher', 'Looked at the code.\nDELEGATE_TO:researcher: need business context \nMore words.'),
      { ...task('s1'), status: 'completed', result: 'fine' },
      delegated('s2', 'messenger', 'DELEGATE_TO:messenger:'.slice(0, -1) + ':  '),
      delegated('s3', 'scheduler', 'DELEGATE_TO:scheduler:later'),
    ]);
    expect(subtasks).toEqual([
      {
        id: 's0_handoff_0',
        agentName: 'researcher',
        description: 'Delegated from coder: need business context',
        input: 'need business context',
        context: 'Previous agent (coder) result:\nLooked at the code.\n\nMore words.',
        status: 'pending',
      },
      { id: 's2_handoff_1', agentName: 'messenger', description: 'Delegated from coder: Delegation requested', input: 'Delegation requested', context: 'Previous agent (coder) result:\n', status: 'pending' },
    ]);
    expect(handoffs).toEqual([
      { from: 'coder', to: 'researcher', reason: 'need business context' },
      { from: 'coder', to: 'messenger', reason: 'Delegation requested' },
    ]);
  });

  it.each([
    ['Battery is fine.\n\nTool Results:\n[battery] 80%\n[glance] Safari', 'Battery is fine.'],
    ['Checking <tool name="battery" /> now.\nDELEGATE_TO:coder:fix it\nDone', 'Checking  now.\n\nDone'],
    ['  plain  ', 'plain'],
    ['Tool Results: inline stays', 'Tool Results: inline stays'],
  ])('cleans %j', (text, cleaned) => {
    expect(clean_result(text)).toBe(cleaned);
  });

  it('adds the badge only for more than one agent', () => {
    const result = { taskId: 't', agentResults: [], finalResponse: 'Answer.', totalDurationMs: 12400, handoffs: [] };
    expect(team_reply({ ...result, agentsUsed: ['researcher', 'coder'] })).toBe('Answer. _(researcher + coder agents, 12s)_');
    expect(team_reply({ ...result, agentsUsed: ['researcher'] })).toBe('Answer.');
  });
});

describe('a whole run', () => {
  const generated = (text: string): FakeReply => ({ body: JSON.stringify({ response: text }) });
  const prompt_of = (body: string) => JSON.parse(body) as { model: string; prompt: string; system?: string; options: { temperature: number } };
  const context = { persona: 'You are Kivo.', memoryContext: 'MEMORY', dreamContext: '', observerContext: '' };

  function serve(decomposition: string, agents: Record<string, FakeReply>, synthesis: FakeReply = generated('Merged answer.')) {
    const net = new FetchFake().on('/api/tags', { error: new TypeError('Failed to fetch') }).on(':11434/api/tags', { body: '{"models":[]}' });
    const requests: Array<{ kind: string; body: string }> = [];
    const fetch_fake = async (url: string, init: RequestInit) => {
      if (!url.endsWith('/api/generate')) return net.fetch(url, init);
      const body = String(init.body);
      const { prompt, system } = prompt_of(body);
      const kind = prompt.startsWith('You are a task decomposer') ? 'decompose' : prompt.startsWith('The user asked') ? 'synthesis' : (Object.keys(agents).find((k) => system?.includes(k)) ?? 'unknown');
      requests.push({ kind, body });
      const reply = kind === 'decompose' ? generated(decomposition) : kind === 'synthesis' ? synthesis : agents[kind]!;
      const single = new FetchFake().on('/', reply);
      return single.fetch(url, init);
    };
    vi.stubGlobal('fetch', fetch_fake);
    return requests;
  }

  it('runs the agents on the port that answers, with their tools, a hand-off and a synthesis', async () => {
    const ipc = install_ipc({ system_battery: { value: { charge: 80, status: 1 } } });
    const requests = serve(
      '[{"agent":"observer","description":"check power"},{"agent":"coder","description":"fix it","dependsOn":[0]},{"agent":"planner","description":"plan"}]',
      {
        "Observer Agent": generated('Power looks fine. <tool name="battery" /> <tool name="write_file" path="/tmp/x" content="y" />'),
        "Code Agent": generated('Patched.\nDELEGATE_TO:researcher:need business context'),
        "Research Agent": generated('The business wants speed.'),
      },
    );
    const result = await run_multi_agent('check my battery and fix the code', context);

    expect(result.agentResults.map((s) => [s.agentName, s.status])).toEqual([
      ['observer', 'completed'],
      ['planner', 'failed'],
      ['coder', 'delegated'],
      ['researcher', 'completed'],
    ]);
    expect(result.agentResults[1]!.error).toBe('Unknown agent: planner');
    expect(result.agentResults[0]!.result).toMatch(/\n\nTool Results:\n\[battery\] /);
    expect(ipc.calls.map((c) => c.cmd)).not.toContain('tool_write_file');
    expect(result.handoffs).toEqual([{ from: 'coder', to: 'researcher', reason: 'need business context' }]);
    expect(result.agentsUsed).toEqual(['observer', 'planner', 'coder', 'researcher']);
    expect(result.finalResponse).toBe('Merged answer.');
    expect(logs).toContain('[Kivo Subagents] Multi-agent: 👁️💻🤖 (3 tasks)');

    expect(requests.map((r) => r.kind)).toEqual(['decompose', 'Observer Agent', 'Code Agent', 'Research Agent', 'synthesis']);
    const coder = prompt_of(requests[2]!.body);
    expect(coder.model).toBe('gemma4:e4b');
    expect(coder.prompt).toMatch(/^Context: Previous agent results:\n\[observer\] Power looks fine\./);
    expect(coder.system).toContain('You are Kivo.\n\nYou are Kivo\'s Code Agent.');
    expect(coder.system).toContain('MEMORY\n\nAvailable tools: read_file, write_file');
    expect(coder.system).toContain('You can delegate to: researcher. To delegate, include: DELEGATE_TO:agent_name:reason');
    const synthesis = prompt_of(requests[4]!.body).prompt;
    expect(synthesis).toContain('**Kivo Observer:** Power looks fine.');
    expect(synthesis).toContain('**Kivo Research:** The business wants speed.');
    expect(synthesis).not.toContain('Patched.');

    const automated = JSON.parse(localStorage.getItem('kivo_action_log') ?? '[]') as Array<{ tool: string; automated: boolean; args: object }>;
    expect(automated.filter((e) => e.tool === 'battery').map((e) => [e.automated, e.args])).toEqual([
      [true, {}],
      [false, {}],
    ]);
  });

  it('fails an agent that passes its time limit and aborts its request', async () => {
    vi.useFakeTimers();
    const hung = { signal: null as AbortSignal | null };
    serve('[{"agent":"researcher","description":"a"},{"agent":"coder","description":"b"}]', {
      "Research Agent": generated('Found it.'),
      "Code Agent": { hang: true },
    });
    const real = globalThis.fetch;
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      if (String(init?.body ?? '').includes("Code Agent")) hung.signal = init.signal ?? null;
      return real(url, init);
    });
    const run = run_multi_agent('find and fix', context);
    await vi.advanceTimersByTimeAsync(60000);
    const result = await run;
    expect(result.agentResults.map((s) => [s.agentName, s.status, s.error])).toEqual([
      ['researcher', 'completed', undefined],
      ['coder', 'failed', 'Agent timeout after 60000ms'],
    ]);
    expect(hung.signal?.aborted).toBe(true);
    expect(result.finalResponse).toBe('Found it.');
  });

  it('on Stop rejects with the abort and never answers with an error text', async () => {
    const requests = serve('[{"agent":"researcher","description":"a"}]', { "Research Agent": { hang: true } });
    const stop = new AbortController();
    const run = run_multi_agent('find it', context, { signal: stop.signal });
    await vi.waitFor(() => expect(requests.map((r) => r.kind)).toContain('Research Agent'));
    stop.abort(new DOMException('stopped', 'AbortError'));
    await expect(run).rejects.toThrow('stopped');
    expect(requests.map((r) => r.kind)).toEqual(['decompose', 'Research Agent']);
  });

  it('on Stop during the tool batch of an agent runs neither the call it was asked about nor the later ones', async () => {
    const ipc = install_ipc({}, { otherwise: () => 'done' });
    set_tool_policy('list_files', 'allow');
    const stop = new AbortController();
    const asked: string[] = [];
    set_approval_handler(async ({ tool }) => {
      asked.push(tool);
      stop.abort(new DOMException('stopped', 'AbortError'));
      return true;
    });
    const requests = serve('[{"agent":"coder","description":"a"}]', {
      "Code Agent": generated('<tool name="write_file" path="/tmp/a" content="a" /><tool name="shell" command="ls" /><tool name="list_files" />'),
    });
    await expect(run_multi_agent('fix it', context, { signal: stop.signal })).rejects.toThrow('stopped');
    expect(asked).toEqual(['write_file']);
    expect(ipc.calls.map((c) => c.cmd)).toEqual([]);
    expect(requests.map((r) => r.kind)).toEqual(['decompose', 'Code Agent']);
  });

  it("withdraws an agent's approval when its time limit ends: a later Allow runs nothing", async () => {
    vi.useFakeTimers();
    const ipc = install_ipc({}, { otherwise: () => 'done' });
    const answers: Array<(approved: boolean) => void> = [];
    const withdrawn: boolean[] = [];
    set_approval_handler(
      ({ signal }) =>
        new Promise<boolean>((resolve) => {
          signal?.addEventListener('abort', () => withdrawn.push(true));
          answers.push(resolve);
        }),
    );
    serve('[{"agent":"coder","description":"a"}]', { "Code Agent": generated('Running it. <tool name="shell" command="make" />') });
    const run = run_multi_agent('fix it', context);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(60000);
    expect(withdrawn).toEqual([true]);
    const result = await run;
    answers[0]!(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(result.agentResults.map((s) => [s.status, s.error])).toEqual([['failed', 'Agent timeout after 60000ms']]);
    expect(result.finalResponse).toBe("I wasn't able to complete that task. Let me try a different approach.");
    expect(ipc.calls.map((c) => c.cmd)).toEqual([]);
  });
});
