// The dating service: the own profile, the discovery deck and swipes, matches in every state,
// the assistants' conversations with their rounds, match chat, coaching tips, SMS and the
// unread-notification count the main page's badge polls. The fixtures carry hostile texts on
// purpose: every screen that shows them must render them inert.
import { randomBytes } from 'node:crypto';
import { refuse_unsigned, type RouteAnswer, type RouteRequest, type Standin } from './core';
import { HOSTILE_TEXTS } from './marketplace_community';

type Json = Record<string, unknown>;

export interface DatingState {
  unread: number;
  profile: Json | null; // the signed-in user's profile; null: none yet
  deck: Json[];
  mutual_on_like: Set<string>; // candidate ids whose like is mutual
  matches: Json[];
  conversations: Json[];
  rounds: Map<string, unknown[]>; // conversation id → rounds
  messages: Map<string, Json[]>; // match id → messages
  tips: Map<string, Json>; // match id → tips
  suggestions: string[];
  sms_enabled: boolean;
  sms_phone: string | null;
  trigger_error: string | null; // the refusal of the next background matches
}

const days_ago = (days: number) => new Date(Date.now() - days * 86400000).toISOString();
const hours_ago = (hours: number) => new Date(Date.now() - hours * 3600000).toISOString();

export const DATING_PROFILE: Json = {
  status: 'active',
  display_alias: 'Ada',
  kivo_bio: 'Loves long walks and longer proofs.',
  communication_style: 'thoughtful and warm',
  share_level: 'balanced',
  match_pace: 'standard',
  location_city: 'London',
  hidden_topics: [],
};

export const DECK: Json[] = [
  {
    id: 'cand-1',
    display_alias: 'Grace',
    age_range: '27–34',
    location_city: 'Stockholm',
    interests: ['sailing', 'compilers', 'jazz', 'chess', 'hiking', 'tea', 'poetry'],
    values: ['honesty', 'curiosity', 'courage', 'humor', 'depth'],
    communication_style: 'direct',
    kivo_bio: 'Grace builds things that outlast her and reads the manual afterwards.',
    personality_traits: { curiosity: 0.94, humor: 0.81, openness: 0.77, empathy: 0.5 },
    share_level: 'open',
    pre_score: 0.87,
  },
  {
    id: 'cand-2',
    display_alias: HOSTILE_TEXTS.markup,
    age_range: '30–37',
    location_city: HOSTILE_TEXTS.script_end,
    interests: [HOSTILE_TEXTS.markup, 'film'],
    values: ['kindness'],
    communication_style: 'playful',
    kivo_bio: HOSTILE_TEXTS.script_end,
    personality_traits: { humor: 0.9 },
    share_level: 'minimal',
    pre_score: 0.64,
  },
];

// Matches in every state the screens tell apart, in the service's order.
export const MATCHES: Json[] = [
  {
    id: 'm-mutual',
    other_alias: 'Linus',
    compatibility_score: 0.91,
    compatibility_dimensions: { intellectual: 0.95, emotional: 0.82, humor: 0.88, values: 0.9, interests: 0.7 },
    my_status: 'accepted',
    their_status: 'accepted',
    matched_at: days_ago(2),
    match_summary: 'Two night owls who argue about editors for fun.',
    kivo_pitch: { summary: 'Linus matches your pace and your puns.', highlights: ['Both love sailing', 'Shared taste in jazz'], compatibility_note: 'Strongest on humor.' },
    conversation_id: 'c-objects',
    contact_revealed: false,
  },
  {
    id: 'm-waiting',
    other_alias: 'Margaret',
    compatibility_score: 0.76,
    compatibility_dimensions: { lifestyle: 0.7 },
    my_status: 'accepted',
    their_status: 'pending',
    matched_at: days_ago(1),
    match_summary: 'Calm planners.',
    kivo_pitch: {},
    conversation_id: 'c-text',
    contact_revealed: false,
  },
  {
    id: 'm-pending',
    other_alias: 'Barbara',
    compatibility_score: 0.83,
    compatibility_dimensions: { growth: 0.8, emotional: 0.75, intellectual: 0.9 },
    my_status: 'pending',
    their_status: 'accepted',
    matched_at: hours_ago(5),
    match_summary: HOSTILE_TEXTS.markup,
    kivo_pitch: { summary: HOSTILE_TEXTS.script_end, highlights: [HOSTILE_TEXTS.markup], compatibility_note: HOSTILE_TEXTS.link },
    conversation_id: 'c-broken',
    contact_revealed: false,
  },
  {
    id: 'm-zero',
    other_alias: 'Katherine',
    compatibility_score: 0,
    compatibility_dimensions: {},
    my_status: 'pending',
    their_status: 'pending',
    matched_at: hours_ago(1),
    match_summary: '',
    conversation_id: 'c-exploring',
    contact_revealed: false,
  },
  {
    id: 'm-declined',
    other_alias: 'Edsger',
    compatibility_score: 0.42,
    compatibility_dimensions: {},
    my_status: 'declined',
    their_status: 'accepted',
    matched_at: days_ago(6),
    match_summary: '',
    conversation_id: 'c-done',
    contact_revealed: false,
  },
];

