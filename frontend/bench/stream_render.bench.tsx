// How often a streamed reply is drawn. A 10 kB reply arrives from the local model server in
// small pieces, faster than the screen refreshes; the chat turn hands the view at most one update
// per animation frame, so the message is drawn (and its Markdown parsed) once a frame, not once a
// piece. The clock is a fake one: frames every 16 ms, a piece every `gap` ms.
//
//   npm run bench
import { render } from 'preact';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

const parses = vi.hoisted(() => ({ count: 0 }));
vi.mock('../src/platform/markdown', async (original) => {
  const real = await original<typeof import('../src/platform/markdown')>();
  return {
    ...real,
    render_markdown: (...args: Parameters<typeof real.render_markdown>) => {
      parses.count++;
      return real.render_markdown(...args);
    },
    // What the message view calls: it parses the open part of the text once per call.
    render_markdown_parts: (...args: Parameters<typeof real.render_markdown_parts>) => {
      parses.count++;
      return real.render_markdown_parts(...args);
    },
  };
});

import { send_chat_message, type TurnHost } from '../src/chat/chat_turn';
import type { Conversation } from '../src/chat/conversations';
import { chat_lines, FetchFake } from '../src/chat/fetch_fake';
import { MessageView, markdown_renderer } from '../src/chat/message_view';
import { DEFAULT_CLOUD_CONFIG } from '../src/chat/cloud';

const FRAME_MS = 16;
const REPLY_BYTES = 10 * 1024;

function reply_text(): string {
  const line = 'Streaming **Markdown** with `code`, a [link](https://example.org) and some plain words.\n';
  return line.repeat(Math.ceil(REPLY_BYTES / line.length)).slice(0, REPLY_BYTES);
}

interface Run {
  pieces: number;
  frames: number;
  draws: number;
  parses: number;
  ms: number;
}

async function stream_reply(piece_bytes: number, gap_ms: number): Promise<Run> {
  const text = reply_text();
  const pieces = text.match(new RegExp(`[\\s\\S]{1,${piece_bytes}}`, 'g'))!;
  const net = new FetchFake()
    .on('/api/tags', { body: JSON.stringify({ models: [{ name: 'gemma4:e4b' }] }) })
    .on('/health', { body: '{}' })
    .on('localhost:11434/api/chat', { chunks: chat_lines(pieces), interval_ms: gap_ms });
  vi.stubGlobal('fetch', net.fetch);

  // Animation frames on the fake clock: callbacks wait for the next 16-ms boundary.
  let queued: Array<() => void> = [];
  let frames = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    queued.push(() => callback(performance.now()));
    return queued.length;
  });
  const frame_timer = setInterval(() => {
    if (queued.length === 0) return;
    frames++;
    const run = queued;
    queued = [];
    for (const callback of run) callback();
  }, FRAME_MS);

  const root = document.createElement('div');
  let draws = 0;
  const draw = (c: Conversation) => {
    draws++;
    render(
      <div>
        {c.messages.map((m) => (
          <MessageView key={m.id} message={m} />
        ))}
      </div>,
      root,
    );
  };
  let selected: Conversation | null = null;
  const host: TurnHost = {
    settings: () => ({
      mode: 'ask',
      routing: 'local',
      cloud: DEFAULT_CLOUD_CONFIG,
      chosen_tier: null,
      chosen_other: null,
      memory: {},
      server_online: true,
      model_test_failed: false,
      ports: [11434],
      desktop: false,
    }),
    conversation: () => selected,
    start_conversation: (c) => void (selected = c),
    show: draw,
    save: async () => {},
    set_running: () => {},
    set_presence: () => {},
    set_follow_ups: () => {},
    open_canvas: () => {},
    local_works: () => {},
    add_loop_entry: () => {},
  };

  parses.count = 0;
  const started = Date.now();
  const turn = send_chat_message(host, 'Write a long answer');
  await vi.advanceTimersByTimeAsync(pieces.length * gap_ms + 10 * FRAME_MS + 5000);
  await turn;
  clearInterval(frame_timer);
  render(null, root);
  const run: Run = { pieces: pieces.length, frames, draws, parses: parses.count, ms: Date.now() - started };
  if (!root.isConnected && draws === 0) throw new Error('nothing was drawn');
  return run;
}

describe('a 10 kB streamed reply', () => {
  beforeAll(async () => {
    await markdown_renderer.load();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'performance'] });
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterAll(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const runs: Array<[string, Run]> = [];

  it.each([
    ['4-byte pieces every 1 ms', 4, 1],
    ['16-byte pieces every 2 ms', 16, 2],
    ['64-byte pieces every 20 ms (slower than the screen)', 64, 20],
  ])('%s: drawn at most once per animation frame', async (name, bytes, gap) => {
    const run = await stream_reply(bytes, gap);
    runs.push([name, run]);
    // The turn draws its start and its end outside the frames: the messages appear at once, and
    // the saved conversation once more when the turn is over.
    expect(run.draws).toBeLessThanOrEqual(run.frames + 4);
    expect(run.parses).toBeLessThanOrEqual(run.draws);
  });

  afterAll(() => {
    console.info('\nstreamed reply of 10 kB: pieces, animation frames with work, draws of the conversation, Markdown parses');
    for (const [name, run] of runs) {
      console.info(`  ${name.padEnd(52)} pieces ${String(run.pieces).padStart(5)}  frames ${String(run.frames).padStart(4)}  draws ${String(run.draws).padStart(4)}  parses ${String(run.parses).padStart(4)}  (${run.ms} ms of stream time)`);
    }
  });
});
