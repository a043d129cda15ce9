// Example candidates for the discovery deck when the service offers none or cannot be reached.
// The 500 profiles come from a seeded generator, so every machine builds the same ones; the
// lists' order matters because every draw picks by index.
import type { DiscoverProfile } from './dating_types';

// Mulberry32: one 32-bit state word; each draw answers a number in [0, 1).
export function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    const t = state;
    let z = Math.imul(t ^ (t >>> 15), t | 1);
    z = (z + Math.imul(z ^ (z >>> 7), z | 61)) ^ z;
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}

type Draw = () => number;

function pick<T>(draw: Draw, list: readonly T[]): T {
  return list[Math.floor(draw() * list.length)]!;
}

// Shuffles a copy from its last position down to position 1, then keeps the first `count`.
function take<T>(draw: Draw, list: readonly T[], count: number): T[] {
  const copy = [...list];
  for (let p = copy.length - 1; p >= 1; p--) {
    const q = Math.floor(draw() * (p + 1));
    [copy[p], copy[q]] = [copy[q]!, copy[p]!];
  }
  return copy.slice(0, count);
}

const round2 = (value: number) => Math.round(value * 100) / 100;

// 50 commonly female given names, then 50 commonly male ones.
export const GIVEN_NAMES: readonly string[] = [
  'Emma', 'Olivia', 'Sofia', 'Maja', 'Alice', 'Elsa', 'Ella', 'Freja', 'Ida', 'Wilma',
  'Astrid', 'Clara', 'Nora', 'Saga', 'Lea', 'Ebba', 'Julia', 'Ines', 'Mia', 'Lina',
  'Hanna', 'Amelia', 'Chloe', 'Zoe', 'Isla', 'Aria', 'Luna', 'Mila', 'Nina', 'Vera',
  'Greta', 'Lucia', 'Elena', 'Yuki', 'Hana', 'Mei', 'Priya', 'Leila', 'Amara', 'Naomi',
  'Iris', 'Ruby', 'Stella', 'Tove', 'Linnea', 'Selma', 'Signe', 'Ingrid', 'Camille', 'Margot',
  'Liam', 'Noah', 'Oscar', 'Elias', 'Hugo', 'William', 'Lucas', 'Adam', 'Leo', 'Axel',
  'Nils', 'Erik', 'Felix', 'Anton', 'Theo', 'Jonas', 'Emil', 'Viktor', 'Isak', 'Olle',
  'Gustav', 'Ludvig', 'Matteo', 'Marco', 'Diego', 'Mateo', 'Rafael', 'Julian', 'Samuel', 'Daniel',
  'Kenji', 'Hiro', 'Ravi', 'Omar', 'Karim', 'Malik', 'Ethan', 'Owen', 'Caleb', 'Finn',
  'Arvid', 'Sixten', 'Henrik', 'Magnus', 'Pierre', 'Louis', 'Jakob', 'Tobias', 'Milo', 'Sebastian',
];

// Seven Nordic cities, then Western, Central and Southern Europe, Istanbul, Dubai, Singapore,
// East Asia and Australia, North America, ten more European cities and one Japanese city.
export const CITIES: readonly string[] = [
  'Stockholm', 'Copenhagen', 'Oslo', 'Helsinki', 'Gothenburg', 'Malmö', 'Reykjavik',
  'London', 'Paris', 'Berlin', 'Amsterdam', 'Brussels', 'Zurich', 'Vienna', 'Munich', 'Prague',
  'Madrid', 'Barcelona', 'Lisbon', 'Rome', 'Milan',
  'Istanbul', 'Dubai', 'Singapore',
  'Tokyo', 'Seoul', 'Hong Kong', 'Taipei', 'Sydney', 'Melbourne',
  'New York', 'San Francisco', 'Los Angeles', 'Chicago', 'Seattle', 'Boston', 'Austin', 'Toronto',
  'Vancouver', 'Montreal', 'Mexico City',
  'Dublin', 'Edinburgh', 'Manchester', 'Hamburg', 'Warsaw', 'Budapest', 'Athens', 'Florence', 'Lyon',
  'Rotterdam',
  'Osaka',
];