export const CONVERSATIONS: Json[] = [
  { id: 'c-exploring', other_alias: 'Katherine', status: 'exploring', current_round: 3, max_rounds: 5, last_round_at: hours_ago(2), compatibility_score: 0, my_side: 'b' },
  { id: 'c-objects', other_alias: 'Linus', status: 'matched', current_round: 5, max_rounds: 5, last_round_at: days_ago(2), compatibility_score: 0.91, my_side: 'a' },
  { id: 'c-text', other_alias: 'Margaret', status: 'matched', current_round: 5, max_rounds: 5, last_round_at: days_ago(1), compatibility_score: 0.76, my_side: 'a' },
  { id: 'c-broken', other_alias: 'Barbara', status: 'matched', current_round: 6, max_rounds: 5, last_round_at: hours_ago(6), compatibility_score: 0.83, my_side: 'b' },
  { id: 'c-done', other_alias: 'Edsger', status: 'ended', current_round: 5, max_rounds: 5, last_round_at: days_ago(6), compatibility_score: 0.42, my_side: 'a' },
];

// Rounds as objects, as JSON text, and as broken text.
export const ROUNDS: Record<string, unknown[]> = {
  'c-objects': [
    {
      id: 'r-1',
      topic: 'interests',
      round_number: 1,
      kivo_a_message: { shared: 'Ada spends Sundays on the water.', question: 'What gets you outside?', vibe: 'curious' },
      kivo_b_message: { shared: HOSTILE_TEXTS.markup, question: HOSTILE_TEXTS.script_end },
      kivo_a_round_score: 0.8,
      kivo_b_round_score: 0.9,
    },
    {
      id: 'r-2',
      topic: 'future_plans',
      round_number: 2,
      kivo_a_message: { shared: 'A small boat and a big library.' },
      kivo_b_message: { shared: 'Same, plus a cat.', vibe: 'warm' },
      kivo_a_round_score: 0.7,
      kivo_b_round_score: 0.75,
    },
  ],
  'c-text': [
    {
      id: 'r-t1',
      topic: 'humor',
      round_number: 1,
      kivo_a_message: JSON.stringify({ shared: 'Puns are a love language.', vibe: 'playful' }),
      kivo_b_message: JSON.stringify({ shared: 'Only the groan-worthy ones.', question: 'Favourite bad pun?' }),
      kivo_a_round_score: 0.6,
      kivo_b_round_score: 0.7,
    },
  ],
  'c-broken': [
    {
      id: 'r-b1',
      topic: 'values',
      round_number: 1,
      kivo_a_message: '{"shared": "cut off in the midd',
      kivo_b_message: JSON.stringify({ shared: 'Honesty first, always.' }),
      kivo_a_round_score: 0.5,
      kivo_b_round_score: 0.6,
    },
  ],
  'c-exploring': [],
};

