// Test support for the model clients: a fetch that answers from a script of replies per address
// and records every request. Replies may stream a body in chunks cut anywhere (inside a line or a
// character), fail without a reply, or hang until the request's signal aborts it.
import { vi } from 'vitest';

export interface FakeReply {
  status?: number;
  body?: string; // sent whole
  chunks?: Array<string | Uint8Array>; // sent as a stream, in these pieces
  headers?: Record<string, string>;
  error?: unknown; // the request fails without a reply
  hang?: boolean; // nothing comes until the signal aborts
  break_after?: boolean; // the stream errors after its chunks
  stay_open?: boolean; // after its chunks the stream waits until the signal aborts it
  interval_ms?: number; // the chunks come this far apart (on setTimeout, so a fake clock drives it)
}

export interface SentRequest {
  url: string;
  method: string;
  headers: Headers;
  body: string;
  raw_body: BodyInit | null | undefined;
  at: number; // Date.now() when sent
}

function aborted(signal: AbortSignal | null | undefined): unknown {
  return signal?.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

// Like a real reply, a body still arriving errors with the abort reason when the request's signal
// is raised.
function streamed(chunks: Array<string | Uint8Array>, break_after: boolean, interval_ms = 0, signal?: AbortSignal | null): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  let cancelled = false;
  return new ReadableStream({
    cancel() {
      cancelled = true;
    },
    start(controller) {
      const end = () => {
        cancelled = true;
        if (break_after) controller.error(new TypeError('network error'));
        else controller.close();
      };
      signal?.addEventListener(
        'abort',
        () => {
          if (cancelled) return;
          cancelled = true;
          controller.error(aborted(signal));
        },
        { once: true },
      );
      const bytes = chunks.map((chunk) => (typeof chunk === 'string' ? encoder.encode(chunk) : chunk));
      if (interval_ms <= 0) {
        for (const chunk of bytes) controller.enqueue(chunk);
        return end();
      }
      let next = 0;
      const tick = () => {
        if (cancelled) return;
        if (next < bytes.length) {
          controller.enqueue(bytes[next++]!);
          setTimeout(tick, interval_ms);
        } else end();
      };
      tick();
    },
  });
}

// A reply body that yields the given chunks and then stays open until the signal aborts.
function open_stream(chunks: Array<string | Uint8Array>, signal: AbortSignal | null | undefined): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk);
      signal?.addEventListener('abort', () => controller.error(aborted(signal)), { once: true });
    },
  });
}

export class FetchFake {
  readonly requests: SentRequest[] = [];
  private readonly scripts: Array<{ match: (url: string) => boolean; replies: FakeReply[] }> = [];

  // Replies for the addresses that contain `part`, taken in order; the last one stays. A later
  // script wins over an earlier one for the same address.
  on(part: string, ...replies: FakeReply[]): this {
    this.scripts.unshift({ match: (url) => url.includes(part), replies });
    return this;
  }

  sent(part: string): SentRequest[] {
    return this.requests.filter((r) => r.url.includes(part));
  }

  readonly fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const raw = init.body;
    const body = typeof raw === 'string' ? raw : raw instanceof Blob ? await raw.text() : '';
    this.requests.push({ url, method: init.method ?? 'GET', headers: new Headers(init.headers), body, raw_body: raw, at: Date.now() });
    const signal = init.signal;
    if (signal?.aborted) throw aborted(signal);
    const script = this.scripts.find((s) => s.match(url));
    if (!script) throw new TypeError('Failed to fetch');
    const reply = script.replies.length > 1 ? script.replies.shift()! : script.replies[0]!;
    if (reply.error !== undefined) throw reply.error;
    if (reply.hang) {
      return new Promise((_resolve, reject) => {
        signal?.addEventListener('abort', () => reject(aborted(signal)), { once: true });
      });
    }
    const init_out = { status: reply.status ?? 200, headers: reply.headers ?? {} };
    if (reply.chunks) {
      const body_stream = reply.stay_open ? open_stream(reply.chunks, signal) : streamed(reply.chunks, reply.break_after ?? false, reply.interval_ms, signal);
      return new Response(body_stream, init_out);
    }
    return new Response(reply.body ?? '', init_out);
  };
}

// NDJSON lines of a local chat reply: one text piece a line, then the final line.
export function chat_lines(pieces: string[], done = true): string[] {
  const lines = pieces.map((content) => JSON.stringify({ model: 'm', message: { role: 'assistant', content }, done: false }) + '\n');
  if (done) lines.push(JSON.stringify({ model: 'm', message: { role: 'assistant', content: '' }, done: true }) + '\n');
  return lines;
}

// Server-sent events of a hosted reply: one content block delta per piece, then [DONE].
export function event_lines(pieces: string[], done = true): string[] {
  const lines = pieces.map((text) => `data: ${JSON.stringify({ type: 'content_block_delta', delta: { type: 'text_delta', text } })}\n\n`);
  if (done) lines.push('data: [DONE]\n\n');
  return lines;
}

export async function collect<T>(items: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const item of items) out.push(item);
  return out;
}

// Runs `work` while the fake clock moves on, so waits between tries pass without real waiting.
export async function on_fake_clock<T>(work: Promise<T>, ms = 60000): Promise<T> {
  const settled = work.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
  await vi.advanceTimersByTimeAsync(ms);
  const outcome = (await settled) as { value?: T; error?: unknown };
  if ('error' in outcome) throw outcome.error;
  return outcome.value as T;
}
