import { describe, expect, it } from 'vitest';
import { live_count_target } from './analytics';
import { chemistry, match_rate, percent } from '../dating/dating_logic';
import { fit_percent } from '../dating/card_texts';
import { read_round, read_stats, MAX_SHOWN_ROUNDS } from '../dating/dating_types';
import { MAX_SHOWN_COUNT, shown_count, shown_percent } from './shown_numbers';

describe('service figures as the page shows them', () => {
  it.each([
    [4762, 4762],
    [0, 0],
    [-4762, 0],
    [12.9, 12],
    [999_999_999, 999_999_999],
    [1_000_000_000, MAX_SHOWN_COUNT],
    [1.2e21, MAX_SHOWN_COUNT],
    [Infinity, 0],
    [Number.NaN, 0],
    ['4762', 0],
    [null, 0],
  ])('a count of %j shows as %j', (value, shown) => {
    expect(shown_count(value)).toBe(shown);
  });

  it.each([
    [0.874, 87],
    [0, 0],
    [1, 100],
    [-0.2, 0],
    [1.5, 100],
    [5e299, 100],
    [Number.NaN, 0],
    ['0.5', 0],
  ])('a score of %j shows as %j %', (score, shown) => {
    expect(shown_percent(score)).toBe(shown);
  });

  // Each figure the pages draw goes through those rules.
  it('holds the live counter, the dating figures and the round numbers to them', () => {
    expect(live_count_target({ totalAllTime: -4762 })).toBe(0);
    expect(live_count_target({ totalAllTime: -4762, total: 12 })).toBe(12);
    expect(live_count_target({ totalAllTime: 1.2e21 })).toBe(MAX_SHOWN_COUNT);
    expect(chemistry(read_round({ kivo_a_round_score: 1e302, kivo_b_round_score: 0 }))).toBe(100);
    expect(chemistry(read_round({ kivo_a_round_score: -3, kivo_b_round_score: -1 }))).toBe(0);
    expect(percent(42)).toBe(100);
    expect(fit_percent({ pre_score: -7 } as never)).toBe(0);
    expect(read_round({ round_number: 10_000_000_000 }).round_number).toBe(MAX_SHOWN_ROUNDS);
    expect(read_round({ round_number: 3 }).round_number).toBe(3);
    const stats = read_stats({ total_conversations: 1, total_matches: 1e25, accepted_matches: -2, active_conversations: 2.5 });
    expect(stats).toEqual({ total_conversations: 1, total_matches: MAX_SHOWN_COUNT, accepted_matches: 0, active_conversations: 2 });
    expect(match_rate(stats)).toBe('100%');
  });
});
