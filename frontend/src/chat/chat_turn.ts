// The chat turn: everything between sending the composer's text and saving the conversation —
// loop-mode queueing, the messages, the system prompt, intents and agents, routing, the answer
// from the local model server or a hosted model, the tool loops, the failure texts, and the
// training log, daily note and follow-ups after a reply. Also the step function of the
// autonomous runner.
import { get_valid_session } from '../account/account_client';
import { queue_autonomous_goal, type LoopEntry, type LoopQueue, type RunnerEvent, type StepOutcome, type StepRequest } from '../agents/autonomous';
import { needs_multi_agent, run_multi_agent, team_reply } from '../agents/multi_agent';
import { is_complex_request, orchestrate_request, until_aborted } from '../agents/orchestration';
import { reflect_on_strategies } from '../behaviours/cognitive';
import type { AlertCard } from '../behaviours/heartbeat';
import { log_training_interaction } from '../platform/bridge';
import { append_daily_memory, imessage_set_active } from '../platform/commands';
import { is_intent_status, run_intent } from '../tools/intents';
import { run_native_tool_loop, run_xml_tool_loop, running_line, RUNNING_LINE_AT_END } from '../tools/tool_loops';
import { join_reply_parts } from '../tools/tool_tags';
import { stream_cloud_proxy, stream_hosted_api, type CloudConfig, type CloudMessage } from './cloud';
import type { ChatMessage, Conversation } from './conversations';
import { follow_ups_for, type FollowUp } from './follow_ups';
import { answers_on_port, stream_local_chat_text, type ChatRequestMessage } from './local_model';
import { MODEL_TIERS, model_for_role, port_for_tier, type ComposerMode, type TierName } from './model_tiers';
import { failure_message } from './net';
import { resolve_local_target, route_message, type RouteDecision } from './routing';
import { set_forced_target, type ForcedTarget } from './route_switch';
import { build_prompt_parts } from './system_prompt';
import { record_user_message } from './user_signals';

export type Presence = 'idle' | 'thinking' | 'focused' | 'happy' | 'excited' | 'listening';

// What the turn reads from the frame at the moment it starts.
export interface TurnSettings {
  mode: ComposerMode;
  routing: ForcedTarget;
  cloud: CloudConfig;
  key_pending?: boolean; // the key is still being read from the protected store
  chosen_tier: TierName | null;
  chosen_other: string | null;
  memory: unknown; // the memory snapshot of this sign-in
  server_online: boolean; // the local model server answered the last probe
  model_test_failed: boolean; // the last model test failed
  ports: number[]; // where the local model server answers
  desktop: boolean;
}

// What the turn does to the frame. The composer is the frame's: it is cleared of the text sent as
// it is sent, and what the user types after that is theirs, however long the turn takes to start.
export interface TurnHost {
  settings: () => TurnSettings;
  conversation: () => Conversation | null; // the selected one
  start_conversation: (conversation: Conversation) => void; // put first and select
  show: (conversation: Conversation) => void; // the conversation as it now stands; no save
  save: (conversation: Conversation) => Promise<void>;
  set_running: (running: boolean) => void;
  set_presence: (presence: Presence) => void;
  set_follow_ups: (suggestions: FollowUp[]) => void;
  open_canvas: (html: string) => void;
  local_works: () => void; // a local answer came through
  add_loop_entry: (entry: LoopEntry) => void;
}

const HISTORY_LENGTH = 20;
const ACTIVE_MS = 120000;

const SWITCHING_TO_CLOUD = '_Switching to cloud…_';
const AGENTS_STATUS = '_Routing to specialist agents..._';
const ORCHESTRATING = 'Decomposing task into parallel subtasks...';
const TIMED_OUT = 'Request timed out — the model may still be loading. Try again in a moment.';
export const KEY_STILL_LOADING = 'Your API key is still loading. Try again in a moment.';

// A hosted request while the user's key is still unknown: it goes nowhere, rather than to the
// maker's proxy in place of the user's own key.
class KeyStillLoading extends Error {
  constructor() {
    super(KEY_STILL_LOADING);
    this.name = 'KeyStillLoading';
  }
}

let running = false;
let cancel: AbortController | null = null;
let activity_timer: ReturnType<typeof setTimeout> | undefined;
let presence_timer: ReturnType<typeof setTimeout> | undefined;

export function is_turn_running(): boolean {
  return running;
}

// The composer's Stop: aborts whichever request of the running turn is in flight.
export function stop_generation(): void {
  cancel?.abort();
}

