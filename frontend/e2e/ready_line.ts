import type { ChildProcess } from 'node:child_process';
import { WAIT_MS } from './waits';

export interface ReadyLine {
  url: string;
  token?: string;
}

// The test tools print one line "ready http://127.0.0.1:PORT[ token=HEX]" once they serve.
export function parse_ready_line(line: string): ReadyLine | null {
  const match = /^ready (http:\/\/[^\s]+)(?: token=([0-9a-fA-F]+))?\s*$/.exec(line);
  if (!match) return null;
  return match[2] ? { url: match[1]!, token: match[2] } : { url: match[1]! };
}

export function read_ready_line(child: ChildProcess, timeout_ms = WAIT_MS): Promise<ReadyLine> {
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => fail(new Error('no ready line in time')), timeout_ms);
    const fail = (error: Error) => {
      clearTimeout(timer);
      child.kill('SIGTERM');
      reject(error);
    };
    const exited = (code: number | null) => fail(new Error(`exited with ${code} before its ready line`));
    child.once('exit', exited);
    child.once('error', fail);
    child.stdout!.on('data', (chunk: Buffer) => {
      buffered += chunk.toString();
      const lines = buffered.split('\n');
      buffered = lines.pop()!;
      for (const line of lines) {
        const ready = parse_ready_line(line);
        if (ready) {
          clearTimeout(timer);
          // Only its own: whoever started the program still waits for its exit.
          child.removeListener('exit', exited);
          child.removeListener('error', fail);
          resolve(ready);
          return;
        }
      }
    });
  });
}
