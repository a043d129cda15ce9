// Tool policy and action log: each tool allowed, asked for or denied, and every run logged.
import { read_array, read_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export type ToolDecision = 'allow' | 'ask' | 'deny';

export interface ActionLogEntry {
  tool: string;
  at: string;
  [field: string]: unknown;
}

let policy: Record<string, ToolDecision> = {};
let action_log: ActionLogEntry[] = [];

export function load_tool_policy(): void {
  const stored = read_json(STORAGE_KEYS.tool_policy);
  policy = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, ToolDecision>) : {};
}

export function load_action_log(): void {
  action_log = read_array<ActionLogEntry>(STORAGE_KEYS.action_log).slice(0, 100);
}

export function tool_decision(tool: string): ToolDecision {
  return policy[tool] ?? 'ask';
}

export function recent_actions(): readonly ActionLogEntry[] {
  return action_log;
}
