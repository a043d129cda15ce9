// What the model clients share: reading a streamed body line by line, time limits that join the
// caller's cancellation, and waits between tries. Every timer goes through setTimeout, so tests
// drive them with a fake clock.

// The lines of a streamed body, decoded as UTF-8 across chunk borders and cut at "\n" (a "\r"
// before it goes too). A last piece without a line break is never handed out: a stream that ends
// in the middle of a line loses that line.
// `on_chunk` hears of every chunk as it arrives.
export async function* read_lines(body: ReadableStream<Uint8Array>, on_chunk?: () => void): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      on_chunk?.();
      pending += decoder.decode(value, { stream: true });
      let cut = pending.indexOf('\n');
      while (cut >= 0) {
        const line = pending.slice(0, cut);
        pending = pending.slice(cut + 1);
        yield line.endsWith('\r') ? line.slice(0, -1) : line;
        cut = pending.indexOf('\n');
      }
    }
  } finally {
    // A consumer that stops early (Stop, [DONE], done) lets go of the connection.
    reader.cancel().catch(() => {});
  }
}

// The reason a time limit aborts with; its message names both the abort and the time-out, as the
// callers that sort failures look for either.
export function timeout_error(): DOMException {
  return new DOMException('The operation was aborted due to timeout', 'TimeoutError');
}

export interface Deadline {
  signal: AbortSignal;
  clear: () => void;
  restart: () => void; // the full time again from now (a sign of life)
}

// A signal raised after `ms` or when `outer` is raised, whichever comes first; `clear` drops the
// timer once the work is over.
export function deadline(ms: number | null, outer?: AbortSignal | null): Deadline {
  const controller = new AbortController();
  const on_outer = () => controller.abort(outer?.reason);
  if (outer?.aborted) controller.abort(outer.reason);
  else outer?.addEventListener('abort', on_outer, { once: true });
  const start = () => (ms === null ? undefined : setTimeout(() => controller.abort(timeout_error()), ms));
  let timer = start();
  return {
    signal: controller.signal,
    clear: () => {
      clearTimeout(timer);
      outer?.removeEventListener('abort', on_outer);
    },
    restart: () => {
      if (controller.signal.aborted) return;
      clearTimeout(timer);
      timer = start();
    },
  };
}

export function abort_error(signal?: AbortSignal | null): unknown {
  return signal?.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

// A wait between tries. A cancellation during the wait ends it at once with the abort error, so
// Stop never waits for a timer.
export function sleep(ms: number, signal?: AbortSignal | null): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abort_error(signal));
    const on_abort = () => {
      clearTimeout(timer);
      reject(abort_error(signal));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', on_abort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', on_abort, { once: true });
  });
}

// A failure's message: the message of an error, a bare text as it is (a native command rejects
// with its text), else nothing.
export function failure_message(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return '';
}

// An error status's body text, or "Unknown error" when it cannot be read.
export async function body_text(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return 'Unknown error';
  }
}
