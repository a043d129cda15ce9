import { describe, expect, it } from 'vitest';
import { dating_search, read_dating_address } from './dating_address';
import { MAX_SHOWN_ROUNDS, read_conversation } from './dating_types';
import { filled_segments, INITIAL_FORM, listed_matches, match_rate, merged_form, relative_time, toggled, initial } from './dating_logic';
import { active_profile, read_match, read_round_message } from './dating_types';

const match = (id: string, my_status: string, their: Record<string, unknown>) => read_match({ id, other_alias: id, my_status, ...their });

describe('matches list', () => {
  it('puts pending first, then mutual, then waiting, each in service order, and leaves declined out', () => {
    const list = [
      match('wait-1', 'accepted', { their_status: 'pending' }),
      match('mutual-1', 'accepted', { their_status: 'accepted' }),
      match('pend-1', 'pending', { their_status: 'accepted' }),
      match('declined-me', 'declined', { their_status: 'accepted' }),
      match('mutual-legacy', 'accepted', { other_status: 'accepted' }),
      match('declined-them', 'accepted', { their_status: 'declined' }),
      match('pend-2', 'pending', {}),
      match('wait-2', 'accepted', {}),
    ];
    expect(listed_matches(list).map((m) => m.id)).toEqual(['pend-1', 'pend-2', 'mutual-1', 'mutual-legacy', 'wait-1', 'wait-2']);
  });

  it('reads a malformed match without breaking', () => {
    expect(read_match({ id: 5, compatibility_score: 'high', compatibility_dimensions: { humor: 0.5, bad: 'x' }, kivo_pitch: 'text', contact_revealed: 'yes' })).toMatchObject({
      id: '5',
      other_alias: '',
      compatibility_score: 0,
      compatibility_dimensions: { humor: 0.5 },
      kivo_pitch: { summary: '', highlights: [], compatibility_note: '' },
      contact_revealed: false,
      their_status: '',
    });
  });
});

describe('profile answer', () => {
  it.each([
    [{ status: 'active', display_alias: 'Ada' }, 'Ada'],
    [{ status: 'deactivated', display_alias: 'Ada' }, null],
    [null, null],
    ['profile', null],
  ])('%j counts as %s', (value, alias) => {
    expect(active_profile(value)?.display_alias ?? null).toBe(alias);
  });
});

describe('round messages', () => {
  it.each([
    [{ shared: 'hi', question: 'why?', vibe: 'warm' }, { shared: 'hi', question: 'why?', vibe: 'warm' }],
    ['{"shared":"from text","vibe":"calm"}', { shared: 'from text', vibe: 'calm' }],
    ['{"shared": "cut off', { shared: '' }],
    ['"just a string"', { shared: '' }],
    [null, { shared: '' }],
    [{ shared: 42, question: '' }, { shared: '' }],
  ])('%j reads as %j', (value, message) => {
    expect(read_round_message(value)).toEqual(message);
  });
});

