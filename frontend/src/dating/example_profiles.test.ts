import { describe, expect, it } from 'vitest';
import {
  AGE_RANGES,
  BIO_TEMPLATES,
  CITIES,
  COMMUNICATION_STYLES,
  EXAMPLE_PROFILES,
  GIVEN_NAMES,
  INTERESTS,
  SHARE_LEVELS,
  TRAIT_NAMES,
  VALUES,
  is_example_profile,
  mulberry32,
  select_example_profiles,
} from './example_profiles';
import { fit_percent, personality_cues, preview_text, share_label, short_date } from './card_texts';

// A second Mulberry32, written from the published steps with BigInt so it shares no trick
// (Math.imul, >>> 0) with the page's version.
function reference_generator(seed: number): () => number {
  const M = 1n << 32n;
  const mask = M - 1n;
  let state = ((BigInt(seed) % M) + M) % M;
  const mul = (a: bigint, b: bigint) => (a * b) & mask;
  return () => {
    state = (state + 0x6d2b79f5n) & mask;
    const t = state;
    let z = mul(t ^ (t >> 15n), t | 1n);
    z = (((z + mul(z ^ (z >> 7n), z | 61n)) & mask) ^ z) & mask;
    return Number((z ^ (z >> 14n)) & mask) / 4294967296;
  };
}

// The profile generator again, over the reference draws, following the draw order step by step.
function reference_profile(i: number) {
  const draw = reference_generator(7919 * i + 12345);
  const pick = <T>(list: readonly T[]) => list[Math.floor(draw() * list.length)]!;
  const take = <T>(list: readonly T[], k: number) => {
    const copy = list.slice();
    for (let p = copy.length - 1; p >= 1; p--) {
      const q = Math.floor(draw() * (p + 1));
      const kept = copy[p]!;
      copy[p] = copy[q]!;
      copy[q] = kept;
    }
    return copy.slice(0, k);
  };
  const alias = GIVEN_NAMES[i % 100]!;
  const city = pick(CITIES);
  const age = pick(AGE_RANGES);
  const style = pick(COMMUNICATION_STYLES);
  const interests = take(INTERESTS, 4 + Math.floor(3 * draw()));
  const values = take(VALUES, 3 + Math.floor(3 * draw()));
  const share = pick(SHARE_LEVELS);
  const traits = TRAIT_NAMES.map((name) => [name, Math.round((0.35 + 0.6 * draw()) * 100) / 100] as const);
  const pre_score = Math.round((0.58 + 0.38 * draw()) * 100) / 100;
  return { alias, city, age, style, interests, values, share, traits: Object.fromEntries(traits), pre_score };
}

describe('mulberry32', () => {
  it.each([0, 1, 12345, 7919 * 499 + 12345, 1337 * 29_000_000, 2 ** 32 + 5, -7])('matches the reference for seed %d', (seed) => {
    const ours = mulberry32(seed);
    const theirs = reference_generator(seed);
    for (let n = 0; n < 2000; n++) expect(ours()).toBe(theirs());
  });

  it('stays in [0, 1)', () => {
    const draw = mulberry32(0);
    for (let n = 0; n < 10000; n++) {
      const value = draw();
      expect(value).toBeGreaterThanOrEqual(0);
      expect(value).toBeLessThan(1);
    }
  });
});

describe('EXAMPLE_PROFILES', () => {
  it('holds the lists at their sizes', () => {
    expect([GIVEN_NAMES.length, CITIES.length, AGE_RANGES.length, INTERESTS.length, VALUES.length, BIO_TEMPLATES.length]).toEqual([100, 52, 8, 57, 30, 25]);
    expect(new Set(GIVEN_NAMES).size).toBe(100);
    expect(new Set(CITIES).size).toBe(52);
    expect(CITIES.slice(0, 7)).toContain('Stockholm');
    expect(CITIES[51]).toBe('Osaka');
  });

  it('builds every profile as the reference does', () => {
    expect(EXAMPLE_PROFILES).toHaveLength(500);
    EXAMPLE_PROFILES.forEach((profile, i) => {
      const want = reference_profile(i);
      expect(profile).toMatchObject({
        display_alias: want.alias,
        location_city: want.city,
        age_range: want.age,
        communication_style: want.style,
        interests: want.interests,
        values: want.values,
        share_level: want.share,
        personality_traits: want.traits,
        pre_score: want.pre_score,
      });
    });
  });

  it('numbers, names and describes the first and the last profile', () => {
    const first = EXAMPLE_PROFILES[0]!;
    expect(first.id).toBe('seed_001');
    expect(first.display_alias).toBe(GIVEN_NAMES[0]);
    expect(first.kivo_bio).toBe(
      `${first.display_alias}'s Kivo describes them as someone who shows up fully — in work, in conversation, and in whatever they're currently obsessed with (right now: ${first.interests[0]}).`,
    );
    const second = EXAMPLE_PROFILES[1]!;
    expect(second.kivo_bio).toBe(
      `Quiet intensity. ${second.display_alias} has a deep ${second.interests[0]} practice and a tendency to ask the second question, not just the first.`,
    );
    const last = EXAMPLE_PROFILES[499]!;
    expect(last.id).toBe('seed_500');
    expect(last.display_alias).toBe(GIVEN_NAMES[99]);
    // 499 mod 25 = 24, the last template.
    expect(last.kivo_bio).toBe(
      `${last.values[0]} and ${last.display_alias} come as a package deal. Their Kivo notes an unusual clarity about what they're looking for in another person.`,
    );
    expect(EXAMPLE_PROFILES[99]!.id).toBe('seed_100');
  });

  it('keeps every range and draws no repeats', () => {
    for (const profile of EXAMPLE_PROFILES) {
      expect(profile.interests.length).toBeGreaterThanOrEqual(4);
      expect(profile.interests.length).toBeLessThanOrEqual(6);
      expect(profile.values.length).toBeGreaterThanOrEqual(3);
      expect(profile.values.length).toBeLessThanOrEqual(5);
      expect(new Set(profile.interests).size).toBe(profile.interests.length);
      expect(new Set(profile.values).size).toBe(profile.values.length);
      expect(Object.keys(profile.personality_traits)).toEqual(TRAIT_NAMES);
      for (const value of Object.values(profile.personality_traits)) {
        expect(value).toBeGreaterThanOrEqual(0.35);
        expect(value).toBeLessThanOrEqual(0.95);
        expect(Math.round(value * 100) / 100).toBe(value);
      }
      expect(profile.pre_score).toBeGreaterThanOrEqual(0.58);
      expect(profile.pre_score).toBeLessThanOrEqual(0.96);
      expect(['minimal', 'balanced', 'open']).toContain(profile.share_level);
      expect(is_example_profile(profile)).toBe(true);
    }
    expect(new Set(EXAMPLE_PROFILES.map((p) => p.id)).size).toBe(500);
  });
});

