// The dating service's calls, shared by the dating page, the main page's dating panel, the
// settings screen and the frame's unread badge. Each call answers the reply's status and its
// JSON object (null when the body is not a JSON object); a request that gets no reply rejects.
// Calls about one match or conversation answer null without any request when the id is not a
// plain service id, so nothing from the address or the service can point a request elsewhere.
import { get_session } from '../account/account_client';
import { api_path, id } from '../platform/api_path';
import { read_json_object, service_fetch } from '../platform/service';

export interface DatingReply {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

// The setup form, sent whole as the body of the create-profile call.
export interface SetupForm {
  age_range: string;
  gender: string;
  seeking: string[];
  location_city: string;
  location_country: string;
  relationship_goal: string;
  personality_big5: Record<string, number>;
  interests: string[];
  interest_categories: Record<string, unknown>;
  values: string[];
  daily_routine: { morning_person: boolean; exercise_frequency: string; cooking: string; social_battery: string };
  social_style: string;
  communication_style: string;
  humor_style: string[];
  love_languages: string[];
  deal_breakers: string[];
  hidden_topics: string[];
  ai_interview_answers: Record<string, unknown>;
  personality_traits: Record<string, unknown>;
  lifestyle_signals: Record<string, unknown>;
  kivo_bio: string;
  share_level: string;
  match_pace: string;
}

export interface ProfileControls {
  display_alias: string;
  kivo_bio: string;
  communication_style: string;
  share_level: string;
  match_pace: string;
}

export type SwipeAction = 'liked' | 'passed';
export type MatchResponse = 'accepted' | 'declined';

export interface RecentMessage {
  alias: string;
  body: string;
  is_mine: boolean;
}

// The dating screens use the stored access token as it is; only the frame's badge asks for a
// renewed one and hands it in.
async function request(path: string, method = 'GET', body?: unknown, access_token: string | null = get_session()): Promise<DatingReply> {
  const response = await service_fetch(path, { method, body, access_token, credentials: 'include' });
  return { ok: response.ok, status: response.status, body: await read_json_object(response) };
}

function about(base: string, item_id: unknown, tail: string, method = 'GET', body?: unknown): Promise<DatingReply | null> {
  const path = api_path(base, id(item_id), tail);
  return path === null ? Promise.resolve(null) : request(path, method, body);
}

export const get_profile = () => request('/api/dating/profile');
export const create_profile = (form: SetupForm) => request('/api/dating/profile', 'POST', { ...form, onboarding_completed: true });
export const update_profile_controls = (controls: ProfileControls) => request('/api/dating/profile', 'PATCH', controls);
export const deactivate_profile = () => request('/api/dating/profile/deactivate', 'POST');
export const get_discover = () => request('/api/dating/discover');
export const swipe = (candidateProfileId: string, action: SwipeAction) => request('/api/dating/swipe', 'POST', { candidateProfileId, action });
export const get_matches = () => request('/api/dating/matches');
export const get_conversations = () => request('/api/dating/conversations');
export const get_conversation = (conversation_id: unknown) => about('/api/dating/conversations', conversation_id, '');
export const trigger_conversation = () => request('/api/dating/conversations/trigger', 'POST');
export const get_stats = () => request('/api/dating/stats');
export const respond_to_match = (match_id: unknown, response: MatchResponse) => about('/api/dating/matches', match_id, '/respond', 'POST', { response });
export const get_match_messages = (match_id: unknown) => about('/api/dating/matches', match_id, '/messages');
export const send_match_message = (match_id: unknown, body: string) => about('/api/dating/matches', match_id, '/messages', 'POST', { body });
export const reveal_identity = (match_id: unknown) => about('/api/dating/matches', match_id, '/reveal', 'POST');
export const get_match_tips = (match_id: unknown) => about('/api/dating/matches', match_id, '/tips');
export const suggest_replies = (match_id: unknown, recent_messages: RecentMessage[]) =>
  about('/api/dating/matches', match_id, '/suggest', 'POST', { recent_messages });
export const get_sms_status = () => request('/api/dating/sms/status');
export const enable_sms = (phone: string) => request('/api/dating/sms/enable', 'POST', { phone });
export const get_unread_notifications = (access_token: string) => request('/api/dating/notifications', 'GET', undefined, access_token);

// The body of the create-profile call of the earlier Swedish page, sent as it is.
export const create_profile_body = (body: Record<string, unknown>) => request('/api/dating/profile', 'POST', body);