describe('times and figures', () => {
  const now = Date.parse('2026-05-10T12:00:00Z');
  it.each([
    ['2026-05-10T11:59:30Z', '0m'],
    ['2026-05-10T11:01:00Z', '59m'],
    ['2026-05-10T11:00:00Z', '1h'],
    ['2026-05-09T12:00:01Z', '23h'],
    ['2026-05-07T11:00:00Z', '3d'],
    ['later', ''],
  ])('%s is %s ago', (date, text) => {
    expect(relative_time(date, now)).toBe(text);
  });

  it.each([
    [{ total_conversations: 4, total_matches: 1, accepted_matches: 0, active_conversations: 0 }, '25%'],
    [{ total_conversations: 3, total_matches: 2, accepted_matches: 0, active_conversations: 0 }, '67%'],
    [{ total_conversations: 0, total_matches: 2, accepted_matches: 0, active_conversations: 0 }, '—'],
    [null, '—'],
  ])('match rate of %j is %s', (stats, rate) => {
    expect(match_rate(stats)).toBe(rate);
  });

  it('fills the rounds already behind', () => {
    expect(filled_segments(3, 5)).toEqual([true, true, false, false, false]);
    expect(filled_segments(7, 5)).toEqual([true, true, true, true, true]);
    expect(filled_segments(0, 0)).toEqual([]);
  });

  // The service's figures are not trusted to be small: a round bar of 1e10 segments would throw
  // "Invalid array length", one of 2e8 would hang the page.
  it.each([
    { current_round: 2, max_rounds: 1e10, shown: { current_round: 2, max_rounds: MAX_SHOWN_ROUNDS } },
    { current_round: 2e8, max_rounds: 2e8, shown: { current_round: MAX_SHOWN_ROUNDS + 1, max_rounds: MAX_SHOWN_ROUNDS } },
    { current_round: -3, max_rounds: -1, shown: { current_round: 0, max_rounds: 0 } },
    { current_round: 2.7, max_rounds: 5.5, shown: { current_round: 2, max_rounds: 5 } },
    { current_round: '9', max_rounds: Infinity, shown: { current_round: 0, max_rounds: 0 } },
  ])('clamps a conversation of $current_round of $max_rounds rounds to what its bar can show', ({ current_round, max_rounds, shown }) => {
    const conversation = read_conversation({ current_round, max_rounds });
    expect({ current_round: conversation.current_round, max_rounds: conversation.max_rounds }).toEqual(shown);
    expect(filled_segments(conversation.current_round, conversation.max_rounds).length).toBe(shown.max_rounds);
    expect(filled_segments(3, max_rounds as number).length).toBeLessThanOrEqual(MAX_SHOWN_ROUNDS);
  });

  it('takes the first letter of an alias whole', () => {
    expect(initial(' ada')).toBe('A');
    expect(initial('💘x')).toBe('💘');
    expect(initial('')).toBe('?');
  });
});

describe('setup form', () => {
  it('merges a stored form over the initial values, keeping only fields of the right kind', () => {
    const form = merged_form({ age_range: '41-50', seeking: 'all', values: ['Honesty', 3], daily_routine: { morning_person: true }, unknown: 1 });
    expect(form.age_range).toBe('41-50');
    expect(form.seeking).toEqual(['female']);
    expect(form.values).toEqual([]);
    expect(form.daily_routine).toEqual({ ...INITIAL_FORM.daily_routine, morning_person: true });
    expect('unknown' in form).toBe(false);
    expect(merged_form(null)).toEqual(INITIAL_FORM);
    // The initial values are never shared with a form.
    merged_form(null).interests.push('x');
    expect(INITIAL_FORM.interests).toEqual([]);
  });

  it('toggles within a limit only when adding', () => {
    expect(toggled(['a', 'b'], 'c', 2)).toEqual(['a', 'b']);
    expect(toggled(['a', 'b'], 'a', 2)).toEqual(['b']);
    expect(toggled([], 'a')).toEqual(['a']);
  });
});

describe('page address', () => {
  it.each([
    ['?view=setup&step=3', { view: 'setup', step: 3, conversation: null, match: null }],
    ['?view=setup&step=12', { view: 'setup', step: 7, conversation: null, match: null }],
    ['?view=setup&step=x', { view: 'setup', step: 0, conversation: null, match: null }],
    ['?view=setup', { view: 'setup', step: 0, conversation: null, match: null }],
    ['?view=conversation&conversation=c-1&match=m-1', { view: 'conversation', step: 0, conversation: 'c-1', match: null }],
    ['?view=chat&match=m-1', { view: 'chat', step: 0, conversation: null, match: 'm-1' }],
    ['?view=dashboard&step=4', { view: 'dashboard', step: 0, conversation: null, match: null }],
    ['?view=admin', { view: 'landing', step: 0, conversation: null, match: null }],
    ['', { view: 'landing', step: 0, conversation: null, match: null }],
  ])('%s reads as %j', (search, at) => {
    expect(read_dating_address(search)).toEqual(at);
  });

  it('writes only the parameters of the view and keeps unrelated ones', () => {
    const at = read_dating_address('?view=match&match=m-1');
    expect(dating_search('?utm=x&view=setup&step=2&conversation=c-1', at)).toBe('?utm=x&view=match&match=m-1');
    expect(dating_search('?view=chat&match=m-1', read_dating_address(''))).toBe('');
    expect(dating_search('', read_dating_address('?view=setup&step=5'))).toBe('?view=setup&step=5');
  });
});
