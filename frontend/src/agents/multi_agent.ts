// In-page multi-agent team: a request that touches several specialist areas is split into
// subtasks for the five agents, run in waves by their dependencies, handed on where an agent asks
// for it, and merged into one answer. Every model request of a run carries the turn's signal, so
// Stop ends the run wherever it is.
import { generate_local, reachable_local_port } from '../chat/local_model';
import { MODEL_TIERS, model_for_role, port_for_tier } from '../chat/model_tiers';
import { abort_error, deadline, failure_message } from '../chat/net';
import { execute_tool_calls } from '../tools/tool_executor';
import { log_action } from '../tools/tool_policy';
import { parse_tool_tags } from '../tools/tool_tags';
import { find_agent, type AgentName } from './agent_definitions';

export interface AgentContext {
  persona: string;
  memoryContext: string;
  dreamContext: string;
  observerContext: string;
}

export type AgentSubtaskStatus = 'pending' | 'running' | 'completed' | 'failed' | 'delegated';

export interface AgentSubtask {
  id: string;
  agentName: string;
  description: string;
  input: string;
  context: string;
  status: AgentSubtaskStatus;
  dependsOn?: string[];
  startedAt?: number;
  completedAt?: number;
  durationMs?: number;
  result?: string;
  error?: string;
  delegatedTo?: string;
}

export interface Handoff {
  from: string;
  to: string;
  reason: string;
}

export interface AgentRunResult {
  taskId: string;
  agentResults: AgentSubtask[];
  finalResponse: string;
  agentsUsed: string[];
  totalDurationMs: number;
  handoffs: Handoff[];
}

export const AGENT_KEYWORDS: Readonly<Record<AgentName, readonly string[]>> = {
  researcher: ['research', 'find', 'search', 'analyze', 'compare', 'look up', 'what is', 'explain', 'summarize', 'how does', 'investigate', 'deep dive', 'audit', 'review', 'info about'],
  coder: ['code', 'write code', 'edit file', 'fix bug', 'debug', 'refactor', 'implement', 'create file', 'modify', 'git', 'compile', 'build', 'test', 'deploy', 'script', 'function', 'class', 'component'],
  messenger: ['send', 'text', 'message', 'imessage', 'reply to', 'tell', 'notify', 'email', 'draft', 'respond', 'chat with', 'let.*know', 'reach out'],
  scheduler: ['calendar', 'schedule', 'remind', 'timer', 'event', 'meeting', 'agenda', 'plan my', 'appointment', 'deadline', 'when', 'set alarm', 'countdown', 'tomorrow'],
  observer: ['screen', 'what am i', "what's open", 'what app', 'battery', 'disk', 'system', 'monitor', 'watch', 'look at', 'screenshot', 'check system', "what's running"],
};

const AGENT_ORDER = Object.keys(AGENT_KEYWORDS) as AgentName[];

const AGENT_LIMIT_MS = 60000;
const DECOMPOSE_LIMIT_MS = 120000;
const SYNTHESIS_LIMIT_MS = 120000;
const MAX_SUBTASKS = 5;
const MAX_HANDOFFS = 2;
const DELEGATION = /DELEGATE_TO:(\w+):(.+)/;

// Plain substrings, no word boundaries ("text" matches inside "context"); a keyword with ".*" is
// a pattern.
function keyword_matches(keyword: string, lower: string): boolean {
  return keyword.includes('.*') ? new RegExp(keyword, 'i').test(lower) : lower.includes(keyword);
}

function matching_keywords(agent: AgentName, lower: string): number {
  return AGENT_KEYWORDS[agent].filter((k) => keyword_matches(k, lower)).length;
}

export function needs_multi_agent(text: string): boolean {
  const lower = text.toLowerCase();
  return AGENT_ORDER.filter((agent) => matching_keywords(agent, lower) > 0).length >= 2;
}

export function classify_agent(text: string): AgentName {
  const lower = text.toLowerCase();
  const scores = new Map(AGENT_ORDER.map((agent) => [agent, 2 * matching_keywords(agent, lower)]));
  const bonus = (agent: AgentName, points: number) => scores.set(agent, scores.get(agent)! + points);
  if (/\.(ts|js|py|rs|json|yaml|md|html|css)/.test(text)) bonus('coder', 3);
  if (/\+\d{10,}/.test(text)) bonus('messenger', 3);
  if (/\d{1,2}:\d{2}/.test(text)) bonus('scheduler', 2);
  if (text.length > 300) bonus('researcher', 2);
  let best: AgentName = 'researcher';
  for (const agent of AGENT_ORDER) if (scores.get(agent)! > scores.get(best)!) best = agent;
  return best;
}

