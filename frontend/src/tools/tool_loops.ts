// The two tool loops of a chat turn. The native loop offers the local model six tools through
// the model server's own tool calls; the XML loop runs the tool tags of a finished reply and asks
// the same model to go on. Only a model's own words are searched for tags: tool outputs never
// are, so a file or a page that holds a tag cannot make it run.
import { get_valid_session } from '../account/account_client';
import { stream_cloud_proxy, stream_hosted_api } from '../chat/cloud';
import { get_context_size, stream_local_chat, stream_local_chat_text } from '../chat/local_model';
import { imessage_mark_contacted } from '../platform/commands';
import { take_capture } from './capture_slot';
import { execute_tool_calls } from './tool_executor';
import {
  estimate_tokens,
  follow_up_text,
  join_reply_parts,
  native_call_to_tool_call,
  parse_tool_tags,
  results_block,
  strip_tool_tags,
  type NativeToolCall,
  type ToolCall,
  type ToolResult,
} from './tool_tags';

// ---------------------------------------------------------------- what the loops talk to

export interface LoopMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string;
  images?: string[];
  [field: string]: unknown;
}

export type LoopStreamEvent = { type: 'text'; content: string } | { type: 'tool_call'; toolCall: NativeToolCall } | { type: 'done' };

export interface LocalStreamOptions {
  model?: string;
  temperature?: number;
  system?: string;
  signal?: AbortSignal | null;
  tools?: unknown[];
  port?: number | null;
}

export interface CloudLoopMessage {
  role: 'user' | 'assistant';
  content: string | Array<Record<string, unknown>>;
}

export interface LoopCloudConfig {
  apiKey?: string;
  model: string;
  maxTokens: number;
}

// The model clients the loops stream from.
export interface LoopModels {
  stream_local_chat(messages: LoopMessage[], options: LocalStreamOptions): AsyncIterable<LoopStreamEvent>;
  stream_local_chat_text(messages: LoopMessage[], options: LocalStreamOptions): AsyncIterable<string>;
  stream_hosted_api(messages: CloudLoopMessage[], config: LoopCloudConfig, system?: string, signal?: AbortSignal | null): AsyncIterable<string>;
  stream_cloud_proxy(messages: CloudLoopMessage[], access_token: string, config: LoopCloudConfig, system?: string, signal?: AbortSignal | null): AsyncIterable<string>;
  get_valid_session(): Promise<string | null>;
  context_size(): number;
}

// The page's own clients: the local model server, the hosted API and the maker's proxy.
export const CHAT_MODELS: LoopModels = {
  stream_local_chat: (messages, options) => stream_local_chat(messages, options),
  stream_local_chat_text: (messages, options) => stream_local_chat_text(messages, options),
  stream_hosted_api: (messages, config, system, signal) =>
    stream_hosted_api(messages, { apiKey: config.apiKey ?? '', model: config.model, maxTokens: config.maxTokens }, system, signal),
  stream_cloud_proxy: (messages, token, config, system, signal) => stream_cloud_proxy(messages, token, config, system, signal),
  get_valid_session: () => get_valid_session(),
  context_size: () => get_context_size(),
};

// ---------------------------------------------------------------- native loop

const string_property = (description: string) => ({ type: 'string', description });

function schema(name: string, description: string, properties: Record<string, { type: string; description: string }>, required: string[]) {
  return { type: 'function', function: { name, description, parameters: { type: 'object', properties, required } } };
}

export const NATIVE_TOOL_SCHEMAS = [
  schema('read_file', 'Read the contents of a file from disk', { path: string_property('Absolute or relative file path') }, ['path']),
  schema('list_files', 'List files and directories in a given path', { directory: string_property('Directory path to list') }, []),
  schema(
    'search_code',
    'Search for a pattern in source code files',
    { query: string_property('Search pattern (regex)'), file_pattern: string_property('Glob pattern to filter files') },
    ['query'],
  ),
  schema('run_command', 'Execute a shell command and return output', { command: string_property('Shell command to execute') }, ['command']),
  schema('git_status', 'Get the git status of the current repository', { path: string_property('Path to the git repository') }, []),
  schema(
    'write_file',
    'Write content to a file on disk',
    { path: string_property('File path to write to'), content: string_property('Content to write') },
    ['path', 'content'],
  ),
];

