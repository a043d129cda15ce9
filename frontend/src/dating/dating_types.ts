// The dating service's records as the screens read them. Everything the service sends is read
// through these functions once, when it arrives: a field of the wrong kind becomes its empty
// value, so a malformed record never breaks a screen, and ids are checked where paths are built.
import { shown_count, whole_in } from '../platform/shown_numbers';
import { other_side_status } from '../platform/api_path';

export type MatchStatus = 'pending' | 'accepted' | 'declined';

export interface DiscoverProfile {
  id: string;
  display_alias: string;
  age_range: string;
  location_city: string;
  interests: string[];
  values: string[];
  communication_style: string;
  kivo_bio: string;
  personality_traits: Record<string, number>;
  share_level: string;
  pre_score?: number;
}

export interface DatingProfile {
  status: string;
  display_alias: string;
  kivo_bio: string;
  communication_style: string;
  share_level: string;
  match_pace: string;
  location_city: string;
  hidden_topics: string[];
}

export interface KivoPitch {
  summary: string;
  highlights: string[];
  compatibility_note: string;
}

export interface DatingMatch {
  id: string;
  other_alias: string;
  compatibility_score: number; // 0 when absent
  compatibility_dimensions: Record<string, number>;
  my_status: string;
  their_status: string; // read through other_side_status; "" when absent
  matched_at: string;
  match_summary: string;
  kivo_pitch: KivoPitch;
  conversation_id: string;
  contact_revealed: boolean;
}

export interface DatingConversation {
  id: string;
  other_alias: string;
  status: string;
  current_round: number;
  max_rounds: number;
  last_round_at: string;
  compatibility_score: number;
  my_side: 'a' | 'b';
}

export interface RoundMessage {
  shared: string;
  question?: string;
  vibe?: string;
}

export interface DatingRound {
  id: string;
  topic: string;
  round_number: number;
  kivo_a_message: RoundMessage;
  kivo_b_message: RoundMessage;
  kivo_a_round_score: number;
  kivo_b_round_score: number;
}

export interface DatingMessage {
  id: string;
  sender_id: string;
  alias: string;
  body: string;
  created_at: string;
  is_mine: boolean;
}

export interface DatingTips {
  insights: string[];
  style_tips: string[];
  good_topics: string[];
  avoid_topics: string[];
  suggested_replies: string[];
}

export interface DatingStats {
  total_conversations: number;
  total_matches: number;
  accepted_matches: number;
  active_conversations: number;
}

type Raw = Record<string, unknown>;

export function is_record(value: unknown): value is Raw {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export const text = (value: unknown): string => (typeof value === 'string' ? value : '');
export const number = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
// The most rounds a conversation can show: its round bar draws one segment per round, so a
// hostile figure from the service must not become millions of segments.
export const MAX_SHOWN_ROUNDS = 20;

// A count the page turns into segments or loops: a whole number from 0 to `limit`.
export const count = whole_in;

export const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

function number_map(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!is_record(value)) return out;
  for (const [key, entry] of Object.entries(value)) if (typeof entry === 'number' && Number.isFinite(entry)) out[key] = entry;
  return out;
}

// Ids are kept as the service sent them when they are texts; api_path decides whether one may
// go into a path.
const id_text = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

function list_of<T>(value: unknown, read: (raw: Raw) => T): T[] {
  return Array.isArray(value) ? value.filter(is_record).map(read) : [];
}

export function read_discover_profile(raw: Raw): DiscoverProfile {
  const profile: DiscoverProfile = {
    id: id_text(raw.id),
    display_alias: text(raw.display_alias),
    age_range: text(raw.age_range),
    location_city: text(raw.location_city),
    interests: texts(raw.interests),
    values: texts(raw.values),
    communication_style: text(raw.communication_style),
    kivo_bio: text(raw.kivo_bio),
    personality_traits: number_map(raw.personality_traits),
    share_level: text(raw.share_level),
  };
  if (typeof raw.pre_score === 'number' && Number.isFinite(raw.pre_score)) profile.pre_score = raw.pre_score;
  return profile;
}

