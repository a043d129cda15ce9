// Server-sent event lines as the relay and the chat proxy send them: only "data: " lines count,
// "[DONE]" ends the answer, payloads that are not JSON are skipped.

export class EventLines {
  private rest = '';
  done = false;

  // Takes the next piece of text; answers the JSON payloads of the lines it completes, up to
  // "[DONE]". The unfinished last line waits for the next piece.
  push(text: string): unknown[] {
    if (this.done) return [];
    const lines = (this.rest + text).split('\n');
    this.rest = lines.pop() ?? '';
    return this.take(lines);
  }

  // The stream ended: a last line without its line feed still counts.
  finish(): unknown[] {
    const last = this.rest;
    this.rest = '';
    return this.done || !last ? [] : this.take([last]);
  }

  private take(lines: string[]): unknown[] {
    const payloads: unknown[] = [];
    for (const raw of lines) {
      const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
      if (!line.startsWith('data: ')) continue;
      const payload = line.slice(6);
      if (payload === '[DONE]') {
        this.done = true;
        break;
      }
      try {
        payloads.push(JSON.parse(payload));
      } catch {
        // not JSON: skipped
      }
    }
    return payloads;
  }
}

// Reads a streamed body to its end or to "[DONE]", handing each payload to `on_payload`.
export async function read_event_stream(body: ReadableStream<Uint8Array>, on_payload: (payload: unknown) => void): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const lines = new EventLines();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      const payloads = done ? [...lines.push(decoder.decode()), ...lines.finish()] : lines.push(decoder.decode(value, { stream: true }));
      for (const payload of payloads) on_payload(payload);
      if (done || lines.done) break;
    }
  } finally {
    if (lines.done) void reader.cancel().catch(() => {});
    else reader.releaseLock();
  }
}

// The text an event adds to the reply: `text` from the relay, `delta.text` of a
// "content_block_delta" from the chat proxy.
export function device_text(payload: unknown): string {
  const text = (payload as { text?: unknown } | null)?.text;
  return typeof text === 'string' ? text : '';
}

export function cloud_text(payload: unknown): string {
  const event = payload as { type?: unknown; delta?: { text?: unknown } } | null;
  if (event?.type !== 'content_block_delta') return '';
  return typeof event.delta?.text === 'string' ? event.delta.text : '';
}
