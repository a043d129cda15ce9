// Account client: sign-up, sign-in and sign-out, the session's token pair and its renewal, who is
// signed in, and the one authenticated request path to the maker's API service. Every other
// reader or writer of the token pair goes through here; the service pages only read the stored
// access token (platform/service.ts).
import { failure_text, read_json_body, service_fetch, stored_access_token, thrown_text, type AuthTokens } from '../platform/service';
import { read_json, write_json } from '../platform/storage';
import {
  USER_CACHE_KEY,
  clear_pair,
  settle_refresh_token,
  stored_refresh_token,
  token_pair,
  write_pair,
} from './session_store';

export type { AuthTokens };

export interface AccountUser {
  id: string;
  email: string;
  displayName: string;
  isAdmin?: boolean;
  [field: string]: unknown;
}

// Exactly one of the two is set.
export type RequestResult<T = unknown> = { data: T; error?: undefined } | { data?: undefined; error: string };

export interface ApiRequestOptions {
  method?: string;
  body?: unknown; // sent as JSON
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

const USER_CACHE_MS = 600000;
// The access token is renewed this long before it expires.
const RENEW_BEFORE_MS = 60000;

// ------------------------------------------------------------------ events

export type AuthEvent = 'SIGNED_IN' | 'SIGNED_OUT';
export type AuthListener = (event: AuthEvent, payload?: AuthTokens) => void;
const listeners = new Set<AuthListener>();

export function on_auth_change(listener: AuthListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function emit_auth_event(event: AuthEvent, payload?: AuthTokens): void {
  for (const listener of [...listeners]) {
    try {
      listener(event, payload);
    } catch (error) {
      console.error('[Kivo] Account listener failed:', error);
    }
  }
}

// ------------------------------------------------------------------ session

// Bumped whenever the session ends, so a renewal that was under way then does not bring it back.
// This module is the session's one owner: it alone begins, renews and ends it, so the count and
// the renewal under way (below) live here, once per page.
let session_epoch = 0;

// The stored access token, unchecked; null when no session is stored.
export function get_session(): string | null {
  return stored_access_token();
}

// Stores a token pair as the session (the administration login signs in with its own request).
export function store_session(pair: AuthTokens): void {
  write_pair(pair);
}

// Removes the session and the user cache without announcing anything.
export function clear_session(): void {
  session_epoch++;
  clear_pair();
}

function end_session(): void {
  clear_session();
  emit_auth_event('SIGNED_OUT');
}

function write_user_cache(user: AccountUser): void {
  write_json(USER_CACHE_KEY, { data: user, expiresAt: Date.now() + USER_CACHE_MS });
}

function cached_user(): AccountUser | null {
  const cache = read_json(USER_CACHE_KEY) as { data?: unknown; expiresAt?: unknown } | undefined;
  if (!cache || typeof cache !== 'object' || !is_user(cache.data)) return null;
  return typeof cache.expiresAt === 'number' && cache.expiresAt > Date.now() ? cache.data : null;
}

function is_user(value: unknown): value is AccountUser {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// `exp` of a JSON Web Token in seconds (0 when it has none), or null when the payload cannot be
// read.
export function token_expiry(token: string): number | null {
  const payload = token.split('.')[1];
  if (payload === undefined || !/^[A-Za-z0-9_-]*$/.test(payload)) return null;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(payload.length / 4) * 4, '=');
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    if (claims === null || typeof claims !== 'object' || Array.isArray(claims)) return null;
    const exp = (claims as { exp?: unknown }).exp;
    return typeof exp === 'number' && Number.isFinite(exp) ? exp : 0;
  } catch {
    return null;
  }
}

// ------------------------------------------------------------------ renewal

let renewal: Promise<AuthTokens | null> | null = null;

async function renew(refreshToken: string | undefined): Promise<AuthTokens | null> {
  const epoch = session_epoch;
  const token = refreshToken ?? (await stored_refresh_token());
  if (!token) return null;
  try {
    // Only the content type: no bearer token and no cookies.
    const response = await service_fetch('/api/auth/refresh', { method: 'POST', body: { refreshToken: token }, credentials: 'omit' });
    if (!response.ok) return null;
    const body = await read_json_body(response);
    const pair = body.json ? token_pair(body.value) : null;
    if (!pair || epoch !== session_epoch) return null;
    write_pair(pair);
    return pair;
  } catch {
    return null;
  }
}

// Renews the session with the given refresh token, or with the stored one when none is given.
// At most one renewal runs at a time: a call made meanwhile gets that one's result. Yields the
// new pair (stored already), or null when there is no refresh token or the renewal failed.
export function refresh_session(refreshToken?: string): Promise<AuthTokens | null> {
  renewal ??= renew(refreshToken).finally(() => {
    renewal = null;
  });
  return renewal;
}

// An access token that is not about to expire, renewed when it is; null without a session.
// When the renewal fails the stored token comes back as it is.
export async function get_valid_session(): Promise<string | null> {
  const token = get_session();
  if (!token) return null;
  const exp = token_expiry(token);
  if (exp !== null && Date.now() < exp * 1000 - RENEW_BEFORE_MS) return token;
  const pair = await refresh_session();
  return pair ? pair.accessToken : token;
}

// ------------------------------------------------------------------ requests

type Auth = 'session' | 'none';

async function result_of<T>(response: Response): Promise<RequestResult<T>> {
  const body = await read_json_body(response);
  if (response.ok) return body.json ? { data: body.value as T } : { error: 'Request failed' };
  return { error: failure_text(body, `HTTP ${response.status}`) };
}

function send(path: string, options: ApiRequestOptions, token: string | null): Promise<Response> {
  return service_fetch(path, { ...options, access_token: token, credentials: 'include' });
}

async function request<T>(path: string, options: ApiRequestOptions, auth: Auth, announce_expiry: boolean): Promise<RequestResult<T>> {
  try {
    const token = auth === 'session' ? get_session() : null;
    const response = await send(path, options, token);
    if (response.status === 401 && token && (await stored_refresh_token())) {
      // Another request may have renewed the session while this one was on its way.
      const current = get_session();
      const renewed = current && current !== token ? current : (await refresh_session())?.accessToken;
      if (renewed) {
        const again = await send(path, options, renewed);
        if (again.ok) return await result_of<T>(again);
      }
      // Announced once, by whichever request finds the session still there.
      const had_session = get_session() !== null;
      clear_session();
      if (announce_expiry && had_session) emit_auth_event('SIGNED_OUT');
      return { error: 'Session expired' };
    }
    return await result_of<T>(response);
  } catch (error) {
    return { error: thrown_text(error) };
  }
}

// The authenticated request: JSON in and out, the session's bearer token and the service's
// cookies; a 401 renews the session once and repeats the request, and signs the user out when
// that does not help. Never throws.
export function api_request<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<RequestResult<T>> {
  return request<T>(path, options, 'session', true);
}

// ------------------------------------------------------------------ account operations

export interface AccountAnswer {
  user: AccountUser | null;
  error: string | null;
}

interface AuthAnswer {
  accessToken?: unknown;
  refreshToken?: unknown;
  user?: unknown;
}

// Sign-in and sign-up send no stored token and never renew: a refused password must not spend
// the session's refresh token.
function begin_session(answer: AuthAnswer, pair: AuthTokens): AccountUser | null {
  session_epoch++;
  write_pair(pair);
  const user = is_user(answer.user) ? answer.user : null;
  if (user) write_user_cache(user);
  emit_auth_event('SIGNED_IN', pair);
  return user;
}

export async function sign_in(email: string, password: string): Promise<AccountAnswer> {
  const result = await request<AuthAnswer>('/api/auth/login', { method: 'POST', body: { email, password } }, 'none', false);
  if (result.error !== undefined || !result.data) return { user: null, error: result.error ?? 'Login failed' };
  const pair = token_pair(result.data);
  if (!pair) return { user: null, error: 'Login failed' };
  return { user: begin_session(result.data, pair), error: null };
}

// An answer without tokens (the service wants the e-mail confirmed first) stores nothing and
// signs nobody in.
export async function sign_up(email: string, password: string, displayName?: string): Promise<AccountAnswer> {
  const body: Record<string, string> = { email, password };
  if (displayName?.trim()) body.displayName = displayName.trim();
  const result = await request<AuthAnswer>('/api/auth/signup', { method: 'POST', body }, 'none', false);
  if (result.error !== undefined || !result.data) return { user: null, error: result.error ?? 'Signup failed' };
  const pair = token_pair(result.data);
  if (pair) return { user: begin_session(result.data, pair), error: null };
  return { user: is_user(result.data.user) ? result.data.user : null, error: null };
}

// How long the service gets to hear of a sign-out.
export const LOGOUT_LIMIT_MS = 5000;

// The local session goes first, whatever the service does: a logout that hangs or fails must not
// leave the tokens stored. The service is then told with the token the session had.
export async function sign_out(): Promise<void> {
  const token = get_session();
  end_session();
  const limit = new AbortController();
  const timer = setTimeout(() => limit.abort(), LOGOUT_LIMIT_MS);
  try {
    await send('/api/auth/logout', { method: 'POST', signal: limit.signal }, token);
  } catch {
    // the session is gone here either way
  } finally {
    clearTimeout(timer);
  }
}

// The signed-in user: from the cache while it is fresh, else from the service.
export async function get_current_user(): Promise<AccountUser | null> {
  if (!get_session()) return null;
  settle_refresh_token();
  const cached = cached_user();
  if (cached) return cached;
  const result = await api_request<{ user?: unknown }>('/api/auth/me');
  const user = result.data && is_user(result.data.user) ? result.data.user : null;
  if (user) write_user_cache(user);
  return user;
}