export function read_profile(raw: Raw): DatingProfile {
  return {
    status: text(raw.status),
    display_alias: text(raw.display_alias),
    kivo_bio: text(raw.kivo_bio),
    communication_style: text(raw.communication_style),
    share_level: text(raw.share_level),
    match_pace: text(raw.match_pace),
    location_city: text(raw.location_city),
    hidden_topics: texts(raw.hidden_topics),
  };
}

// A profile answer as the page counts it: none, or a deactivated one, is no profile.
export function active_profile(value: unknown): DatingProfile | null {
  if (!is_record(value)) return null;
  const profile = read_profile(value);
  return profile.status === 'deactivated' ? null : profile;
}

export function read_match(raw: Raw): DatingMatch {
  const pitch = is_record(raw.kivo_pitch) ? raw.kivo_pitch : {};
  return {
    id: id_text(raw.id),
    other_alias: text(raw.other_alias),
    compatibility_score: number(raw.compatibility_score),
    compatibility_dimensions: number_map(raw.compatibility_dimensions),
    my_status: text(raw.my_status),
    their_status: other_side_status(raw) ?? '',
    matched_at: text(raw.matched_at),
    match_summary: text(raw.match_summary),
    kivo_pitch: { summary: text(pitch.summary), highlights: texts(pitch.highlights), compatibility_note: text(pitch.compatibility_note) },
    conversation_id: id_text(raw.conversation_id),
    contact_revealed: raw.contact_revealed === true,
  };
}

export function read_conversation(raw: Raw): DatingConversation {
  return {
    id: id_text(raw.id),
    other_alias: text(raw.other_alias),
    status: text(raw.status),
    current_round: count(raw.current_round, MAX_SHOWN_ROUNDS + 1),
    max_rounds: count(raw.max_rounds, MAX_SHOWN_ROUNDS),
    last_round_at: text(raw.last_round_at),
    compatibility_score: number(raw.compatibility_score),
    my_side: raw.my_side === 'b' ? 'b' : 'a',
  };
}

// A round side arrives as JSON text or as an object; text that does not parse to an object is
// an empty message.
export function read_round_message(value: unknown): RoundMessage {
  let parsed: unknown = value;
  if (typeof value === 'string') {
    try {
      parsed = JSON.parse(value);
    } catch {
      parsed = null;
    }
  }
  if (!is_record(parsed)) return { shared: '' };
  const message: RoundMessage = { shared: text(parsed.shared) };
  if (typeof parsed.question === 'string' && parsed.question) message.question = parsed.question;
  if (typeof parsed.vibe === 'string' && parsed.vibe) message.vibe = parsed.vibe;
  return message;
}

export function read_round(raw: Raw): DatingRound {
  return {
    id: id_text(raw.id),
    topic: text(raw.topic),
    round_number: count(raw.round_number, MAX_SHOWN_ROUNDS),
    kivo_a_message: read_round_message(raw.kivo_a_message),
    kivo_b_message: read_round_message(raw.kivo_b_message),
    kivo_a_round_score: number(raw.kivo_a_round_score),
    kivo_b_round_score: number(raw.kivo_b_round_score),
  };
}

export function read_message(raw: Raw): DatingMessage {
  return {
    id: id_text(raw.id),
    sender_id: id_text(raw.sender_id),
    alias: text(raw.alias),
    body: text(raw.body),
    created_at: text(raw.created_at),
    is_mine: raw.is_mine === true,
  };
}

export function read_tips(raw: Raw): DatingTips {
  return {
    insights: texts(raw.insights),
    style_tips: texts(raw.style_tips),
    good_topics: texts(raw.good_topics),
    avoid_topics: texts(raw.avoid_topics),
    suggested_replies: texts(raw.suggested_replies),
  };
}

export function read_stats(raw: Raw): DatingStats {
  return {
    total_conversations: shown_count(raw.total_conversations),
    total_matches: shown_count(raw.total_matches),
    accepted_matches: shown_count(raw.accepted_matches),
    active_conversations: shown_count(raw.active_conversations),
  };
}

export const read_matches = (value: unknown) => list_of(value, read_match);
export const read_conversations = (value: unknown) => list_of(value, read_conversation);
export const read_rounds = (value: unknown) => list_of(value, read_round);
export const read_messages = (value: unknown) => list_of(value, read_message);
export const read_discover_profiles = (value: unknown) => list_of(value, read_discover_profile);
