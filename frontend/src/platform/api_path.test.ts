import { describe, expect, it } from 'vitest';
import { api_path, id, is_service_id, other_side_status } from './api_path';

describe('api_path', () => {
  it.each([
    ['m-1', '/api/dating/matches/m-1/respond'],
    ['A_b-9', '/api/dating/matches/A_b-9/respond'],
    ['x'.repeat(128), `/api/dating/matches/${'x'.repeat(128)}/respond`],
  ])('puts the plain id %s into the path', (value, path) => {
    expect(api_path('/api/dating/matches', id(value), '/respond')).toBe(path);
  });

  it.each([
    ['..'],
    ['../../admin/users'],
    ['a/b'],
    ['%2e%2e'],
    ['a b'],
    ['-leading-dash'],
    ['_x'],
    ['a\nb'],
    [''],
    ['x'.repeat(129)],
    [null],
    [undefined],
    [42],
    [{ toString: () => 'm-1' }],
  ])('refuses the id %j', (value) => {
    expect(is_service_id(value)).toBe(false);
    expect(api_path('/api/dating/matches', id(value), '/respond')).toBeNull();
  });
});

describe('other_side_status', () => {
  it.each([
    [{ their_status: 'accepted' }, 'accepted'],
    [{ other_status: 'declined' }, 'declined'],
    [{ their_status: 'pending', other_status: 'accepted' }, 'pending'],
    [{}, null],
    [null, null],
    [{ their_status: 3 }, null],
  ])('reads %j as %s', (match, status) => {
    expect(other_side_status(match as never)).toBe(status);
  });
});
