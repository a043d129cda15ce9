import { describe, expect, it } from 'vitest';
import { dollars, price_text, relative_time } from './format';

describe('prices', () => {
  it.each([
    [0, 'one_time', 'Free'],
    [0, 'subscription', 'Free'],
    [499, 'one_time', '$4.99'],
    [299, 'subscription', '$2.99/mo'],
    [1250, undefined, '$12.50'],
    [5, 'free', '$0.05'],
  ])('%i cents as %s shows %s', (cents, type, shown) => {
    expect(price_text(cents, type)).toBe(shown);
  });

  it('says free in the page language', () => {
    expect(price_text(0, 'free', 'Gratis')).toBe('Gratis');
  });

  it('shows earnings with two decimals', () => {
    expect(dollars(1497)).toBe('$14.97');
    expect(dollars(0)).toBe('$0.00');
  });
});

describe('relative time', () => {
  const now = Date.parse('2026-12-01T12:00:00Z');
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1m ago'],
    [3599, '59m ago'],
    [3600, '1h ago'],
    [86399, '23h ago'],
    [86400, '1d ago'],
    [86400 * 9, '9d ago'],
    [-30, 'just now'],
  ])('%i seconds ago reads %s', (seconds, shown) => {
    expect(relative_time(ago(seconds), now)).toBe(shown);
  });

  it('shows nothing for a text that is no date', () => {
    expect(relative_time('<img src=x>', now)).toBe('');
    expect(relative_time(undefined, now)).toBe('');
  });
});
