import { describe, expect, it } from 'vitest';
import { relative_time_sv, sv_profile_body } from './sv_dating_page';

describe('Swedish dating page', () => {
  const now = Date.parse('2026-05-10T12:00:00Z');
  it.each([
    ['2026-05-10T11:59:30Z', 'just nu'],
    ['2026-05-10T11:01:00Z', '59m sedan'],
    ['2026-05-10T11:00:00Z', '1t sedan'],
    ['2026-05-07T11:00:00Z', '3d sedan'],
    ['later', ''],
  ])('%s reads %s', (date, text) => {
    expect(relative_time_sv(date, now)).toBe(text);
  });

  it('splits the Swedish free-text lists at commas', () => {
    const body = sv_profile_body({
      age_range: '25-30',
      gender: 'female',
      seeking: ['male'],
      location_city: ' Lund ',
      location_country: 'Sverige',
      interests: 'segling, , jazz ',
      values: '',
      communication_style: 'rak',
      kivo_bio: '',
      share_level: 'open',
      match_pace: 'eager',
    });
    expect(body).toMatchObject({ interests: ['segling', 'jazz'], values: [], location_city: 'Lund', personality_traits: {}, hidden_topics: [] });
    expect('onboarding_completed' in body).toBe(false);
  });
});
