// Where the session's token pair lives. The short-lived access token is always in local storage
// under `kivo_auth_tokens`, where the service pages read it. The long-lived refresh token is kept
// there too in an ordinary browser; in the desktop program it lives in the protected store
// (`secret_get`/`secret_set`), and only in page memory for this run when that store cannot be
// reached. It never goes back to local storage there.
import { is_desktop_app } from '../platform/bridge';
import { secret_get, secret_set } from '../platform/commands';
import { AUTH_TOKENS_KEY, stored_access_token, type AuthTokens } from '../platform/service';
import { read_json, remove_key, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export const USER_CACHE_KEY = STORAGE_KEYS.user_cache;
export const REFRESH_TOKEN_SECRET = 'kivo_refresh_token';

const text_field = (value: unknown, key: string): string | null => {
  const field = value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined;
  return typeof field === 'string' && field ? field : null;
};

// A pair with both tokens, or null: anything else (a missing or empty token, a value of another
// kind) is no pair.
export function token_pair(value: unknown): AuthTokens | null {
  const accessToken = text_field(value, 'accessToken');
  const refreshToken = text_field(value, 'refreshToken');
  return accessToken && refreshToken ? { accessToken, refreshToken } : null;
}

// ------------------------------------------------------------------ refresh token, desktop

// undefined: not read from the protected store yet in this page life.
let memory_refresh: string | null | undefined;
let loading: Promise<string | null> | null = null;
// Bumped by every write, so a read that was under way while the pair changed is not taken.
let generation = 0;
// Writes to the protected store, one after another in the order they were made.
let secret_writes: Promise<void> = Promise.resolve();

function queue_secret_write(value: string | null): Promise<void> {
  secret_writes = secret_writes
    .then(() => secret_set(REFRESH_TOKEN_SECRET, value))
    .then(
      () => undefined,
      (error: unknown) => console.warn('[Kivo] Protected store unavailable; the session lasts for this run only:', error),
    );
  return secret_writes;
}

async function desktop_refresh_token(): Promise<string | null> {
  if (memory_refresh !== undefined) return memory_refresh;
  // A refresh token left in local storage by an earlier build moves to the protected store once.
  const stored = read_json(AUTH_TOKENS_KEY);
  const left_behind = text_field(stored, 'refreshToken');
  if (left_behind) {
    const access = text_field(stored, 'accessToken');
    if (access) write_json(AUTH_TOKENS_KEY, { accessToken: access });
    else remove_key(AUTH_TOKENS_KEY);
    generation++;
    memory_refresh = left_behind;
    void queue_secret_write(left_behind);
    return left_behind;
  }
  if (!loading) {
    const started = generation;
    loading = secret_writes
      .then(() => secret_get(REFRESH_TOKEN_SECRET))
      .then(
        (value) => (typeof value === 'string' && value ? value : null),
        () => null,
      )
      .then((value) => {
        loading = null;
        if (generation !== started) return memory_refresh ?? null;
        memory_refresh = value;
        return value;
      });
  }
  return loading;
}

// ------------------------------------------------------------------ the pair

// In the desktop program, moves a refresh token that an earlier build left in local storage to
// the protected store; elsewhere, and when there is none, does nothing.
export function settle_refresh_token(): void {
  if (is_desktop_app() && text_field(read_json(AUTH_TOKENS_KEY), 'refreshToken')) void desktop_refresh_token();
}

// The stored refresh token, or null. Only a stored session has one.
export async function stored_refresh_token(): Promise<string | null> {
  if (!is_desktop_app()) return text_field(read_json(AUTH_TOKENS_KEY), 'refreshToken');
  if (!stored_access_token() && !text_field(read_json(AUTH_TOKENS_KEY), 'refreshToken')) return null;
  return desktop_refresh_token();
}

export function write_pair(pair: AuthTokens): void {
  if (!is_desktop_app()) {
    write_json(AUTH_TOKENS_KEY, pair);
    return;
  }
  write_json(AUTH_TOKENS_KEY, { accessToken: pair.accessToken });
  generation++;
  memory_refresh = pair.refreshToken;
  void queue_secret_write(pair.refreshToken);
}

// Removes the pair and the user cache everywhere they are kept.
export function clear_pair(): void {
  remove_key(AUTH_TOKENS_KEY);
  remove_key(USER_CACHE_KEY);
  if (!is_desktop_app()) return;
  generation++;
  memory_refresh = null;
  void queue_secret_write(null);
}
