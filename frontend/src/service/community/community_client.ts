// The community board's calls.
import { api_path, id } from '../../platform/api_path';
import { auth_fetch, get_json, list_of, number_of, plain_fetch, text_of } from '../service_request';

export const POST_FILTERS = ['all', 'discussion', 'question', 'showcase'] as const;
export const POST_SORTS = ['popular', 'new'] as const;
export const NEW_POST_TYPES = ['discussion', 'question', 'showcase'] as const;

export interface CommunityPost {
  id: string;
  type: string;
  title: string;
  body: string;
  author: string;
  createdAt: string;
  upvotes: number;
  replyCount: number;
  pinned: boolean;
}

export interface CommunityReply {
  id: string;
  author: string;
  createdAt: string;
  body: string;
  upvotes: number;
}

// The author as a name, whether the service sends a record with `name` or a plain text.
function author_name(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') return text_of((value as Record<string, unknown>).name);
  return '';
}

function to_post(raw: Record<string, unknown>): CommunityPost {
  return {
    id: text_of(raw.id),
    type: text_of(raw.type),
    title: text_of(raw.title),
    body: text_of(raw.body),
    author: author_name(raw.author),
    createdAt: text_of(raw.createdAt),
    upvotes: number_of(raw.upvotes),
    replyCount: number_of(raw.replyCount),
    pinned: raw.pinned === true,
  };
}

function to_reply(raw: Record<string, unknown>): CommunityReply {
  return {
    id: text_of(raw.id),
    author: author_name(raw.author),
    createdAt: text_of(raw.createdAt),
    body: text_of(raw.body),
    upvotes: number_of(raw.upvotes),
  };
}

export async function fetch_posts(sort: string, filter: string, signal?: AbortSignal): Promise<CommunityPost[] | null> {
  const query = new URLSearchParams({ sort });
  if (filter !== 'all') query.set('type', filter);
  const body = await get_json(plain_fetch(`/api/community/posts?${query}`, { signal }));
  return body ? list_of(body.posts).map(to_post) : null;
}

export async function fetch_post(post_id: string): Promise<{ post: CommunityPost; replies: CommunityReply[] } | null> {
  const path = api_path('/api/community/posts', id(post_id));
  if (!path) return null;
  const body = await get_json(plain_fetch(path));
  const post = body?.post;
  if (!body || post === null || typeof post !== 'object') return null;
  return { post: to_post(post as Record<string, unknown>), replies: list_of(body.replies).map(to_reply) };
}

export async function create_post(type: string, title: string, text: string): Promise<void> {
  try {
    await auth_fetch('/api/community/posts', { method: 'POST', body: { type, title, body: text } });
  } catch {
    // posting failures are silent; the list is asked for again either way
  }
}

export async function send_reply(post_id: string, text: string): Promise<boolean> {
  const path = api_path('/api/community/posts', id(post_id), '/replies');
  if (!path) return false;
  try {
    return (await auth_fetch(path, { method: 'POST', body: { body: text } })).ok;
  } catch {
    return false;
  }
}

export async function send_vote(targetType: 'post' | 'reply', targetId: string): Promise<void> {
  try {
    await auth_fetch('/api/community/vote', { method: 'POST', body: { targetType, targetId } });
  } catch {
    // silent, like the board's other writes
  }
}