export function decomposition_prompt(text: string, persona: string): string {
  return [
    'You are a task decomposer for a team of 5 specialist AI agents:',
    '- researcher: analysis, search, information synthesis',
    '- coder: code, files, debugging, git',
    '- messenger: iMessage, notifications, communication',
    '- scheduler: calendar, reminders, timers, time management',
    '- observer: screen analysis, system monitoring',
    '',
    'Given this user request, decompose it into 1-5 subtasks. Each subtask should be assigned to the most appropriate agent. Order tasks so dependencies come first.',
    '',
    `User request: "${text}"`,
    '',
    persona ? `Context: ${persona.slice(0, 500)}` : '',
    '',
    'Return ONLY a JSON array, no other text:',
    '[{"agent": "agent_name", "description": "what to do", "dependsOn": []}]',
    '',
    'The dependsOn array should contain indices (0-based) of tasks that must complete first.',
  ].join('\n');
}

function single_subtask(text: string, ms: number): AgentSubtask[] {
  return [{ id: `sub_${ms}_0`, agentName: classify_agent(text), description: text, input: text, context: '', status: 'pending' }];
}

// The subtasks of the decomposer's answer: the JSON array between its first "[" and its last "]".
// An answer without one, or with an empty one, gives one subtask for the best agent. At most 5
// run; dependencies on the cut ones are dropped.
export function parse_decomposition(answer: string, text: string, ms: number): AgentSubtask[] {
  const start = answer.indexOf('[');
  const end = answer.lastIndexOf(']');
  if (start < 0 || end < start) return single_subtask(text, ms);
  let parsed: unknown;
  try {
    parsed = JSON.parse(answer.slice(start, end + 1));
  } catch {
    return single_subtask(text, ms);
  }
  if (!Array.isArray(parsed) || parsed.length === 0) return single_subtask(text, ms);
  const total = parsed.length;
  if (total > MAX_SUBTASKS) console.log(`[Kivo Subagents] Decomposition gave ${total} subtasks; running the first ${MAX_SUBTASKS}`);
  const cut = (index: unknown) => {
    const n = Number(index);
    return n >= MAX_SUBTASKS && n < total;
  };
  return parsed.slice(0, MAX_SUBTASKS).map((element: unknown, i) => {
    const e = (element !== null && typeof element === 'object' ? element : {}) as { agent?: unknown; description?: unknown; dependsOn?: unknown };
    const description = typeof e.description === 'string' ? e.description : '';
    const subtask: AgentSubtask = {
      id: `sub_${ms}_${i}`,
      agentName: typeof e.agent === 'string' ? e.agent : String(e.agent ?? ''),
      description,
      input: description,
      context: '',
      status: 'pending',
    };
    if (Array.isArray(e.dependsOn)) subtask.dependsOn = e.dependsOn.filter((d) => !cut(d)).map((d) => `sub_${ms}_${String(d)}`);
    return subtask;
  });
}

function with_dependency_context(subtask: AgentSubtask, finished: ReadonlyMap<string, AgentSubtask>): AgentSubtask {
  if (!subtask.dependsOn?.length) return subtask;
  const blocks = subtask.dependsOn
    .map((id) => finished.get(id))
    .filter((d): d is AgentSubtask => !!d?.result)
    .map((d) => `[${d.agentName}] ${d.result!.slice(0, 500)}`);
  if (blocks.length === 0) return subtask;
  return { ...subtask, context: `Previous agent results:\n${blocks.join('\n\n')}\n\n${subtask.context}` };
}

// Runs the subtasks wave after wave: each wave holds what waits and has its dependencies
// finished; when nothing qualifies, everything that waits runs at once. The results come in the
// order they finished, wave after wave.
export async function run_waves(subtasks: readonly AgentSubtask[], run_one: (subtask: AgentSubtask) => Promise<AgentSubtask>): Promise<AgentSubtask[]> {
  const finished = new Map<string, AgentSubtask>();
  const results: AgentSubtask[] = [];
  let waiting = [...subtasks];
  while (waiting.length > 0) {
    let wave = waiting.filter((s) => !s.dependsOn?.length || s.dependsOn.every((id) => finished.has(id)));
    if (wave.length === 0) {
      console.warn('[Kivo Subagents] Dependency deadlock, force-running remaining tasks');
      wave = waiting;
    }
    waiting = waiting.filter((s) => !wave.includes(s));
    const done = await Promise.all(wave.map((s) => run_one(with_dependency_context(s, finished))));
    for (const subtask of done) {
      finished.set(subtask.id, subtask);
      results.push(subtask);
    }
  }
  return results;
}

