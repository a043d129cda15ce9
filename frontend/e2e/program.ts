// A test tool started for the browser tests. It leads its own process group, its standard error
// goes to a log file (never to the test runner's pipes), and it is killed with its group when
// stopped or when this process exits, whichever comes first. A test process that is killed exits
// without its exit handlers: the kernel then sends the tool SIGTERM (setpriv, of util-linux, asks
// for that and becomes the tool).
import { spawn, type ChildProcess } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

export interface Program {
  child: ChildProcess;
  log: string;
  stop(): Promise<void>;
}

function kill_group(child: ChildProcess, signal: NodeJS.Signals): void {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

export function start_program(path: string, env: NodeJS.ProcessEnv = process.env, args: string[] = []): Program {
  const log = join(tmpdir(), `${basename(path)}-${process.pid}-${Date.now()}.log`);
  const err = openSync(log, 'a', 0o600);
  const child = spawn('setpriv', ['--pdeathsig', 'TERM', '--', path, ...args], { stdio: ['ignore', 'pipe', err], env, detached: true });
  closeSync(err);
  const on_exit = () => kill_group(child, 'SIGKILL');
  process.once('exit', on_exit);
  const ended = new Promise<void>((ok) => {
    if (child.exitCode !== null || child.signalCode !== null) ok();
    child.once('exit', () => ok());
  });
  return {
    child,
    log,
    stop: async () => {
      kill_group(child, 'SIGTERM');
      let timer: NodeJS.Timeout | undefined;
      const late = new Promise<void>((ok) => {
        timer = setTimeout(() => {
          kill_group(child, 'SIGKILL');
          ok();
        }, 10_000);
      });
      await Promise.race([ended, late]);
      clearTimeout(timer);
      process.removeListener('exit', on_exit);
    },
  };
}
