// Long work on the page's only thread, cut into turns so that the page still draws and answers
// input while a dream cycle runs. The work is written once as a generator that yields where it
// may stop; it runs straight through where a caller needs the answer at once, or in turns, with
// the page's other tasks between them.

// Resolves in a new task. A channel message, not a zero timeout: a chain of those waits at least
// 4 ms a turn after the first few, and a test's fake clock holds timeouts back.
export function next_turn(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export function run_through<T>(steps: Generator<void, T>): T {
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

export async function run_in_turns<T>(steps: Generator<void, T>, pause: () => Promise<void>): Promise<T> {
  let step = steps.next();
  while (!step.done) {
    await pause();
    step = steps.next();
  }
  return step.value;
}
