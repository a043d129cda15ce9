// A stand-in for the desktop bridge (`window.__KIVO_IPC__`) in unit tests: commands are answered
// from a table by name, every call is recorded, and events can be sent to the page's listeners.
// A command the table does not know fails as the native side answers it.

export interface IpcCall {
  cmd: string;
  args: Record<string, unknown>;
}

// A fixed answer, a failure (the value the native side rejects with), or a function of the
// call's arguments; what the function throws is the command's failure.
export type IpcAnswer = { value: unknown } | { reject: unknown } | ((args: Record<string, unknown>, cmd: string) => unknown);

export interface FakeIpcOptions {
  // What a command without an entry answers; by default it fails as unknown.
  otherwise?: (cmd: string, args: Record<string, unknown>) => unknown;
}

export interface FakeIpc {
  calls: IpcCall[];
  // The table is read at each call, so a test may change entries as it goes.
  answers: Record<string, IpcAnswer>;
  // The arguments of every call of one command, in order.
  args_of(cmd: string): Array<Record<string, unknown>>;
  // The page's listener for each event it subscribed to, until it unsubscribes.
  listeners: Map<string, (payload: unknown) => void>;
  // Hands the payload to the page's listener for the event; false when there is none.
  emit(event: string, payload: unknown): boolean;
  // Resolves once `check` holds, looked at now and after every answered call: for effects the page
  // makes without handing back a promise.
  when(check: () => boolean): Promise<void>;
}

export const not_found = (cmd: string): never => {
  throw `Command ${cmd} not found`;
};

export function install_ipc(answers: Record<string, IpcAnswer> = {}, options: FakeIpcOptions = {}): FakeIpc {
  const listeners = new Map<string, (payload: unknown) => void>();
  let waiting: Array<() => void> = [];
  const look_again = () => {
    const now = waiting;
    waiting = [];
    now.forEach((check) => check());
  };
  const fake: FakeIpc = {
    calls: [],
    answers,
    args_of: (cmd) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    listeners,
    emit(event, payload) {
      const listener = listeners.get(event);
      listener?.(payload);
      return listener !== undefined;
    },
    when: (check) =>
      new Promise<void>((done) => {
        const look = () => (check() ? done() : void waiting.push(look));
        look();
      }),
  };
  window.__KIVO_IPC__ = {
    invoke: async (cmd, args) => {
      const a = args ?? {};
      fake.calls.push({ cmd, args: a });
      try {
        const answer = fake.answers[cmd];
        if (answer === undefined) return (options.otherwise ?? not_found)(cmd, a);
        if (typeof answer === 'function') return await answer(a, cmd);
        if ('reject' in answer) throw answer.reject;
        return answer.value;
      } finally {
        look_again();
      }
    },
    listen: async (event, handler) => {
      listeners.set(event, handler);
      return () => {
        if (listeners.get(event) === handler) listeners.delete(event);
      };
    },
  };
  return fake;
}

export function remove_ipc(): void {
  delete window.__KIVO_IPC__;
}
