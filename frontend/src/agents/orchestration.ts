// Orchestration call: a long or many-sided local request is handed to the native orchestrator,
// which splits it into subtasks, runs one worker per subtask and joins their answers. Outside the
// desktop one plain local chat stands in for it.
import { is_desktop_app } from '../platform/bridge';
import { orchestrate } from '../platform/commands';
import { server_base } from '../chat/local_model';
import { body_text, deadline, failure_message } from '../chat/net';

export type SubtaskStatus = 'pending' | 'running' | 'completed' | 'failed';

export interface SubtaskOutcome {
  id: string;
  description: string;
  tools: string[];
  requiresCloud: boolean;
  status: SubtaskStatus;
  result?: string;
}

export interface OrchestrationOutcome {
  taskId: string;
  subtaskResults: SubtaskOutcome[];
  finalResponse: string;
  agentsUsed: number;
  durationMs: number;
}

export const COMPLEX_WORDS: readonly string[] = [
  'analyze',
  'compare',
  'research',
  'refactor',
  'review',
  'audit',
  'migrate',
  'implement',
  'design',
  'architect',
  'optimize',
  'debug',
  'explain in depth',
  'summarize',
  'synthesize',
  'create a plan',
  'step by step',
  'thorough',
  'multiple files',
  'across the codebase',
  'find all',
  'comprehensive',
  'full analysis',
];

export const SMALL_TALK_WORDS: readonly string[] = [
  'hello',
  'hi ',
  'hey',
  'thanks',
  'thank you',
  'what time',
  'who are you',
  'help',
  'quick question',
  'yes',
  'no',
  'ok',
  'remember',
  'my preference',
];

// A numbered item, "and then", a ";" before more words, or a word that adds a further point.
const LIST_SIGN = /\d\.[ \t]|and\s+then|;\s*\w|\b(also|additionally|furthermore|moreover)\b/i;

// Whether a request is worth splitting among several agents. Words match as plain substrings,
// so "know" counts as small talk (it holds "no").
export function is_complex_request(text: string): boolean {
  const lower = text.toLowerCase();
  if (lower.length < 30) return false;
  if (lower.length < 100 && SMALL_TALK_WORDS.some((w) => lower.includes(w))) return false;
  if (lower.length > 200) return true;
  const complex = COMPLEX_WORDS.filter((w) => lower.includes(w)).length;
  return complex >= 2 || (complex >= 1 && LIST_SIGN.test(lower));
}

type Fields = Record<string, unknown>;

function field(object: Fields, snake: string, camel: string): unknown {
  return object[snake] ?? object[camel];
}

const text_or = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);
const number_or = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

const KNOWN_STATUSES: readonly SubtaskStatus[] = ['completed', 'failed', 'running'];

// A status arrives as a text in any case, or as an object tagged by its first key.
export function read_status(value: unknown): SubtaskStatus {
  let name: unknown = value;
  if (value !== null && typeof value === 'object' && !Array.isArray(value)) name = Object.keys(value)[0];
  if (typeof name !== 'string') return 'pending';
  const lower = name.toLowerCase();
  return (KNOWN_STATUSES as readonly string[]).includes(lower) ? (lower as SubtaskStatus) : 'pending';
}

function read_subtask(value: unknown): SubtaskOutcome {
  const s = (value !== null && typeof value === 'object' ? value : {}) as Fields;
  const outcome: SubtaskOutcome = {
    id: text_or(s.id, ''),
    description: text_or(s.description, ''),
    tools: Array.isArray(s.tools) ? s.tools.filter((t): t is string => typeof t === 'string') : [],
    requiresCloud: field(s, 'requires_cloud', 'requiresCloud') === true,
    status: read_status(s.status),
  };
  if (typeof s.result === 'string') outcome.result = s.result;
  return outcome;
}

// The command's answer under either spelling of its keys; anything missing takes its default.
export function read_outcome(answer: unknown): OrchestrationOutcome {
  const a = (answer !== null && typeof answer === 'object' && !Array.isArray(answer) ? answer : {}) as Fields;
  const subtasks = field(a, 'subtask_results', 'subtaskResults');
  return {
    taskId: text_or(field(a, 'task_id', 'taskId'), ''),
    subtaskResults: Array.isArray(subtasks) ? subtasks.map(read_subtask) : [],
    finalResponse: text_or(field(a, 'final_response', 'finalResponse'), ''),
    agentsUsed: number_or(field(a, 'agents_used', 'agentsUsed'), 0),
    durationMs: number_or(field(a, 'duration_ms', 'durationMs'), 0),
  };
}

const BROWSER_SYSTEM = 'You are Kivo, a helpful AI assistant. Provide a thorough, well-structured response.';
const BROWSER_LIMIT_MS = 120000;

// One answer of the local model without the desktop orchestrator.
async function orchestrate_in_browser(text: string, signal?: AbortSignal): Promise<OrchestrationOutcome> {
  const started = Date.now();
  const limit = deadline(BROWSER_LIMIT_MS, signal);
  try {
    const response = await fetch(`${server_base()}/api/chat`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        model: 'gemma4',
        messages: [
          { role: 'system', content: BROWSER_SYSTEM },
          { role: 'user', content: text },
        ],
        stream: false,
        options: { temperature: 0.7, num_ctx: 8192 },
      }),
      signal: limit.signal,
    });
    if (!response.ok) {
      await body_text(response);
      throw new Error(`Ollama error (${response.status})`);
    }
    const body = (await response.json()) as { message?: { content?: unknown } } | null;
    const content = body?.message?.content;
    const answer = typeof content === 'string' && content ? content : 'No response generated.';
    return {
      taskId: `browser-${Date.now()}`,
      subtaskResults: [{ id: 'single-agent', description: text, tools: [], requiresCloud: false, status: 'completed', result: answer }],
      finalResponse: answer,
      agentsUsed: 1,
      durationMs: Date.now() - started,
    };
  } finally {
    limit.clear();
  }
}

export async function orchestrate_request(text: string, signal?: AbortSignal): Promise<OrchestrationOutcome> {
  if (!is_desktop_app()) return orchestrate_in_browser(text, signal);
  try {
    return read_outcome(await orchestrate(text));
  } catch (error) {
    console.warn('[Orchestrator] Desktop invocation failed:', error);
    throw new Error(failure_message(error) || 'Orchestration failed — is Ollama running?');
  }
}

// The work's result, or the cancellation's error as soon as the signal is raised. The work itself
// is left to finish on its own, and what it brings then is dropped.
export function until_aborted<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) {
    work.catch(() => {});
    return Promise.reject(signal.reason);
  }
  return new Promise<T>((resolve, reject) => {
    const on_abort = () => reject(signal.reason);
    signal.addEventListener('abort', on_abort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', on_abort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', on_abort);
        reject(error);
      },
    );
  });
}
