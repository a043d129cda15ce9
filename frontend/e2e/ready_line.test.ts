import { describe, expect, it } from 'vitest';
import { parse_ready_line } from './ready_line';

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