// Tells the message monitor the user is here, and two minutes after the last turn began that
// they are not. The desktop program has no such commands; their refusal is ignored.
function mark_user_active(): void {
  imessage_set_active(true).catch(() => {});
  clearTimeout(activity_timer);
  activity_timer = setTimeout(() => {
    imessage_set_active(false).catch(() => {});
  }, ACTIVE_MS);
}

// Streamed text reaches the frame at most once per animation frame, however fast it arrives;
// flush() hands over what is pending at once.
export function frame_painter<T>(paint: (value: T) => void, schedule: (run: () => void) => unknown = next_frame) {
  let pending: { value: T } | null = null;
  let scheduled = false;
  return {
    paint(value: T) {
      pending = { value };
      if (scheduled) return;
      scheduled = true;
      schedule(() => {
        scheduled = false;
        if (!pending) return;
        const { value: latest } = pending;
        pending = null;
        paint(latest);
      });
    },
    flush() {
      if (!pending) return;
      const { value } = pending;
      pending = null;
      paint(value);
    },
  };
}

function next_frame(run: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

type FailureKind = { local: boolean; abort: boolean; network: boolean };

export function classify_failure(message: string): FailureKind {
  return {
    local: /model failed to load|Ollama error|unavailable on this hardware|max retries exceeded/.test(message),
    abort: /aborted|AbortError/.test(message),
    network: /fetch|NetworkError|Failed to fetch/.test(message),
  };
}

// The assistant message's text after a failure that the cloud did not rescue.
export function failure_text(message: string): string {
  const kind = classify_failure(message);
  if (kind.local) return message;
  if (kind.abort) return TIMED_OUT;
  return `Connection error: ${message}. Is Ollama running?`;
}

function word_count(text: string): number {
  return text.split(/\s+/).filter((w) => w).length;
}

// The first fenced html block of a reply, for the canvas.
export function canvas_html(reply: string): string | null {
  const start = reply.indexOf('```html\n');
  if (start < 0) return null;
  const body = start + '```html\n'.length;
  const end = reply.indexOf('```', body);
  return end < 0 ? reply.slice(body) : reply.slice(body, end);
}

// One running turn: the conversation as it stands and the assistant message inside it.
class Turn {
  conversation: Conversation;
  reply = '';
  // The model's own words when the reply also shows tool results; only these are searched for
  // tool tags.
  model_text: string | null = null;
  system = ''; // the system prompt of every request of the turn
  // The message shows a waiting status rather than the reply: such a text is never kept.
  showing_status = false;
  private readonly painter;

  constructor(
    host: TurnHost,
    conversation: Conversation,
    private readonly assistant_id: string,
  ) {
    this.conversation = conversation;
    this.painter = frame_painter<Conversation>((c) => host.show(c));
  }

  get assistant(): ChatMessage {
    return this.conversation.messages.find((m) => m.id === this.assistant_id)!;
  }

  update(patch: Partial<ChatMessage>, now = false): void {
    if ('content' in patch) this.showing_status = false;
    this.conversation = {
      ...this.conversation,
      messages: this.conversation.messages.map((m) => (m.id === this.assistant_id ? { ...m, ...patch } : m)),
    };
    this.painter.paint(this.conversation);
    if (now) this.painter.flush();
  }

  status(text: string, model?: 'local' | 'cloud'): void {
    this.update({ content: text, thinking: true, ...(model ? { model } : {}) }, true);
    this.showing_status = true;
  }

  // Ends thinking. A status still shown gives way to the reply received so far (often none).
  finish(): void {
    this.update(this.showing_status ? { content: this.reply, thinking: false } : { thinking: false });
  }

  append(piece: string): void {
    this.reply += piece;
    this.update({ content: this.reply });
  }

  set_reply(text: string): void {
    this.reply = text;
    this.update({ content: text });
  }

  // The reply so far with a status under it (the running-tools line): the status is shown, never
  // kept — Stop or a failure leaves the reply alone.
  reply_with_status(text: string, status: string): void {
    this.set_reply(text);
    if (!status) return;
    this.update({ content: join_reply_parts(text, status) });
    this.showing_status = true;
  }

  flush(): void {
    this.painter.flush();
  }
}

const DOWNLOAD_STATUS = /^_Downloading .*\.\.\. \d+%_$/;

// Whether a text is one of the statuses an assistant message shows while it waits, never a reply.
// Conversations saved before statuses were kept out of replies may still hold one.
export function is_status_text(content: string): boolean {
  if ([SWITCHING_TO_CLOUD, AGENTS_STATUS, ORCHESTRATING].includes(content) || DOWNLOAD_STATUS.test(content)) return true;
  if (RUNNING_LINE_AT_END.test(content) && !content.includes('\n')) return true;
  return content.length > 2 && content.startsWith('_') && content.endsWith('_') && is_intent_status(content.slice(1, -1));
}

// An assistant message's reply: no status, and no running-tools line left under the text.
export function reply_text(content: string): string {
  return is_status_text(content) ? '' : content.replace(RUNNING_LINE_AT_END, '');
}

function history_of(before: ChatMessage[]): ChatRequestMessage[] {
  return before
    .filter((m) => typeof m.content === 'string')
    .map((m) => ({ role: m.role as ChatRequestMessage['role'], content: m.role === 'assistant' ? reply_text(m.content) : m.content }))
    .filter((m) => m.content !== '')
    .slice(-HISTORY_LENGTH);
}

async function stream_into(turn: Turn, pieces: AsyncIterable<string>): Promise<void> {
  for await (const piece of pieces) turn.append(piece);
}

// The cloud answer: the user's own key goes to the hosted API, else the account's session to the
// maker's proxy.
async function stream_cloud(turn: Turn, history: ChatRequestMessage[], settings: TurnSettings, system: string, signal: AbortSignal, token?: string): Promise<void> {
  const messages = history as CloudMessage[];
  const cloud = settings.cloud;
  if (cloud.apiKey) return stream_into(turn, stream_hosted_api(messages, cloud, system, signal));
  if (settings.key_pending) throw new KeyStillLoading();
  const session = token ?? (await get_valid_session());
  if (!session) throw new Error('No session — please sign in again');
  return stream_into(turn, stream_cloud_proxy(messages, session, cloud, system, signal));
}

// The local answer: in the desktop through the native tool loop, falling back
// to a plain stream when the loop fails or says nothing.
async function stream_local(turn: Turn, history: ChatRequestMessage[], model: string, system: string, signal: AbortSignal, port: number, desktop: boolean): Promise<void> {
  const loop = desktop ? run_native_tool_loop(history, { model, system, signal, port }) : null;
  if (loop) {
    let text = '';
    const running_tools: string[] = [];
    const show = () => turn.reply_with_status(text, running_tools.length ? running_line(running_tools) : '');
    try {
      let final: { content: string; usedTools: boolean; modelText: string } | null = null;
      for await (const event of loop) {
        if (event.type === 'text') text = event.content;
        else if (event.type === 'tool_call') running_tools.push(event.tool.originalName || event.tool.name);
        else if (event.type === 'tool_result') {
          const at = running_tools.indexOf(event.result.requestedTool);
          if (at >= 0) running_tools.splice(at, 1);
        } else final = event;
        if (final) break;
        show();
      }
      if (final && (final.content.trim() || final.usedTools)) {
        turn.set_reply(final.content);
        turn.model_text = final.modelText;
        return;
      }
      console.warn('[Kivo Tools] Native local tool loop returned empty content, falling back to XML tool loop');
    } catch (error) {
      if (signal.aborted) throw error;
      console.warn('[Kivo Tools] Native local tool loop failed, falling back to XML tool loop:', error);
    }
    turn.set_reply('');
  }
  await stream_into(turn, stream_local_chat_text(history, { model, system, signal, port }));
}

export async function send_chat_message(host: TurnHost, composer_text: string): Promise<void> {
  if (!composer_text.trim() || running) return;
  const settings = host.settings();
  const text = composer_text.trim();

  if (settings.mode === 'loop') {
    try {
      const id = await queue_autonomous_goal(text);
      host.add_loop_entry({ id, goal: text, status: 'queued', priority: 5, step_count: 0, max_steps: 50, created_at: Date.now() });
    } catch (error) {
      console.warn('[Loop] Queue failed:', error);
    }
    return;
  }

  running = true;
  clearTimeout(presence_timer);
  mark_user_active();
  set_forced_target(settings.routing);

  const now = new Date();
  let conversation = host.conversation();
  if (!conversation) {
    conversation = { id: crypto.randomUUID(), title: composer_text.slice(0, 50), messages: [], createdAt: now };
    host.start_conversation(conversation);
  }
  const earlier = conversation.messages;
  const user: ChatMessage = { id: crypto.randomUUID(), role: 'user', content: text, timestamp: now };
  const assistant: ChatMessage = { id: crypto.randomUUID(), role: 'assistant', content: '', timestamp: now, thinking: true };
  const turn = new Turn(
    host,
    {
      ...conversation,
      title: earlier.length === 0 ? composer_text.slice(0, 50) : conversation.title,
      messages: [...earlier, user, assistant],
    },
    assistant.id,
  );
  host.show(turn.conversation);
  host.set_running(true);
  host.set_presence('thinking');
  host.set_follow_ups([]);
  const controller = new AbortController();
  cancel = controller;
  const signal = controller.signal;

  let history: ChatRequestMessage[] = [];
  try {
    const parts = await build_prompt_parts(text, settings.desktop, settings.memory);
    const system = parts.prompt;
    turn.system = system;
    record_user_message(text);

    const intent = settings.desktop ? await run_intent(text, user.id, (status) => turn.status(status), signal) : { text, ran: false };
    if (settings.desktop && !intent.ran && needs_multi_agent(text)) {
      try {
        turn.status(AGENTS_STATUS);
        const context = { persona: system, memoryContext: parts.memory, dreamContext: parts.long_term, observerContext: parts.observations };
        const result = await until_aborted(run_multi_agent(text, context, { signal }), signal);
        turn.set_reply(team_reply(result));
        turn.update({ thinking: false }, true);
        return;
      } catch (error) {
        if (signal.aborted) {
          turn.set_reply('');
          throw error;
        }
        console.warn('[Kivo] Subagent execution failed, falling back to normal routing:', error);
      }
    }

    const route = await route_message(text, settings.mode, settings.cloud, true, settings.routing);
    const target = await resolve_local_target(
      route,
      settings.chosen_other,
      settings.chosen_tier,
      settings.ports,
      (name, percent) => turn.status(`_Downloading ${name}... ${percent}%_`),
      undefined,
      signal,
    );
    const decision: RouteDecision = target.decision;
    turn.update({ model: decision.target }, true);

    history = [...history_of(earlier), { role: 'user', content: intent.text }];
    const local_only = settings.routing === 'local';
    // Where the reply came from; the tool loop's follow-ups go there too.
    let answered: 'local' | 'cloud' = decision.target;

    if (decision.target === 'local' && settings.server_online && is_complex_request(text)) {
      turn.status(ORCHESTRATING, 'local');
      try {
        // Stop ends the wait at once; the native run goes on by itself and its answer is dropped.
        const outcome = await until_aborted(orchestrate_request(text, signal), signal);
        turn.set_reply(outcome.finalResponse);
        turn.update({
          thinking: false,
          orchestration: {
            agentsUsed: outcome.agentsUsed,
            durationMs: outcome.durationMs,
            subtaskDescriptions: outcome.subtaskResults.slice(0, 5).map((s) => s.description),
          },
        });
      } catch (error) {
        if (signal.aborted) {
          turn.set_reply('');
          throw error;
        }
        console.warn('[Orchestrator] Falling back to single-agent mode');
        turn.set_reply('');
        const plain = [...history_of(earlier), { role: 'user' as const, content: text }];
        await stream_into(turn, stream_local_chat_text(plain, { model: decision.model, system, signal, port: target.port }));
      }
    } else if (decision.target === 'cloud') {
      await stream_cloud(turn, history, settings, system, signal);
    } else if (!settings.model_test_failed || settings.chosen_other || settings.server_online || local_only) {
      await stream_local(turn, history, decision.model, system, signal, target.port, settings.desktop);
      host.local_works();
    } else {
      console.log('[Kivo] Local unavailable — auto-fallback to free cloud');
      turn.update({ model: 'cloud' }, true);
      answered = 'cloud';
      await stream_cloud(turn, history, settings, system, signal);
    }

    if (settings.desktop && turn.reply) {
      const final = await run_xml_tool_loop({
        user_text: text,
        target: answered,
        model: decision.model,
        port: target.port,
        system,
        signal,
        cloud: settings.cloud,
        reply: turn.reply,
        model_text: turn.model_text ?? undefined,
        show: (content) => turn.update({ content }),
        show_running: (reply, line) => turn.reply_with_status(reply, line),
        set_focused: () => host.set_presence('focused'),
      });
      turn.set_reply(final);
    }

    if (turn.reply) {
      await log_training_interaction(text, turn.reply, decision.target);
      if (settings.desktop) {
        const entry = `${text.slice(0, 80)} → ${turn.reply.slice(0, 100).replace(/\r\n|\r|\n/g, ' ')}`;
        await append_daily_memory(entry).catch(() => {});
      }
      host.set_follow_ups(follow_ups_for(turn.reply));
    }
    turn.finish();
  } catch (error) {
    await handle_failure(turn, error, signal, history, settings);
  } finally {
    await wrap_up(host, turn);
  }
}

// Whatever failed between the prompt and the follow-ups ends here, as text in the assistant
// message. A failed local model gets one more chance in the cloud — unless the user keeps the
// chat local.
async function handle_failure(turn: Turn, error: unknown, signal: AbortSignal, history: ChatRequestMessage[], settings: TurnSettings): Promise<void> {
  if (signal.aborted) {
    turn.finish();
    return;
  }
  if (error instanceof KeyStillLoading) {
    turn.set_reply(error.message);
    turn.update({ thinking: false });
    return;
  }
  const message = failure_message(error) || 'Unknown error';
  const kind = classify_failure(message);
  const session = await get_valid_session().catch(() => null);
  if (kind.local && !kind.abort && !kind.network && session && settings.routing !== 'local') {
    console.warn('[Kivo] Local model failed — falling back to cloud proxy');
    turn.reply = '';
    turn.status(SWITCHING_TO_CLOUD, 'cloud');
    try {
      await stream_cloud(turn, history, settings, turn.system, signal, session);
      turn.update({ content: turn.reply, thinking: false });
    } catch (fallback) {
      if (signal.aborted) return turn.finish();
      turn.set_reply(`Local model failed. Cloud fallback also failed: ${failure_message(fallback) || 'Cloud fallback failed'}`);
      turn.update({ thinking: false });
    }
    return;
  }
  turn.set_reply(failure_text(message));
  turn.update({ thinking: false });
}

async function wrap_up(host: TurnHost, turn: Turn): Promise<void> {
  turn.flush();
  running = false;
  cancel = null;
  host.set_running(false);
  const excited = word_count(turn.reply) > 200;
  host.set_presence(excited ? 'excited' : 'happy');
  presence_timer = setTimeout(() => host.set_presence('idle'), excited ? 5000 : 3500);
  host.show(turn.conversation);
  try {
    await host.save(turn.conversation);
  } catch {
    // the conversation client never fails; nothing more to do
  }
  await reflect_on_strategies().catch(() => {});
  const html = canvas_html(turn.assistant.content);
  if (html !== null) host.open_canvas(html);
}

// ---------------------------------------------------------------- autonomous steps

export const STEP_SYSTEM_PROMPT =
  'You are working autonomously on a user-assigned goal. Complete ONE concrete step per reply. When the goal is fully achieved, end your reply with [TASK_COMPLETE]. Be brief and action-oriented. No meta-commentary.';

function checkpoint_messages(previous: string | null): ChatRequestMessage[] {
  if (!previous) return [];
  try {
    const list = JSON.parse(previous) as unknown;
    return Array.isArray(list) ? (list as ChatRequestMessage[]) : [];
  } catch {
    return [];
  }
}

// One step of a loop task: a background generation on the chat role's local model.
export async function run_autonomous_step(goal: string, request: StepRequest): Promise<StepOutcome> {
  const model = model_for_role('chat').ollamaName || MODEL_TIERS.balanced.ollamaName;
  const previous = checkpoint_messages(request.previousMessages);
  const messages: ChatRequestMessage[] = previous.length
    ? [...previous.slice(-10), { role: 'user', content: `Continue working toward the goal: ${goal}` }]
    : [{ role: 'user', content: goal }];
  const port = (await answers_on_port(port_for_tier('balanced'))) ? port_for_tier('balanced') : port_for_tier('power');
  let text = '';
  for await (const piece of stream_local_chat_text(messages, { model, temperature: 0.4, system: STEP_SYSTEM_PROMPT, port, isBackground: true })) {
    text += piece;
  }
  return { text: text.replace('[TASK_COMPLETE]', '').trim(), done: text.includes('[TASK_COMPLETE]') };
}

// ---------------------------------------------------------------- runner events

// The frame's loop queue after a runner event, and the alert card a finished task raises.
export function apply_runner_event(queue: LoopQueue, event: RunnerEvent, now: number = Date.now()): { queue: LoopQueue; alert: AlertCard | null } {
  const change = (patch: Partial<LoopEntry>) => queue.entries.map((e) => (e.id === event.taskId ? { ...e, ...patch } : e));
  switch (event.type) {
    case 'queued':
      return { queue: { ...queue, busy: true }, alert: null };
    case 'step':
      return { queue: { ...queue, entries: change({ step_count: event.step, status: 'running' }) }, alert: null };
    case 'complete':
      return {
        queue: { entries: change({ status: 'done', result: event.result }), busy: false },
        alert: {
          id: `loop_done_${event.taskId}_${now}`,
          title: 'Autonomous task complete',
          body: event.result.slice(0, 120),
          emoji: '✓',
          priority: 'medium',
          timestamp: now,
        },
      };
    case 'failed':
      return { queue: { entries: change({ status: 'failed', result: event.reason }), busy: false }, alert: null };
    case 'paused':
      return { queue: { entries: change({ status: 'paused' }), busy: false }, alert: null };
  }
}