const NATIVE_NOTE =
  'IMPORTANT: Use the provided native tool-calling interface whenever you need a tool.\n' +
  'Do NOT emit XML tags like <tool ... /> in local chat. Call the native tool directly with structured arguments.';

export const DEFAULT_MAX_ROUNDS = 8;

export type NativeLoopEvent =
  | { type: 'text'; content: string; round: number }
  | { type: 'tool_call'; tool: ToolCall; round: number }
  | { type: 'tool_result'; result: ToolResult; round: number }
  // `modelText` is the model's own words; `content` may also hold the last tool results.
  | { type: 'done'; content: string; round: number; usedTools: boolean; modelText: string };

export interface NativeLoopOptions {
  model: string;
  temperature?: number;
  system?: string;
  signal?: AbortSignal | null;
  port?: number | null;
  maxRounds?: number;
}

export async function* run_native_tool_loop(
  messages: readonly LoopMessage[],
  options: NativeLoopOptions,
  models: LoopModels = CHAT_MODELS,
): AsyncGenerator<NativeLoopEvent, { content: string; usedTools: boolean }> {
  const max_rounds = options.maxRounds ?? DEFAULT_MAX_ROUNDS;
  const system = options.system ? `${options.system}\n\n${NATIVE_NOTE}` : NATIVE_NOTE;
  const history: LoopMessage[] = [...messages];
  let earlier = '';
  let last_results = '';
  let used_tools = false;

  for (let round = 1; round <= max_rounds; round++) {
    const before = history.reduce((sum, m) => sum + estimate_tokens(m.content), 0);
    console.log(`[Kivo Tools] Native round ${round} starting (~${before} tokens before request)`);
    let text = '';
    const calls: NativeToolCall[] = [];
    const stream = models.stream_local_chat(history, {
      model: options.model,
      temperature: options.temperature,
      system,
      signal: options.signal,
      port: options.port,
      tools: NATIVE_TOOL_SCHEMAS,
    });
    for await (const event of stream) {
      if (event.type === 'text') {
        text += event.content;
        yield { type: 'text', content: join_reply_parts(earlier, text), round };
      } else if (event.type === 'tool_call') {
        calls.push(event.toolCall);
        used_tools = true;
        const tool = native_call_to_tool_call(event.toolCall);
        console.log(`[Kivo Tools] Native tool call (${tool.source}): ${event.toolCall.function.name}`, event.toolCall.function.arguments);
        yield { type: 'tool_call', tool, round };
      }
    }

    if (calls.length === 0) {
      const model_text = join_reply_parts(earlier, text);
      const content = text.trim() ? model_text : last_results ? results_block(earlier, last_results) : earlier.trim();
      yield { type: 'done', content, round, usedTools: used_tools, modelText: model_text };
      return { content, usedTools: used_tools };
    }

    earlier = join_reply_parts(earlier, text);
    history.push({ role: 'assistant', content: text, tool_calls: calls });
    const { results, formatted } = await execute_tool_calls(calls.map(native_call_to_tool_call), undefined, options.signal ?? undefined);
    last_results = formatted;
    console.log(
      `[Kivo Tools] Injecting tool results for round ${round}: prompt~${estimate_tokens(follow_up_text(formatted))} tokens, results~${estimate_tokens(formatted)} tokens`,
    );
    for (const result of results) {
      yield { type: 'tool_result', result, round };
      history.push({ role: 'tool', content: result.output || '(empty tool output)' });
    }
  }
  throw new Error(`Native tool loop exceeded ${max_rounds} rounds`);
}

// ---------------------------------------------------------------- XML loop