// One agent's run under its time limit. The limit aborts the agent's request; a run that is
// over its limit stays failed whatever it brings later. Stop rejects with the abort.
export function run_limited(
  subtask: AgentSubtask,
  run: (subtask: AgentSubtask, signal: AbortSignal) => Promise<AgentSubtask>,
  ms: number,
  signal?: AbortSignal,
): Promise<AgentSubtask> {
  const limit = deadline(ms, signal);
  const failed = (error: string): AgentSubtask => ({ ...subtask, status: 'failed', error, completedAt: Date.now() });
  return new Promise<AgentSubtask>((resolve, reject) => {
    const on_limit = () => (signal?.aborted ? reject(abort_error(signal)) : resolve(failed(`Agent timeout after ${ms}ms`)));
    limit.signal.addEventListener('abort', on_limit, { once: true });
    if (limit.signal.aborted) on_limit();
    run(subtask, limit.signal).then(resolve, (error: unknown) => (signal?.aborted ? reject(abort_error(signal)) : resolve(failed(failure_message(error) || 'Timeout'))));
  }).finally(() => limit.clear());
}

type PortOf = (wanted: number) => Promise<number>;

function agent_system_prompt(name: AgentName, context: AgentContext): string {
  const agent = find_agent(name)!;
  return [
    context.persona || 'You are Kivo, a helpful AI assistant.',
    agent.systemPromptAddition,
    context.memoryContext,
    context.dreamContext,
    context.observerContext,
    `Available tools: ${agent.tools.join(', ')}`,
    agent.canDelegateTo.length > 0 ? `You can delegate to: ${agent.canDelegateTo.join(', ')}. To delegate, include: DELEGATE_TO:agent_name:reason` : '',
  ]
    .filter((part) => part)
    .join('\n\n');
}

// One agent on one subtask: one generation, then the tool tags of its answer through the
// executor, limited to the agent's own tools. `request` is the agent's own signal (its time limit
// and the turn's Stop); `turn` is Stop alone.
export async function run_agent(subtask: AgentSubtask, context: AgentContext, request: AbortSignal, turn: AbortSignal | undefined, port_of: PortOf): Promise<AgentSubtask> {
  const agent = find_agent(subtask.agentName);
  if (!agent) return { ...subtask, status: 'failed', error: `Unknown agent: ${subtask.agentName}` };
  const startedAt = Date.now();
  const running: AgentSubtask = { ...subtask, status: 'running', startedAt };
  const prompt = running.context ? `Context: ${running.context}\n\n${running.input}` : running.input;
  try {
    const port = await port_of(port_for_tier(agent.modelTier));
    const answer = await generate_local(prompt, {
      model: MODEL_TIERS[agent.modelTier].ollamaName,
      temperature: 0.5,
      system: agent_system_prompt(agent.name, context),
      port,
      signal: request,
    });
    let result = answer;
    const { calls } = parse_tool_tags(answer);
    if (calls.length > 0) {
      const { results } = await execute_tool_calls(calls, agent.name, request);
      for (const r of results) {
        log_action({ tool: r.tool, args: {}, result: r.output.slice(0, 200), success: r.success, approved: true, automated: true, undoable: false });
      }
      const lines = results.map((r) => (r.success ? `[${r.tool}] ${r.output}` : `[${r.tool}] ERROR: ${r.output}`));
      result = `${answer}\n\nTool Results:\n${lines.join('\n')}`;
    }
    const completedAt = Date.now();
    const done: AgentSubtask = { ...running, completedAt, durationMs: completedAt - startedAt, result, status: 'completed' };
    const delegation = DELEGATION.exec(answer);
    if (delegation) {
      done.delegatedTo = delegation[1];
      done.status = 'delegated';
    }
    return done;
  } catch (error) {
    if (turn?.aborted) throw abort_error(turn);
    const completedAt = Date.now();
    return { ...running, completedAt, durationMs: completedAt - startedAt, error: failure_message(error) || 'Unknown error', status: 'failed' };
  }
}

// The hand-offs that delegating subtasks ask for, at most 2 in a run.
export function plan_handoffs(results: readonly AgentSubtask[]): { subtasks: AgentSubtask[]; handoffs: Handoff[] } {
  const delegating = results.filter((s) => s.status === 'delegated' && s.delegatedTo).slice(0, MAX_HANDOFFS);
  const subtasks = delegating.map((s, n): AgentSubtask => {
    const result = s.result ?? '';
    const reason = DELEGATION.exec(result)?.[2]?.trim() || 'Delegation requested';
    const previous = result.replace(DELEGATION, '').trim().slice(0, 1000);
    return {
      id: `${s.id}_handoff_${n}`,
      agentName: s.delegatedTo!,
      description: `Delegated from ${s.agentName}: ${reason}`,
      input: reason,
      context: `Previous agent (${s.agentName}) result:\n${previous}`,
      status: 'pending',
    };
  });
  return { subtasks, handoffs: subtasks.map((h, n) => ({ from: delegating[n]!.agentName, to: h.agentName, reason: h.input })) };
}

