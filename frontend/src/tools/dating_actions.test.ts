import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../env';
import { dating_coach, dating_status } from './dating_actions';

type Route = { status: number; body: unknown } | 'network';

let requests: Array<{ url: string; init: RequestInit }> = [];

function serve(routes: Record<string, Route>) {
  requests = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      requests.push({ url, init });
      const route = routes[url.slice(API_BASE.length)];
      if (!route || route === 'network') throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(route.body), { status: route.status });
    }),
  );
}

const match = (id: string, alias: string, mine: string, theirs: string, score?: number) => ({
  id,
  other_alias: alias,
  my_status: mine,
  their_status: theirs,
  ...(score === undefined ? {} : { compatibility_score: score }),
});

beforeEach(() => {
  localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'tok', refreshToken: 'r' }));
});

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe('dating_coach', () => {
  it('builds the context for the named active match, with tips and the recent conversation', async () => {
    serve({
      '/api/dating/matches': { status: 200, body: { matches: [match('m1', 'Robin', 'accepted', 'accepted', 0.5), match('m2', 'Sasha', 'accepted', 'accepted', 0.82)] } },
      '/api/dating/matches/m2/tips': {
        status: 200,
        body: { tips: { insights: ['Loves hiking'], style_tips: ['Keep it light'], good_topics: ['trails', 'coffee'], avoid_topics: [], suggested_replies: ['Favourite trail?', 'Coffee or tea?'] } },
      },
      '/api/dating/matches/m2/chat': { status: 200, body: { messages: [{ is_mine: true, body: 'Hi!' }, { is_mine: false, body: 'Hey you' }] } },
    });
    expect(await dating_coach('What should I say to sasha?')).toBe(
      [
        'DATING CONTEXT for Sasha (82% compatible):',
        '',
        'KEY INSIGHTS about Sasha:',
        '• Loves hiking',
        '',
        'COMMUNICATION STYLE:',
        '• Keep it light',
        '',
        'GOOD TOPICS: trails, coffee',
        '',
        'SUGGESTED OPENERS:',
        '1. "Favourite trail?"',
        '2. "Coffee or tea?"',
        'RECENT CONVERSATION:',
        'User: Hi!',
        'Sasha: Hey you',
        '',
        'Use this context to give the user personalized dating advice. Be warm, encouraging, and specific. Suggest actual messages they could send.',
      ].join('\n'),
    );
    expect(requests[0]!.init).toMatchObject({ credentials: 'include', headers: { Authorization: 'Bearer tok', 'Content-Type': 'application/json' } });
  });

  it('reads the other side under its older name too, and falls back to the first active match', async () => {
    serve({
      '/api/dating/matches': { status: 200, body: { matches: [{ id: 'm3', other_alias: 'Kim', my_status: 'accepted', other_status: 'accepted', compatibility_score: 0 }] } },
      '/api/dating/matches/m3/tips': { status: 404, body: {} },
      '/api/dating/matches/m3/chat': 'network',
    });
    expect(await dating_coach('dating tips please')).toBe(
      'DATING CONTEXT for Kim:\n\nNo detailed tips available yet — the AI conversation may still be processing.\n\nUse this context to give the user personalized dating advice. Be warm, encouraging, and specific. Suggest actual messages they could send.',
    );
  });

  it('asks nothing of the service for an id that is not a plain token', async () => {
    serve({ '/api/dating/matches': { status: 200, body: { matches: [match('../admin', 'Eve', 'accepted', 'accepted')] } } });
    const text = await dating_coach('dating help');
    expect(text).toContain('No detailed tips available yet');
    expect(requests.map((r) => r.url)).toEqual([`${API_BASE}/api/dating/matches`]);
  });

  it.each<[string, Record<string, Route>, string]>([
    ['no matches', { '/api/dating/matches': { status: 200, body: { matches: [] } } }, 'No dating matches yet. Kivo is still talking to other AIs to find compatible people. Check back soon!'],
    [
      'one pending',
      { '/api/dating/matches': { status: 200, body: { matches: [match('a', 'A', 'pending', 'accepted')] } } },
      'No active conversations yet, but you have 1 pending match waiting for your response! Check the Dating panel to review them.',
    ],
    [
      'two pending',
      { '/api/dating/matches': { status: 200, body: { matches: [match('a', 'A', 'pending', 'pending'), match('b', 'B', 'pending', 'accepted')] } } },
      'No active conversations yet, but you have 2 pending matches waiting for your response! Check the Dating panel to review them.',
    ],
    ['matches refused', { '/api/dating/matches': { status: 401, body: { error: 'expired' } } }, "NEEDS_MODEL_HELP: Couldn't fetch dating matches. Suggest they check their dating profile."],
    ['network down', {}, 'NEEDS_MODEL_HELP: Error fetching dating data. Suggest they open the Dating panel to check their matches.'],
  ])('%s', async (_name, routes, text) => {
    serve(routes);
    expect(await dating_coach('dating advice')).toBe(text);
  });

  it.each([
    [5e299, ' (100% compatible)'],
    [-0.4, ' (0% compatible)'],
    [0, ''],
  ])('shows a score of %j in range', async (score, shown) => {
    serve({
      '/api/dating/matches': { status: 200, body: { matches: [match('m1', 'Sol', 'accepted', 'accepted', score)] } },
      '/api/dating/matches/m1/tips': { status: 404, body: {} },
      '/api/dating/matches/m1/chat': { status: 404, body: {} },
    });
    expect((await dating_coach('help')).split('\n')[0]).toBe(`DATING CONTEXT for Sol${shown}:`);
  });

  it('needs a session', async () => {
    localStorage.clear();
    expect(await dating_coach('dating advice')).toBe("NEEDS_MODEL_HELP: The user wants dating help but isn't signed in. Suggest they open the Dating panel.");
  });
});