export interface XmlLoopTurn {
  user_text: string; // as typed, without an intent note
  target: 'local' | 'cloud';
  model: string;
  port: number;
  system: string;
  signal: AbortSignal;
  cloud: LoopCloudConfig;
  reply: string; // the reply as shown
  model_text?: string; // the model's own words, when the reply also shows tool results
  show: (content: string) => void;
  // The reply so far with the running-tools line under it: the line is a status, never the reply.
  show_running: (reply: string, line: string) => void;
  set_focused: () => void;
}

// The status shown under the reply while tools run; the names are those the model asked for.
export const running_line = (names: readonly string[]) => `_Running: ${names.join(', ')}..._`;

// A running-tools line at the end of a text (or the whole of it).
export const RUNNING_LINE_AT_END = /(?:^|\n\n)_Running: [^\n]*\.\.\._$/;

async function continuation_stream(turn: XmlLoopTurn, stripped: string, follow_up: string, image: string | null, models: LoopModels): Promise<AsyncIterable<string>> {
  if (turn.target === 'cloud') {
    const last: CloudLoopMessage['content'] = image
      ? [
          { type: 'image', source: { type: 'base64', media_type: 'image/jpeg', data: image } },
          { type: 'text', text: follow_up },
        ]
      : follow_up;
    const messages: CloudLoopMessage[] = [
      { role: 'user', content: turn.user_text },
      { role: 'assistant', content: stripped },
      { role: 'user', content: last },
    ];
    if (turn.cloud.apiKey) return models.stream_hosted_api(messages, turn.cloud, turn.system, turn.signal);
    const token = await models.get_valid_session();
    if (!token) throw new Error('No session');
    return models.stream_cloud_proxy(messages, token, turn.cloud, turn.system, turn.signal);
  }
  const last: LoopMessage = { role: 'user', content: follow_up };
  if (image) last.images = [image];
  const messages: LoopMessage[] = [{ role: 'user', content: turn.user_text }, { role: 'assistant', content: stripped }, last];
  return models.stream_local_chat_text(messages, { model: turn.model, system: turn.system, signal: turn.signal, port: turn.port });
}

// Runs the tags of a finished reply, round after round, and answers the reply as it then stands.
// A failed continuation stream fails the loop; the message keeps what was shown last.
export async function run_xml_tool_loop(turn: XmlLoopTurn, models: LoopModels = CHAT_MODELS): Promise<string> {
  let inspect = turn.model_text ?? turn.reply;
  let message = turn.reply;
  for (let round = 1; round <= DEFAULT_MAX_ROUNDS; round++) {
    if (round >= 3) turn.set_focused();
    const { calls, issues } = parse_tool_tags(inspect);
    if (issues.length > 0) console.warn('[Kivo Tools] XML parse issues:', issues);
    if (calls.length === 0) break;

    const stripped = strip_tool_tags(inspect);
    turn.show_running(stripped, running_line(calls.map((c) => c.originalName || c.name)));
    const { results, formatted } = await execute_tool_calls(calls, undefined, turn.signal);
    calls.forEach((call, i) => {
      const to = call.args.to;
      if (call.name === 'send_imessage' && results[i]?.success && to) {
        imessage_mark_contacted(to).catch(() => {});
      }
    });

    const image = take_capture();
    const follow_up = follow_up_text(formatted);
    console.log(
      `[Kivo Tools] XML tool loop round ${round}: follow-up prompt~${estimate_tokens(follow_up)} tokens, results~${estimate_tokens(formatted)} tokens, num_ctx=${models.context_size()}`,
    );
    let continuation = '';
    for await (const piece of await continuation_stream(turn, stripped, follow_up, image, models)) {
      continuation += piece;
      turn.show(`${stripped}\n\n${continuation}`);
    }
    const stripped_continuation = strip_tool_tags(continuation);
    message = stripped_continuation ? join_reply_parts(stripped, stripped_continuation) : results_block(stripped, formatted);
    turn.show(message);
    inspect = continuation;
  }
  return message;
}