// An agent's words for the user: no delegation lines, no tool tags, no tool results.
export function clean_result(text: string): string {
  return text
    .replace(/DELEGATE_TO:\w+:.+/g, '')
    .replace(/<tool\s+[^>]*\/>/g, '')
    .replace(/\nTool Results:[\s\S]*$/, '')
    .trim();
}

function orchestrator_model(): string | undefined {
  return model_for_role('orchestrator').ollamaName || undefined;
}

async function orchestrator_port(port_of: PortOf): Promise<number | undefined> {
  const role = model_for_role('orchestrator');
  return role.isCloud ? undefined : port_of(port_for_tier(role.tier));
}

async function decompose(text: string, persona: string, signal: AbortSignal | undefined, port_of: PortOf): Promise<AgentSubtask[]> {
  const ms = Date.now();
  const limit = deadline(DECOMPOSE_LIMIT_MS, signal);
  try {
    const port = await port_of(port_for_tier(model_for_role('orchestrator').tier));
    const answer = await generate_local(decomposition_prompt(text, persona), { model: orchestrator_model(), temperature: 0.3, port, signal: limit.signal });
    return parse_decomposition(answer, text, ms);
  } catch (error) {
    if (signal?.aborted) throw abort_error(signal);
    console.warn('[Kivo Subagents] Decomposition failed, one agent takes the request:', failure_message(error));
    return single_subtask(text, ms);
  } finally {
    limit.clear();
  }
}

async function synthesize(text: string, results: readonly AgentSubtask[], signal: AbortSignal | undefined, port_of: PortOf): Promise<string> {
  const completed = results.filter((s) => s.status === 'completed' && s.result);
  if (completed.length === 0) return "I wasn't able to complete that task. Let me try a different approach.";
  if (completed.length === 1) return clean_result(completed[0]!.result!);
  const blocks = completed.map((s) => `**${find_agent(s.agentName)?.displayName ?? s.agentName}:** ${s.result!.slice(0, 800)}`);
  const prompt = [
    `The user asked: "${text}"`,
    '',
    'Multiple specialist agents worked on this. Here are their findings:',
    '',
    blocks.join('\n\n'),
    '',
    'Synthesize these into a single, coherent response for the user. Be concise and actionable.',
    "Don't mention the agents by name — just present the unified answer.",
  ].join('\n');
  const limit = deadline(SYNTHESIS_LIMIT_MS, signal);
  try {
    return await generate_local(prompt, { model: orchestrator_model(), temperature: 0.5, port: await orchestrator_port(port_of), signal: limit.signal });
  } catch {
    if (signal?.aborted) throw abort_error(signal);
    return completed.map((s) => clean_result(s.result!)).join('\n\n');
  } finally {
    limit.clear();
  }
}

// Never fails: a failure becomes the final response. Only Stop rejects, with the abort.
export async function run_multi_agent(text: string, context: AgentContext, options: { signal?: AbortSignal } = {}): Promise<AgentRunResult> {
  const { signal } = options;
  const started = Date.now();
  const taskId = `sub_${started}`;
  // Each port is asked once a run whether a server answers there.
  const ports = new Map<number, Promise<number>>();
  const port_of: PortOf = (wanted) => {
    if (!ports.has(wanted)) ports.set(wanted, reachable_local_port(wanted));
    return ports.get(wanted)!;
  };
  try {
    const subtasks = await decompose(text, context.persona, signal, port_of);
    const emojis = [...new Set(subtasks.map((s) => s.agentName))].map((name) => find_agent(name)?.emoji ?? '🤖').join('');
    console.log(`[Kivo Subagents] Multi-agent: ${emojis} (${subtasks.length} tasks)`);
    const run_one = (subtask: AgentSubtask) =>
      run_limited(subtask, (s, request) => run_agent(s, context, request, signal, port_of), AGENT_LIMIT_MS, signal);
    const results = await run_waves(subtasks, run_one);
    const { subtasks: handed, handoffs } = plan_handoffs(results);
    if (handed.length > 0) results.push(...(await run_waves(handed, run_one)));
    const finalResponse = await synthesize(text, results, signal, port_of);
    return { taskId, agentResults: results, finalResponse, agentsUsed: [...new Set(results.map((r) => r.agentName))], totalDurationMs: Date.now() - started, handoffs };
  } catch (error) {
    if (signal?.aborted) throw abort_error(signal);
    return { taskId, agentResults: [], finalResponse: `I encountered an error: ${failure_message(error) || 'Unknown error'}`, agentsUsed: [], totalDurationMs: Date.now() - started, handoffs: [] };
  }
}

// The assistant message after a run: the answer and, when several agents took part, who and how long.
export function team_reply(result: AgentRunResult): string {
  if (result.agentsUsed.length <= 1) return result.finalResponse;
  return `${result.finalResponse} _(${result.agentsUsed.join(' + ')} agents, ${Math.round(result.totalDurationMs / 1000)}s)_`;
}
