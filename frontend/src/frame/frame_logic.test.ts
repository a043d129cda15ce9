import { describe, expect, it } from 'vitest';
import {
  badge_text,
  context_size_for_ram,
  heartbeat_failure_card,
  heartbeat_result_card,
  next_dating_delay,
  power_tier_limit,
  push_alert,
  server_dot,
} from './frame_logic';
import { first_over_screen } from './frame_logic';

describe('frame decisions', () => {
  it.each([
    [0, ''],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [12, '9+'],
  ])('badge for %i is "%s"', (count, text) => expect(badge_text(count)).toBe(text));

  it.each([
    [64, 16384],
    [24, 16384],
    [23.9, 8192],
    [16, 8192],
    [12, 4096],
    [8, 2048],
  ])('%d GB gives a %i-token context', (gb, size) => expect(context_size_for_ram(gb)).toBe(size));

  it('stretches the dating poll on 401 up to ten minutes and resets on success', () => {
    let delay = 60000;
    const seen: number[] = [];
    for (const status of [401, 401, 500, null, 200, 401, 401, 401, 401, 401]) {
      delay = next_dating_delay(delay, status);
      seen.push(delay / 1000);
    }
    expect(seen).toEqual([120, 240, 240, 240, 60, 120, 240, 480, 600, 600]);
  });

  it.each([
    ['inbox_check', 'Inbox Check', '💬', 'low'],
    ['calendar_check', 'Calendar Check', '📅', 'low'],
    ['battery_watch', 'Battery Watch', '🔋', 'high'],
    ['disk_space_low', 'Disk Space Low', '📋', 'low'],
  ])('heartbeat result card for %s', (id, title, emoji, priority) => {
    expect(heartbeat_result_card(id, 'text', 1700)).toEqual({ id: `hb_${id}_1700`, title, body: 'text', emoji, priority, timestamp: 1700 });
  });

  it('cuts a failure card body to 120 characters', () => {
    const card = heartbeat_failure_card('inbox_check', 'Inbox', new Error('x'.repeat(200)), 5);
    expect(card).toMatchObject({ id: 'hb_err_inbox_check_5', title: 'Inbox failed', emoji: '⚠', priority: 'high' });
    expect(card.body).toHaveLength(120);
    expect(heartbeat_failure_card('a', 'A', 'plain text', 5).body).toBe('plain text');
  });

  it('keeps the five newest alert cards, newest first', () => {
    let cards = push_alert([], heartbeat_result_card('a', '0', 0));
    for (let i = 1; i < 7; i++) cards = push_alert(cards, heartbeat_result_card('a', String(i), i));
    expect(cards.map((c) => c.body)).toEqual(['6', '5', '4', '3', '2']);
  });

  it.each([
    [false, null, 'red'],
    [false, false, 'red'],
    [true, null, 'green'],
    [true, true, 'green'],
    [true, false, 'amber'],
  ] as const)('server online=%s works=%s → %s', (online, works, dot) => expect(server_dot(online, works)).toBe(dot));

  it.each([
    [8, true],
    [15.5, true],
    [16, false],
    [0, false],
  ])('power tier with %d GB disabled=%s', (gb, disabled) => {
    const limit = power_tier_limit(gb);
    expect(limit.disabled).toBe(disabled);
    if (disabled) expect(limit.title).toBe(`Requires 16 GB RAM (you have ${gb} GB)`);
  });
});

describe('first screen over the chat', () => {
  it.each([
    { onboarding: false, permissions: false, shown: 'onboarding' },
    { onboarding: false, permissions: true, shown: 'onboarding' },
    { onboarding: true, permissions: false, shown: 'permissions' },
    { onboarding: true, permissions: true, shown: null },
  ])('onboarding done $onboarding, permissions checked $permissions → $shown', (c) => {
    expect(first_over_screen(c.onboarding, c.permissions)).toBe(c.shown);
  });
});
