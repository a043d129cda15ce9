// Tool tags: the self-closing `<tool name="…" arg="…" />` tags a model writes into its reply,
// and the small text helpers the tool loops share. Only a model's own text is ever scanned.
import { is_registered_tool, resolve_tool_name } from './tool_registry';

export interface ToolTag {
  raw: string;
  attrsSource: string;
  start: number;
  end: number; // one past the closing ">"
}

export interface ToolIssue {
  type: 'malformed' | 'unknown';
  raw: string;
  reason: string;
}

export type ToolArgs = Record<string, string>;

export interface ToolCall {
  name: string; // registry name, after the alias table
  originalName?: string; // as the model wrote it
  args: ToolArgs;
  raw: string;
  source: 'xml' | 'native';
}

export interface ToolResult {
  tool: string;
  requestedTool: string;
  success: boolean;
  output: string;
  outputLength?: number; // absent on the early refusals
}

const TAG_OPEN = '<tool';
const ISSUE_RAW_MAX = 200;

const is_space = (c: string | undefined) => c !== undefined && /\s/.test(c);

// Sets an argument as an own property, so a model-written name such as "__proto__" is only data.
export function set_arg(args: ToolArgs, key: string, value: string): void {
  Object.defineProperty(args, key, { value, enumerable: true, writable: true, configurable: true });
}

export function scan_tool_tags(text: string): { tags: ToolTag[]; issues: ToolIssue[] } {
  const tags: ToolTag[] = [];
  const issues: ToolIssue[] = [];
  let p = 0;
  for (;;) {
    const start = text.indexOf(TAG_OPEN, p);
    if (start < 0) break;
    const after = start + TAG_OPEN.length;
    // "<tools", "<tool>" and "<tool/" are words or other markup, not tags.
    if (after < text.length && !is_space(text[after])) {
      p = after;
      continue;
    }
    let in_quote = false;
    let escape = false;
    let end = -1;
    let refused = false;
    for (let i = after; i < text.length; i++) {
      const c = text[i];
      if (escape) {
        escape = false;
        continue;
      }
      if (in_quote && c === '\\') {
        escape = true;
        continue;
      }
      if (c === '"') {
        in_quote = !in_quote;
        continue;
      }
      if (in_quote) continue;
      if (c === '/' && text[i + 1] === '>') {
        end = i + 2;
        break;
      }
      if (c === '>') {
        issues.push({ type: 'malformed', raw: text.slice(start, i + 1).slice(0, ISSUE_RAW_MAX), reason: 'Tool tag must be self-closing' });
        p = i + 1;
        refused = true;
        break;
      }
    }
    if (refused) continue;
    if (end < 0) {
      issues.push({ type: 'malformed', raw: text.slice(start).slice(0, ISSUE_RAW_MAX), reason: 'Unterminated tool tag' });
      p = after;
      continue;
    }
    tags.push({ raw: text.slice(start, end), attrsSource: text.slice(after, end - 2), start, end });
    p = end;
  }
  return { tags, issues };
}

const ATTR_NAME_CHAR = /[A-Za-z0-9_:-]/;

// The attributes of one tag: its tool name and arguments, or the reason it cannot be read.
function parse_attributes(source: string): { name: string; args: ToolArgs } | { reason: string } {
  const args: ToolArgs = {};
  let name = '';
  let i = 0;
  const skip_space = () => {
    while (i < source.length && is_space(source[i])) i++;
  };
  for (;;) {
    skip_space();
    if (i >= source.length) break;
    const name_start = i;
    while (i < source.length && ATTR_NAME_CHAR.test(source[i]!)) i++;
    const attr = source.slice(name_start, i);
    if (!attr) return { reason: 'Invalid attribute name' };
    skip_space();
    if (source[i] !== '=') return { reason: `Missing "=" after ${attr}` };
    i++;
    skip_space();
    if (source[i] !== '"') return { reason: `Attribute ${attr} must use double quotes` };
    i++;
    let value = '';
    let closed = false;
    while (i < source.length) {
      const c = source[i]!;
      if (c === '\\') {
        if (i + 1 < source.length) {
          value += source[i + 1];
          i += 2;
        } else {
          value += c;
          i++;
        }
        continue;
      }
      i++;
      if (c === '"') {
        closed = true;
        break;
      }
      value += c;
    }
    if (!closed) return { reason: `Attribute ${attr} is missing a closing quote` };
    if (attr === 'name') name = value;
    else set_arg(args, attr, value);
  }
  if (!name) return { reason: 'Tool tag is missing a name attribute' };
  return { name, args };
}

export function parse_tool_tags(text: string): { calls: ToolCall[]; issues: ToolIssue[] } {
  const { tags, issues } = scan_tool_tags(text);
  const calls: ToolCall[] = [];
  for (const tag of tags) {
    const parsed = parse_attributes(tag.attrsSource);
    if ('reason' in parsed) {
      issues.push({ type: 'malformed', raw: tag.raw, reason: parsed.reason });
      continue;
    }
    const name = resolve_tool_name(parsed.name);
    if (!is_registered_tool(name)) {
      issues.push({ type: 'unknown', raw: tag.raw, reason: `Unknown tool: ${parsed.name}` });
      continue;
    }
    calls.push({ name, originalName: parsed.name, args: parsed.args, raw: tag.raw, source: 'xml' });
  }
  return { calls, issues };
}

// Removes every well-formed tag (also those naming no registered tool); refused tags stay.
export function strip_tool_tags(text: string): string {
  const { tags } = scan_tool_tags(text);
  let kept = '';
  let p = 0;
  for (const tag of tags) {
    kept += text.slice(p, tag.start);
    p = tag.end;
  }
  return (kept + text.slice(p)).trim();
}

export function join_reply_parts(a: string, b: string): string {
  const first = a.trim();
  const second = b.trim();
  if (!first) return second;
  if (!second) return first;
  return `${first}\n\n${second}`;
}

export function results_block(text: string, formatted: string): string {
  return join_reply_parts(text, `Tool results:\n${formatted}`).trim();
}

export function follow_up_text(formatted: string): string {
  return `Tool results:\n${formatted}\n\nBased on these results, continue your response to the user.`;
}

// A rough count for diagnostic lines only.
export function estimate_tokens(text: string): number {
  return Math.ceil(text.length / 4);
}

export interface NativeToolCall {
  id?: string;
  function: { name: string; arguments?: Record<string, unknown> | null };
}

// Arguments arrive as JSON values; the registry takes text. Lists and objects keep their JSON
// form, so a tool that reads JSON (batch) gets what the model meant.
function argument_text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function native_call_to_tool_call(call: NativeToolCall): ToolCall {
  const args: ToolArgs = {};
  const given = call.function.arguments;
  if (given && typeof given === 'object') {
    for (const [key, value] of Object.entries(given)) {
      if (value === null || value === undefined) continue;
      set_arg(args, key, argument_text(value));
    }
  }
  const name = call.function.name;
  return { name: resolve_tool_name(name), originalName: name, args, raw: JSON.stringify(call), source: 'native' };
}