describe('select_example_profiles', () => {
  it('gives the same 20 for the same seed, in the same order, and another 20 for another seed', () => {
    const a = select_example_profiles(20, 5);
    const b = select_example_profiles(20, 5);
    expect(a).toHaveLength(20);
    expect(a.map((p) => p.id)).toEqual(b.map((p) => p.id));
    expect(new Set(a.map((p) => p.id)).size).toBe(20);
    expect(select_example_profiles(20, 6).map((p) => p.id)).not.toEqual(a.map((p) => p.id));
  });

  it('takes with a generator seeded 1337 times the seed', () => {
    const draw = reference_generator(1337 * 5);
    const ids = EXAMPLE_PROFILES.map((p) => p.id);
    for (let p = ids.length - 1; p >= 1; p--) {
      const q = Math.floor(draw() * (p + 1));
      [ids[p], ids[q]] = [ids[q]!, ids[p]!];
    }
    expect(select_example_profiles(20, 5).map((p) => p.id)).toEqual(ids.slice(0, 20));
  });

  it('answers all 500 for 600', () => {
    const all = select_example_profiles(600, 5);
    expect(all).toHaveLength(500);
    expect(new Set(all.map((p) => p.id)).size).toBe(500);
  });

  it('uses the present minute without a seed', () => {
    const minute = Math.floor(Date.now() / 60000);
    const now = select_example_profiles(20).map((p) => p.id);
    // The minute may have turned between the two reads; one of the two neighbours matches.
    const candidates = [minute, minute + 1].map((m) => select_example_profiles(20, m).map((p) => p.id));
    expect(candidates).toContainEqual(now);
  });
});

describe('card texts', () => {
  it.each([
    [{ pre_score: 0.734 }, 73],
    [{ pre_score: 0.735 }, 74],
    [{ pre_score: 0 }, 0],
    [{ pre_score: 1 }, 100],
    [{}, null],
  ])('fit of %j is %s', (profile, fit) => {
    expect(fit_percent(profile)).toBe(fit);
  });

  it('orders the cues by value, keeps ties in order and writes names as words', () => {
    const profile = { personality_traits: { openness: 0.5, emotional_stability: 0.9, humor: 0.7, deep_focus_mode: 0.7, empathy: 0.2 } };
    expect(personality_cues(profile)).toEqual(['Emotional Stability', 'Humor', 'Deep Focus Mode']);
    expect(personality_cues(profile, 1)).toEqual(['Emotional Stability']);
    expect(personality_cues({})).toEqual([]);
  });

  it.each([
    { name: 'the trimmed bio', profile: { kivo_bio: '  Likes long walks.  ' }, text: 'Likes long walks.' },
    { name: 'the bio cut at 220 characters', profile: { kivo_bio: 'x'.repeat(300) }, text: 'x'.repeat(220) },
    { name: 'a cut that keeps emoji whole', profile: { kivo_bio: '💘'.repeat(221) }, text: '💘'.repeat(220) },
    {
      name: 'the cues without a bio',
      profile: { kivo_bio: '', display_alias: 'Ada', personality_traits: { humor: 0.9, curiosity: 0.8, ambition: 0.4, empathy: 0.1 } },
      text: 'Kivo reads Ada as Humor, Curiosity, Ambition.',
    },
    { name: 'the values without bio or traits', profile: { kivo_bio: '   ', values: ['a', 'b', 'c', 'd'] }, text: 'Strong signal around a, b, c.' },
    { name: 'the fallback line', profile: { kivo_bio: '' }, text: 'Kivo flagged this profile for a closer look.' },
  ])('previews $name', ({ profile, text }) => {
    expect(preview_text(profile)).toBe(text);
  });

  it.each([
    ['minimal', 'Minimal share'],
    ['open', 'Open share'],
    ['balanced', 'Balanced share'],
    ['everything', 'Balanced share'],
    [undefined, 'Balanced share'],
  ])('labels share level %s as %s', (level, label) => {
    expect(share_label(level)).toBe(label);
  });

  it('writes month and day, and nothing for a text that is not a date', () => {
    expect(short_date('2026-03-04T12:00:00Z', 'en-US')).toBe('Mar 4');
    expect(short_date('not a date', 'en-US')).toBe('');
  });
});
