import { EventEmitter } from 'node:events';
import type { ChildProcess } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { parse_ready_line, read_ready_line } from './ready_line';

describe('parse_ready_line', () => {
  it.each([
    ['ready http://127.0.0.1:40123', { url: 'http://127.0.0.1:40123' }],
    ['ready http://127.0.0.1:40123 token=00ff', { url: 'http://127.0.0.1:40123', token: '00ff' }],
    ['ready http://127.0.0.1:40123\r', { url: 'http://127.0.0.1:40123' }],
    ['[Kivo] starting', null],
    ['ready', null],
  ])('%j', (line, expected) => {
    expect(parse_ready_line(line)).toEqual(expected);
  });
});

describe('read_ready_line', () => {
  it('leaves the exit listeners of whoever started the program in place', async () => {
    const child = Object.assign(new EventEmitter(), { stdout: new EventEmitter(), kill: () => true }) as unknown as ChildProcess;
    let exits = 0;
    child.once('exit', () => exits++);
    const ready = read_ready_line(child);
    child.stdout!.emit('data', Buffer.from('starting\nready http://127.0.0.1:9\n'));
    expect(await ready).toEqual({ url: 'http://127.0.0.1:9' });
    child.emit('exit', 0, null);
    expect(exits).toBe(1);
    expect(child.listenerCount('exit')).toBe(0);
  });
});
