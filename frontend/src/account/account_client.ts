// Account client: who is signed in, and the session's events. This holds the part the frame
// needs now (the stored session, the cached user, /api/auth/me, sign-out); sign-up, sign-in and
// token renewal come with the sign-in pages.
import { read_json, remove_key, write_json } from '../platform/storage';
import { AUTH_TOKENS_KEY, error_field, read_json_body, service_fetch, stored_access_token } from '../platform/service';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface AccountUser {
  id: string;
  email: string;
  displayName: string;
  isAdmin?: boolean;
  [field: string]: unknown;
}

const USER_CACHE_KEY = STORAGE_KEYS.user_cache;
const USER_CACHE_MS = 600000;

export type AuthEvent = 'SIGNED_IN' | 'SIGNED_OUT';
type AuthListener = (event: AuthEvent, payload?: unknown) => void;
const listeners = new Set<AuthListener>();

export function on_auth_change(listener: AuthListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function emit_auth_event(event: AuthEvent, payload?: unknown): void {
  for (const listener of [...listeners]) listener(event, payload);
}

export function get_session(): string | null {
  return stored_access_token();
}

// Renewal arrives with the full account client; until then the stored token is used as is.
export async function get_valid_session(): Promise<string | null> {
  return get_session();
}

function cached_user(): AccountUser | null {
  const cache = read_json(USER_CACHE_KEY) as { data?: AccountUser; expiresAt?: number } | undefined;
  if (!cache || typeof cache !== 'object' || !cache.data) return null;
  return typeof cache.expiresAt === 'number' && cache.expiresAt > Date.now() ? cache.data : null;
}

export async function get_current_user(): Promise<AccountUser | null> {
  const token = get_session();
  if (!token) return null;
  const cached = cached_user();
  if (cached) return cached;
  try {
    const response = await service_fetch('/api/auth/me', { access_token: token });
    const body = await read_json_body(response);
    if (!response.ok || !body.json || error_field(body.value)) return null;
    const user = (body.value as { user?: AccountUser } | null)?.user ?? null;
    if (user) write_json(USER_CACHE_KEY, { data: user, expiresAt: Date.now() + USER_CACHE_MS });
    return user;
  } catch {
    return null;
  }
}

export async function sign_out(): Promise<void> {
  try {
    await service_fetch('/api/auth/logout', { method: 'POST', access_token: get_session() });
  } catch {
    // the local session goes whatever the service says
  }
  remove_key(AUTH_TOKENS_KEY);
  remove_key(USER_CACHE_KEY);
  emit_auth_event('SIGNED_OUT');
}