describe('dating_status', () => {
  it('lists pending, active and waiting matches', async () => {
    serve({
      '/api/dating/matches': {
        status: 200,
        body: {
          matches: [
            match('a', 'Ash', 'pending', 'pending', 0.714),
            match('b', 'Bea', 'pending', 'accepted'),
            match('c', 'Cy', 'accepted', 'accepted', 0.9),
            match('d', 'Dee', 'accepted', 'accepted'),
            match('e', 'Eli', 'accepted', 'pending'),
          ],
        },
      },
    });
    expect(await dating_status()).toBe(
      [
        'DATING STATUS: 5 total matches',
        '',
        '🆕 PENDING (2) — waiting for your response:',
        '  • Ash — 71% compatible',
        '  • Bea — evaluating compatible',
        '',
        '💬 ACTIVE (2) — you can chat:',
        '  • Cy 90%',
        '  • Dee ',
        '',
        '⏳ WAITING (1):',
        '  • Eli — waiting for their response',
      ].join('\n'),
    );
  });

  it('shows every score in range', async () => {
    serve({
      '/api/dating/matches': {
        status: 200,
        body: { matches: [match('a', 'Ash', 'pending', 'pending', 5e299), match('b', 'Bea', 'pending', 'pending', -0.4), match('c', 'Cy', 'accepted', 'accepted', 12)] },
      },
    });
    const lines = (await dating_status()).split('\n');
    expect(lines).toContain('  • Ash — 100% compatible');
    expect(lines).toContain('  • Bea — 0% compatible');
    expect(lines).toContain('  • Cy 100%');
  });

  it.each<[string, Record<string, Route>, string]>([
    ['no matches', { '/api/dating/matches': { status: 200, body: { matches: [] } } }, 'No matches yet! Kivo is still talking to other AIs. Check back soon.'],
    [
      'no profile',
      { '/api/dating/matches': { status: 404, body: {} } },
      "Couldn't check matches. You may need to set up your dating profile first — click the 💘 icon in the sidebar.",
    ],
    ['network down', {}, 'Error checking dating status. Try opening the Dating panel directly.'],
  ])('%s', async (_name, routes, text) => {
    serve(routes);
    expect(await dating_status()).toBe(text);
  });

  it('needs a session', async () => {
    localStorage.clear();
    expect(await dating_status()).toBe('Not signed in. Open Settings to sign in and set up your dating profile.');
  });
});