export const AGE_RANGES: readonly string[] = ['22–27', '24–29', '25–32', '27–34', '28–35', '30–37', '32–39', '35–42'];

export const COMMUNICATION_STYLES: readonly string[] = ['direct', 'thoughtful', 'playful', 'analytical', 'empathetic', 'spontaneous'];

export const INTERESTS: readonly string[] = [
  'hiking', 'cooking', 'reading', 'yoga', 'cycling', 'photography', 'travel', 'music', 'art', 'film',
  'gaming', 'climbing', 'running', 'dancing', 'writing', 'coffee', 'wine', 'sustainability', 'tech', 'design',
  'architecture', 'meditation', 'surfing', 'skiing', 'sailing', 'jazz', 'electronic music', 'philosophy',
  'psychology', 'history', 'languages', 'startups', 'ceramics', 'woodworking', 'gardening', 'sci-fi', 'poetry',
  'theatre', 'weightlifting', 'bouldering', 'tennis', 'chess', 'board games', 'podcasts', 'astronomy', 'botany',
  'fashion', 'vinyl records', 'analog photography', 'street art', 'fermentation', 'urban sketching',
  'open source', 'documentary film', 'rock climbing', 'cold water swimming', 'improv comedy',
];

export const VALUES: readonly string[] = [
  'honesty', 'adventure', 'growth', 'family', 'independence', 'creativity', 'sustainability', 'loyalty',
  'ambition', 'humor', 'kindness', 'authenticity', 'curiosity', 'balance', 'health', 'spirituality',
  'community', 'freedom', 'intelligence', 'empathy', 'integrity', 'resilience', 'open-mindedness', 'passion',
  'responsibility', 'gratitude', 'courage', 'playfulness', 'depth', 'directness',
];

// "balanced" twice: it is drawn half of the time.
export const SHARE_LEVELS: readonly string[] = ['minimal', 'balanced', 'balanced', 'open'];

export const TRAIT_NAMES: readonly string[] = [
  'openness', 'conscientiousness', 'extraversion', 'agreeableness', 'humor',
  'empathy', 'creativity', 'ambition', 'curiosity', 'spontaneity',
];

interface BioSlots {
  alias: string;
  first: string; // first interest
  second: string; // second interest, or the first again
  value: string; // first value
}

