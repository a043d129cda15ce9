// Runs tool calls through the registry under the tool policy, writing the action log. A call
// never fails: every refusal and failure becomes a result the model can read.
import { find_agent } from '../agents/agent_definitions';
import { emit_tool_outcome } from '../behaviours/cognitive';
import { bridge_mode } from '../platform/bridge';
import { resolve_tool_name, TOOL_REGISTRY } from './tool_registry';
import { check_tool_permission, log_action } from './tool_policy';
import type { ToolArgs, ToolCall, ToolResult } from './tool_tags';

const NO_DEVICE = 'No device connected. Use the desktop app or connect a device remotely.';
const UNDOABLE = new Set(['send_imessage', 'shell', 'write_file']);
const LOGGED_OUTPUT_MAX = 500;

export const denial_text = (tool: string) => `Tool "${tool}" was denied by user policy.`;

// A failure text that a sentence goes on after: its own closing period goes, so the joined text
// has one.
export const without_full_stop = (text: string) => text.replace(/\.+$/, '');

// The text of a failure: a native rejection arrives as the bare error text.
export function failure_text(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message || 'Unknown error';
  }
  return 'Unknown error';
}

// What the log and the result say of a call whose caller's signal was raised before it ran: the
// user's Stop, or the reason another raiser gave (an agent's time limit).
const STOPPED_BY_USER = 'Stopped by the user';

function cut_short_text(signal: AbortSignal): string {
  const reason: unknown = signal.reason;
  const by_user = reason === undefined || (reason as { name?: unknown } | null)?.name === 'AbortError';
  return by_user ? STOPPED_BY_USER : failure_text(reason);
}

type Outcome = { denied: true } | { stopped: string } | { success: boolean; output: string };

// The policy check, the run and its action-log entry: shared by the executor and by the intent
// rules that send messages or change system settings. Nothing runs once the signal is raised;
// such a call is logged as cut short, approved only if it had been allowed by then, apart from
// the user's own refusal.
async function run_with_policy(tool: string, args: ToolArgs, run: () => Promise<string | null | undefined>, signal?: AbortSignal): Promise<Outcome> {
  const permission = await check_tool_permission(tool, args, signal);
  if (permission === 'refused') {
    log_action({ tool, args, result: 'Denied by policy', success: false, approved: false, automated: false, undoable: false });
    return { denied: true };
  }
  if (signal?.aborted) {
    const text = cut_short_text(signal);
    log_action({ tool, args, result: text, success: false, approved: permission === 'allowed', automated: false, undoable: false });
    return { stopped: text };
  }
  try {
    const output = await run();
    if (typeof output !== 'string') throw new Error(`No output from ${tool}`);
    log_action({ tool, args, result: output.slice(0, LOGGED_OUTPUT_MAX), success: true, approved: true, automated: false, undoable: UNDOABLE.has(tool) });
    return { success: true, output };
  } catch (error) {
    const text = failure_text(error);
    log_action({ tool, args, result: text, success: false, approved: true, automated: false, undoable: false });
    return { success: false, output: text };
  }
}

export class PolicyDenied extends Error {
  constructor(readonly tool: string) {
    super(denial_text(tool));
    this.name = 'PolicyDenied';
  }
}

// For the intent rules: the action's output, or a failure (PolicyDenied when the policy said no,
// else the failure's text).
export async function run_guarded(tool: string, args: ToolArgs, run: () => Promise<string>, signal?: AbortSignal): Promise<string> {
  const outcome = await run_with_policy(tool, args, run, signal);
  if ('denied' in outcome) throw new PolicyDenied(tool);
  if ('stopped' in outcome) throw new Error(outcome.stopped);
  if (!outcome.success) throw new Error(outcome.output);
  return outcome.output;
}

// `signal` is the caller's (the turn's, or an agent's with its time limit): an approval asked under
// it is withdrawn when it is raised.
export async function execute_tool_call(call: ToolCall, signal?: AbortSignal): Promise<ToolResult> {
  const tool = resolve_tool_name(call.name);
  const requestedTool = call.originalName || call.name;
  if (bridge_mode() === 'unavailable') return { tool, requestedTool, success: false, output: NO_DEVICE };
  const entry = TOOL_REGISTRY.get(tool);
  if (!entry) return { tool, requestedTool, success: false, output: `Unknown tool: ${requestedTool}` };

  const started = Date.now();
  const outcome = await run_with_policy(tool, call.args, () => entry.handler(call.args), signal);
  if ('denied' in outcome) return { tool, requestedTool, success: false, output: denial_text(requestedTool) };
  if ('stopped' in outcome) return { tool, requestedTool, success: false, output: outcome.stopped };
  const { success, output } = outcome;
  if (success) console.log(`[Kivo Tools] Executed ${requestedTool} -> ${tool} (${output.length} chars)`);
  else console.warn(`[Kivo Tools] ${requestedTool} -> ${tool} failed (${output.length} chars)`);
  try {
    emit_tool_outcome(tool, success, Date.now() - started);
  } catch {
    // the cognitive modules never stop a tool
  }
  return { tool, requestedTool, success, output, outputLength: output.length };
}

export function format_results(results: readonly ToolResult[]): string {
  return results.map((r) => `[${r.tool}] ${r.success ? 'OK' : 'ERROR'}: ${r.output}`).join('\n\n');
}

// Runs the calls one after another. With an agent's name, only that agent's own tools run. A
// raised signal stops before the next call and withdraws an approval that waits.
export async function execute_tool_calls(calls: readonly ToolCall[], agent_name?: string, signal?: AbortSignal): Promise<{ results: ToolResult[]; formatted: string }> {
  let runnable = calls.map((call) => ({ ...call, name: resolve_tool_name(call.name), originalName: call.originalName || call.name }));
  const agent = agent_name === undefined ? undefined : find_agent(agent_name);
  if (agent) {
    const blocked = runnable.filter((call) => !agent.tools.includes(call.name));
    if (blocked.length > 0) {
      console.warn(`[Agent] Blocked ${blocked.map((c) => c.name).join(', ')} — not in ${agent.displayName}'s allowed tools`);
      runnable = runnable.filter((call) => agent.tools.includes(call.name));
    }
  }
  const results: ToolResult[] = [];
  for (const call of runnable) {
    signal?.throwIfAborted();
    results.push(await execute_tool_call(call, signal));
  }
  return { results, formatted: format_results(results) };
}