export const MESSAGES: Record<string, Json[]> = {
  'm-mutual': [
    { id: 'msg-1', sender_id: 'u-linus', alias: 'Linus', body: 'Hi! Your Kivo mentioned sailing.', created_at: hours_ago(3), is_mine: false },
    { id: 'msg-2', sender_id: 'u-1', alias: 'Ada', body: 'Guilty. Do you sail too?', created_at: hours_ago(2), is_mine: true },
    { id: 'msg-3', sender_id: 'u-linus', alias: HOSTILE_TEXTS.markup, body: HOSTILE_TEXTS.script_end, created_at: hours_ago(1), is_mine: false },
  ],
};

export const TIPS: Json = {
  insights: ['Linus values quiet competence.', HOSTILE_TEXTS.markup],
  style_tips: ['Be direct; he likes it.'],
  good_topics: ['sailing', 'jazz'],
  avoid_topics: ['tabs versus spaces'],
  suggested_replies: ['Want to go sailing on Saturday?'],
};

export const SUGGESTIONS = ['How about jazz on Friday?', HOSTILE_TEXTS.markup];

const clone = <T>(value: T): T => structuredClone(value);

function fresh(): DatingState {
  return {
    unread: 0,
    profile: clone(DATING_PROFILE),
    deck: clone(DECK),
    mutual_on_like: new Set(['cand-1']),
    matches: clone(MATCHES),
    conversations: clone(CONVERSATIONS),
    rounds: new Map(Object.entries(clone(ROUNDS))),
    messages: new Map(Object.entries(clone(MESSAGES))),
    tips: new Map([
      ['m-mutual', clone(TIPS)],
      ['m-pending', clone(TIPS)],
    ]),
    suggestions: [...SUGGESTIONS],
    sms_enabled: false,
    sms_phone: null,
    trigger_error: null,
  };
}

const body_of = (request: RouteRequest): Json => (request.json && typeof request.json === 'object' ? (request.json as Json) : {});