export const BIO_TEMPLATES: ReadonlyArray<(s: BioSlots) => string> = [
  (s) => `${s.alias}'s Kivo describes them as someone who shows up fully — in work, in conversation, and in whatever they're currently obsessed with (right now: ${s.first}).`,
  (s) => `Quiet intensity. ${s.alias} has a deep ${s.first} practice and a tendency to ask the second question, not just the first.`,
  (s) => `${s.alias} will talk ${s.first} for hours, then switch to ${s.second} without missing a beat. Their Kivo says ${s.value} is non-negotiable.`,
  (s) => `Warm, curious and a little stubborn. ${s.alias} spends weekends on ${s.first} and weeknights wondering about everything else.`,
  (s) => `Their Kivo notices that ${s.alias} lights up around ${s.second} and goes quiet — in a good way — around ${s.first}.`,
  (s) => `${s.alias} keeps promises, keeps plants alive and keeps a running list of ${s.first} spots worth sharing.`,
  (s) => `A steady presence with a playful streak. ${s.alias}'s Kivo reads ${s.value} in almost every choice they make.`,
  (s) => `${s.alias} is the friend who remembers what you said three weeks ago. Currently deep into ${s.first}.`,
  (s) => `Part planner, part improviser. ${s.alias} mixes ${s.first} and ${s.second} into a life that rarely feels routine.`,
  (s) => `Their Kivo describes ${s.alias} as generous with time and attention, and quietly serious about ${s.value}.`,
  (s) => `${s.alias} asks good questions and actually listens to the answers. Ask about ${s.first} if you have an evening free.`,
  (s) => `Calm on the surface, endlessly curious underneath. ${s.alias} is learning ${s.second} and loving the beginner's mind.`,
  (s) => `${s.alias} believes small rituals matter: morning coffee, long walks, and at least one hour of ${s.first} a week.`,
  (s) => `Their Kivo says ${s.alias} laughs easily and thinks carefully, and would rather share ${s.first} than talk about it.`,
  (s) => `${s.alias} is looking for someone who treats ${s.value} as a practice, not a slogan.`,
  (s) => `Grounded, funny and good in a crisis. ${s.alias} recharges with ${s.first} and shows care through ${s.second}.`,
  (s) => `${s.alias}'s Kivo notes a rare mix: ambitious at work, unhurried at home, and reliably up for ${s.first}.`,
  (s) => `A thoughtful romantic. ${s.alias} would plan a whole day around ${s.first} and still leave room for surprises.`,
  (s) => `${s.alias} collects stories more than things. Ask about the time ${s.first} went wonderfully wrong.`,
  (s) => `Their Kivo sees ${s.alias} as someone who grows through every conversation, especially about ${s.second}.`,
  (s) => `${s.alias} brings ${s.value} to everything — from ${s.first} to the way they say goodbye.`,
  (s) => `Easygoing with strong opinions about ${s.first}. ${s.alias} is happiest when a plan turns into an adventure.`,
  (s) => `${s.alias} is gentle, direct and allergic to small talk. Their Kivo suggests opening with ${s.second}.`,
  (s) => `Night walks, long playlists and ${s.first}: ${s.alias}'s Kivo says that is the quickest way to their heart.`,
  (s) => `${s.value} and ${s.alias} come as a package deal. Their Kivo notes an unusual clarity about what they're looking for in another person.`,
];

export const EXAMPLE_PROFILE_COUNT = 500;

function example_profile(i: number): DiscoverProfile {
  const draw = mulberry32(7919 * i + 12345);
  const display_alias = GIVEN_NAMES[i % GIVEN_NAMES.length]!;
  const location_city = pick(draw, CITIES);
  const age_range = pick(draw, AGE_RANGES);
  const communication_style = pick(draw, COMMUNICATION_STYLES);
  const interests = take(draw, INTERESTS, 4 + Math.floor(3 * draw()));
  const values = take(draw, VALUES, 3 + Math.floor(3 * draw()));
  const share_level = pick(draw, SHARE_LEVELS);
  const personality_traits: Record<string, number> = {};
  for (const trait of TRAIT_NAMES) personality_traits[trait] = round2(0.35 + 0.6 * draw());
  const kivo_bio = BIO_TEMPLATES[i % BIO_TEMPLATES.length]!({
    alias: display_alias,
    first: interests[0]!,
    second: interests[1] ?? interests[0]!,
    value: values[0]!,
  });
  const pre_score = round2(0.58 + 0.38 * draw());
  return {
    id: `seed_${String(i + 1).padStart(3, '0')}`,
    display_alias,
    age_range,
    location_city,
    interests,
    values,
    communication_style,
    kivo_bio,
    personality_traits,
    share_level,
    pre_score,
  };
}

export const EXAMPLE_PROFILES: readonly DiscoverProfile[] = Array.from({ length: EXAMPLE_PROFILE_COUNT }, (_, i) => example_profile(i));

// The same minute always gives the same selection; without a seed the minute is the present one.
export function select_example_profiles(count = 20, seed?: number): DiscoverProfile[] {
  const s = seed ?? Math.floor(Date.now() / 60000);
  const draw = mulberry32(1337 * s);
  return take(draw, EXAMPLE_PROFILES, Math.min(count, EXAMPLE_PROFILES.length));
}

// Example profiles carry this id prefix; no swipe is ever sent for them.
export function is_example_profile(profile: { id?: unknown }): boolean {
  return typeof profile.id === 'string' && profile.id.startsWith('seed_');
}