export function register_dating(standin: Standin): DatingState {
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));

  // Every dating route wants a signed-in account.
  const signed = (handler: (request: RouteRequest) => RouteAnswer) => (request: RouteRequest) => refuse_unsigned(request) ?? handler(request);
  const route = (method: string, pattern: string, handler: (request: RouteRequest) => RouteAnswer) => standin.route(method, pattern, signed(handler));
  const match_of = (request: RouteRequest) => state.matches.find((m) => m.id === request.params.id);
  const missing = { status: 404, body: { error: 'Match not found' } };

  route('GET', '/api/dating/notifications', () => ({ status: 200, body: { unreadCount: state.unread } }));

  route('GET', '/api/dating/profile', () => ({ status: 200, body: { profile: state.profile } }));
  route('POST', '/api/dating/profile', (request) => {
    const form = body_of(request);
    if (state.profile && state.profile.status !== 'deactivated') return { status: 409, body: { error: 'Profile already exists' } };
    if (typeof form.age_range !== 'string' || !Array.isArray(form.values)) return { status: 400, body: { error: 'Incomplete profile' } };
    state.profile = { ...form, status: 'active', display_alias: `Kivo-${randomBytes(2).toString('hex')}` };
    return { status: 200, body: { profile: state.profile } };
  });
  route('PATCH', '/api/dating/profile', (request) => {
    if (!state.profile) return { status: 404, body: { error: 'No profile' } };
    const fields = body_of(request);
    for (const key of ['display_alias', 'kivo_bio', 'communication_style', 'share_level', 'match_pace']) {
      if (typeof fields[key] === 'string') state.profile[key] = fields[key];
    }
    return { status: 200, body: { profile: state.profile } };
  });
  route('POST', '/api/dating/profile/deactivate', () => {
    if (state.profile) state.profile.status = 'deactivated';
    return { status: 200, body: { ok: true } };
  });

  route('GET', '/api/dating/discover', () => ({ status: 200, body: { profiles: state.deck } }));
  route('POST', '/api/dating/swipe', (request) => {
    const { candidateProfileId, action } = body_of(request);
    const candidate = state.deck.find((c) => c.id === candidateProfileId);
    if (!candidate || (action !== 'liked' && action !== 'passed')) return { status: 400, body: { error: 'Bad swipe' } };
    const mutual = action === 'liked' && state.mutual_on_like.has(String(candidateProfileId));
    if (mutual) {
      state.matches.unshift({
        id: `m-new-${randomBytes(3).toString('hex')}`,
        other_alias: candidate.display_alias,
        compatibility_score: 0,
        compatibility_dimensions: {},
        my_status: 'pending',
        their_status: 'pending',
        matched_at: new Date().toISOString(),
        conversation_id: 'c-exploring',
        contact_revealed: false,
      });
    }
    return { status: 200, body: { mutual } };
  });

  route('GET', '/api/dating/matches', () => ({ status: 200, body: { matches: state.matches } }));
  route('GET', '/api/dating/conversations', () => ({ status: 200, body: { conversations: state.conversations } }));
  route('POST', '/api/dating/conversations/trigger', () =>
    state.trigger_error ? { status: 429, body: { error: state.trigger_error } } : { status: 200, body: { ok: true } },
  );
  route('GET', '/api/dating/conversations/:id', (request) => {
    const conversation = state.conversations.find((c) => c.id === request.params.id);
    if (!conversation) return { status: 404, body: { error: 'Conversation not found' } };
    return { status: 200, body: { conversation, rounds: state.rounds.get(String(conversation.id)) ?? [] } };
  });
  route('GET', '/api/dating/stats', () => {
    const accepted = state.matches.filter((m) => m.my_status === 'accepted' && m.their_status === 'accepted').length;
    const active = state.conversations.filter((c) => c.status === 'exploring').length;
    return {
      status: 200,
      body: { stats: { total_conversations: state.conversations.length, total_matches: state.matches.length, accepted_matches: accepted, active_conversations: active } },
    };
  });

  route('POST', '/api/dating/matches/:id/respond', (request) => {
    const match = match_of(request);
    if (!match) return missing;
    const { response } = body_of(request);
    if (response !== 'accepted' && response !== 'declined') return { status: 400, body: { error: 'Bad response' } };
    match.my_status = response;
    return { status: 200, body: { ok: true } };
  });
  route('GET', '/api/dating/matches/:id/messages', (request) => {
    const match = match_of(request);
    if (!match) return missing;
    return { status: 200, body: { messages: state.messages.get(String(match.id)) ?? [] } };
  });
  route('POST', '/api/dating/matches/:id/messages', (request) => {
    const match = match_of(request);
    const { body } = body_of(request);
    if (!match) return missing;
    if (typeof body !== 'string' || !body.trim()) return { status: 400, body: { error: 'Empty message' } };
    const list = state.messages.get(String(match.id)) ?? [];
    list.push({ id: `msg-${randomBytes(3).toString('hex')}`, sender_id: request.user!.id, alias: 'Ada', body, created_at: new Date().toISOString(), is_mine: true });
    state.messages.set(String(match.id), list);
    return { status: 200, body: { ok: true } };
  });
  route('POST', '/api/dating/matches/:id/reveal', (request) => {
    const match = match_of(request);
    if (!match) return missing;
    match.contact_revealed = true;
    return { status: 200, body: { ok: true } };
  });
  route('GET', '/api/dating/matches/:id/tips', (request) => {
    const match = match_of(request);
    if (!match) return missing;
    return { status: 200, body: { tips: state.tips.get(String(match.id)) ?? { insights: [], style_tips: [], good_topics: [], avoid_topics: [], suggested_replies: [] } } };
  });
  route('POST', '/api/dating/matches/:id/suggest', (request) => {
    if (!match_of(request)) return missing;
    return { status: 200, body: { suggestions: state.suggestions } };
  });

  route('GET', '/api/dating/sms/status', () => ({ status: 200, body: { enabled: state.sms_enabled } }));
  route('POST', '/api/dating/sms/enable', (request) => {
    const { phone } = body_of(request);
    if (typeof phone !== 'string' || !phone.trim()) return { status: 400, body: { error: 'Phone required' } };
    state.sms_phone = phone;
    state.sms_enabled = true;
    return { status: 200, body: { ok: true } };
  });

  return state;
}
