import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  api_request,
  get_current_user,
  get_session,
  get_valid_session,
  LOGOUT_LIMIT_MS,
  on_auth_change,
  refresh_session,
  sign_in,
  sign_out,
  sign_up,
  type AuthEvent,
} from './account_client';
import { REFRESH_TOKEN_SECRET } from './session_store';
import { install_ipc, remove_ipc, type FakeIpc } from '../test_support/fake_ipc';
import { API_BASE } from '../env';

const b64url = (value: unknown) => btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
// A JSON Web Token as the service issues it, expiring `seconds` from now.
const jwt = (seconds: number, extra: Record<string, unknown> = {}) =>
  `${b64url({ alg: 'none' })}.${b64url({ sub: 'u-1', exp: Math.floor(Date.now() / 1000) + seconds, ...extra })}.sig`;

interface Sent {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  credentials: RequestCredentials | undefined;
}

let sent: Sent[];
let respond: (request: Sent) => Response | Promise<Response>;
let events: Array<{ event: AuthEvent; payload: unknown }>;
let stop_listening: () => void;

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const paths = () => sent.map((s) => `${s.method} ${s.path}`);
const stored = () => JSON.parse(localStorage.getItem('kivo_auth_tokens') ?? 'null') as Record<string, string> | null;
const USER = { id: 'u-1', email: 'ada@example.com', displayName: 'Ada', plan: 'free' };

function seed(pair: Record<string, string> | string) {
  localStorage.setItem('kivo_auth_tokens', typeof pair === 'string' ? pair : JSON.stringify(pair));
}

// A renewal the test answers when it likes.
function held_renewal() {
  let release!: (response: Response) => void;
  const answer = new Promise<Response>((ok) => (release = ok));
  return { answer, release };
}

beforeEach(() => {
  localStorage.clear();
  remove_ipc();
  sent = [];
  respond = () => json(404, { error: 'Not found' });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const request: Sent = {
        path: url.replace(API_BASE, ''),
        method: init.method ?? 'GET',
        headers: { ...(init.headers as Record<string, string>) },
        body: init.body === undefined ? undefined : JSON.parse(init.body as string),
        credentials: init.credentials,
      };
      sent.push(request);
      return respond(request);
    }),
  );
  events = [];
  stop_listening = on_auth_change((event, payload) => events.push({ event, payload }));
});

afterEach(() => {
  stop_listening();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('get_valid_session', () => {
  it.each([
    { seconds: 59, renewed: true },
    { seconds: 61, renewed: false },
    { seconds: -3600, renewed: true },
  ])('a token $seconds s before its expiry is renewed: $renewed', async ({ seconds, renewed }) => {
    const old = jwt(seconds);
    const fresh = jwt(3600);
    seed({ accessToken: old, refreshToken: 'r-1' });
    respond = () => json(200, { accessToken: fresh, refreshToken: 'r-2' });
    expect(await get_valid_session()).toBe(renewed ? fresh : old);
    expect(paths()).toEqual(renewed ? ['POST /api/auth/refresh'] : []);
    if (renewed) {
      expect(sent[0]!.body).toEqual({ refreshToken: 'r-1' });
      expect(sent[0]!.headers).toEqual({ 'Content-Type': 'application/json' });
      expect(sent[0]!.credentials).toBe('omit');
      expect(stored()).toEqual({ accessToken: fresh, refreshToken: 'r-2' });
    }
  });

  it.each([
    ['not three parts', 'opaque-token'],
    ['payload not base64url', 'h.@@@.s'],
    ['payload not JSON', `h.${btoa('not json')}.s`],
    ['payload a JSON array', `h.${b64url([1, 2])}.s`],
    ['payload without exp', `h.${b64url({ sub: 'u' })}.s`],
  ])('renews on every call when the payload is unusable (%s)', async (_case, token) => {
    seed({ accessToken: token, refreshToken: 'r-1' });
    respond = () => json(401, { error: 'Invalid refresh token' });
    expect(await get_valid_session()).toBe(token);
    expect(await get_valid_session()).toBe(token);
    expect(paths()).toEqual(['POST /api/auth/refresh', 'POST /api/auth/refresh']);
    expect(stored()).toEqual({ accessToken: token, refreshToken: 'r-1' });
  });

  it('gives the expired token back unchanged when no refresh token is stored', async () => {
    const old = jwt(-10);
    seed({ accessToken: old });
    expect(await get_valid_session()).toBe(old);
    expect(sent).toEqual([]);
  });

  it.each([['{not json'], ['null'], ['"text"'], ['{"accessToken":""}']])('counts the stored text %s as no session', async (text) => {
    seed(text);
    expect(get_session()).toBeNull();
    expect(await get_valid_session()).toBeNull();
    expect(await get_current_user()).toBeNull();
    expect(sent).toEqual([]);
  });
});

describe('refresh_session', () => {
  it('runs one renewal at a time and hands its result to every caller', async () => {
    seed({ accessToken: jwt(-1), refreshToken: 'r-1' });
    const held = held_renewal();
    respond = () => held.answer;
    const calls = [refresh_session(), refresh_session(), get_valid_session()];
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    const pair = { accessToken: jwt(3600), refreshToken: 'r-2' };
    held.release(json(200, pair));
    expect(await Promise.all(calls)).toEqual([pair, pair, pair.accessToken]);
    expect(paths()).toEqual(['POST /api/auth/refresh']);

    // The slot is free again once it ended.
    respond = () => json(200, { accessToken: jwt(3600), refreshToken: 'r-3' });
    expect((await refresh_session())?.refreshToken).toBe('r-3');
    expect(sent[1]!.body).toEqual({ refreshToken: 'r-2' });
  });

  it.each([
    ['a failure status', () => json(401, { error: 'Invalid refresh token' })],
    ['an answer without tokens', () => json(200, { ok: true })],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 })],
    ['no reply', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('yields nothing and keeps the pair after %s', async (_case, answer) => {
    seed({ accessToken: 'a-1', refreshToken: 'r-1' });
    respond = answer;
    expect(await refresh_session()).toBeNull();
    expect(stored()).toEqual({ accessToken: 'a-1', refreshToken: 'r-1' });
    expect(events).toEqual([]);
  });

  it('does not bring back a session that ended while it was under way', async () => {
    seed({ accessToken: jwt(-1), refreshToken: 'r-1' });
    const held = held_renewal();
    respond = (r) => (r.path === '/api/auth/refresh' ? held.answer : json(200, {}));
    const renewal = refresh_session();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await sign_out();
    held.release(json(200, { accessToken: jwt(3600), refreshToken: 'r-2' }));
    expect(await renewal).toBeNull();
    expect(stored()).toBeNull();
  });
});

describe('api_request', () => {
  it('sends JSON with the bearer token, the caller headers and the cookies', async () => {
    seed({ accessToken: 'a-1', refreshToken: 'r-1' });
    respond = () => json(200, { items: [1] });
    const result = await api_request('/api/things', { method: 'PUT', body: { x: 1 }, headers: { 'X-Extra': 'yes' } });
    expect(result).toEqual({ data: { items: [1] } });
    expect(sent[0]).toMatchObject({
      path: '/api/things',
      method: 'PUT',
      body: { x: 1 },
      credentials: 'include',
      headers: { 'Content-Type': 'application/json', 'X-Extra': 'yes', Authorization: 'Bearer a-1' },
    });
  });

  it.each([
    { status: 500, body: '{"error":"Database down"}', error: 'Database down' },
    { status: 502, body: '{}', error: 'HTTP 502' },
    { status: 500, body: '<html>oops</html>', error: 'Request failed' },
    { status: 200, body: 'not json', error: 'Request failed' },
  ])('answers $status $body with "$error"', async ({ status, body, error }) => {
    respond = () => new Response(body, { status });
    expect(await api_request('/api/x')).toEqual({ error });
  });

  it.each([
    [new TypeError('Failed to fetch'), 'Failed to fetch'],
    [new Error(''), 'Network error'],
    ['plain rejection', 'plain rejection'],
  ])('answers a request that got no reply (%s) with its message', async (failure, error) => {
    respond = () => Promise.reject(failure);
    expect(await api_request('/api/x')).toEqual({ error });
  });

  it('renews once on a 401 and repeats the request with the new token', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-1' });
    respond = (r) => {
      if (r.path === '/api/auth/refresh') return json(200, { accessToken: 'a-new', refreshToken: 'r-2' });
      return r.headers.Authorization === 'Bearer a-new' ? json(200, { ok: 1 }) : json(401, { error: 'Unauthorized' });
    };
    expect(await api_request('/api/x')).toEqual({ data: { ok: 1 } });
    expect(paths()).toEqual(['GET /api/x', 'POST /api/auth/refresh', 'GET /api/x']);
    expect(stored()).toEqual({ accessToken: 'a-new', refreshToken: 'r-2' });
    expect(events).toEqual([]);
  });

  it('renews once for two requests refused at the same moment', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-1' });
    const held = held_renewal();
    respond = (r) => {
      if (r.path === '/api/auth/refresh') return held.answer;
      return r.headers.Authorization === 'Bearer a-new' ? json(200, { path: r.path }) : json(401, {});
    };
    const both = Promise.all([api_request('/api/one'), api_request('/api/two')]);
    await vi.waitFor(() => expect(paths()).toContain('POST /api/auth/refresh'));
    held.release(json(200, { accessToken: 'a-new', refreshToken: 'r-2' }));
    expect(await both).toEqual([{ data: { path: '/api/one' } }, { data: { path: '/api/two' } }]);
    expect(paths().filter((p) => p === 'POST /api/auth/refresh')).toHaveLength(1);
  });

  it('retries with a token renewed meanwhile instead of spending the new refresh token', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-1' });
    respond = async (r) => {
      if (r.path === '/api/auth/refresh') return json(200, { accessToken: 'a-new', refreshToken: 'r-2' });
      if (r.headers.Authorization === 'Bearer a-new') return json(200, { ok: 1 });
      // While this request was on its way, another caller renewed the session.
      await refresh_session();
      return json(401, {});
    };
    expect(await api_request('/api/slow')).toEqual({ data: { ok: 1 } });
    expect(paths()).toEqual(['GET /api/slow', 'POST /api/auth/refresh', 'GET /api/slow']);
  });

  it.each([
    ['the renewal is refused', 401, 200],
    ['the repeated request fails', 200, 500],
    ['the repeated request is refused again', 200, 401],
  ])('signs the user out with "Session expired" when %s', async (_case, renewal_status, retry_status) => {
    seed({ accessToken: 'a-old', refreshToken: 'r-1' });
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    respond = (r) => {
      if (r.path === '/api/auth/refresh') return json(renewal_status, { accessToken: 'a-new', refreshToken: 'r-2' });
      return r.headers.Authorization === 'Bearer a-new' ? json(retry_status, {}) : json(401, {});
    };
    expect(await api_request('/api/x')).toEqual({ error: 'Session expired' });
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
    expect(localStorage.getItem('kivo_user_cache')).toBeNull();
    expect(events).toEqual([{ event: 'SIGNED_OUT', payload: undefined }]);
  });

  it('announces an expiry once when two refused requests both find the renewal failing', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-1' });
    respond = (r) => json(401, { error: r.path === '/api/auth/refresh' ? 'Invalid refresh token' : 'Unauthorized' });
    const results = await Promise.all([api_request('/api/one'), api_request('/api/two')]);
    expect(results).toEqual([{ error: 'Session expired' }, { error: 'Session expired' }]);
    expect(events.map((e) => e.event)).toEqual(['SIGNED_OUT']);
  });

  it.each([
    ['{"error":"Token revoked"}', 'Token revoked'],
    ['{}', 'HTTP 401'],
  ])('passes a 401 through and keeps the pair when no refresh token is stored (%s)', async (body, error) => {
    seed({ accessToken: 'a-1' });
    respond = () => new Response(body, { status: 401 });
    expect(await api_request('/api/x')).toEqual({ error });
    expect(paths()).toEqual(['GET /api/x']);
    expect(stored()).toEqual({ accessToken: 'a-1' });
    expect(events).toEqual([]);
  });
});

describe('sign-in and sign-up', () => {
  const answer = (pair: Record<string, string> | null, user: unknown = USER) => json(200, { ...(pair ?? {}), user });

  it('signs in without the stored token, stores the pair and the user, and announces it', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-old' });
    const pair = { accessToken: jwt(3600), refreshToken: 'r-new' };
    respond = () => answer(pair);
    expect(await sign_in('ada@example.com', 'correct horse battery')).toEqual({ user: USER, error: null });
    expect(sent[0]!.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(sent[0]!.body).toEqual({ email: 'ada@example.com', password: 'correct horse battery' });
    expect(stored()).toEqual(pair);
    expect(events).toEqual([{ event: 'SIGNED_IN', payload: pair }]);
    // The user comes from the cache for the next ten minutes.
    expect(await get_current_user()).toEqual(USER);
    expect(sent).toHaveLength(1);
  });

  it('shows a refused password as it is, without renewing or touching the old session', async () => {
    seed({ accessToken: 'a-old', refreshToken: 'r-old' });
    respond = () => json(401, { error: 'Invalid email or password' });
    expect(await sign_in('ada@example.com', 'wrong password!')).toEqual({ user: null, error: 'Invalid email or password' });
    expect(paths()).toEqual(['POST /api/auth/login']);
    expect(stored()).toEqual({ accessToken: 'a-old', refreshToken: 'r-old' });
    expect(events).toEqual([]);
  });

  it.each([
    ['an answer that is JSON null', () => json(200, null), 'Login failed'],
    ['an answer without tokens', () => json(200, { user: USER }), 'Login failed'],
    ['a failure without text', () => json(400, {}), 'HTTP 400'],
  ])('fails sign-in on %s', async (_case, reply, error) => {
    respond = reply;
    expect(await sign_in('a@b.c', 'x'.repeat(12))).toEqual({ user: null, error });
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
  });

  it('sends the display name only when one is given', async () => {
    respond = () => answer(null);
    await sign_up('a@b.c', 'x'.repeat(12), '');
    await sign_up('a@b.c', 'x'.repeat(12), '   ');
    await sign_up('a@b.c', 'x'.repeat(12), ' Ada ');
    expect(sent.map((s) => s.body)).toEqual([
      { email: 'a@b.c', password: 'x'.repeat(12) },
      { email: 'a@b.c', password: 'x'.repeat(12) },
      { email: 'a@b.c', password: 'x'.repeat(12), displayName: 'Ada' },
    ]);
  });

  it('stores nothing and announces nothing for a sign-up that waits for its confirmation', async () => {
    respond = () => answer(null);
    expect(await sign_up('new@example.com', 'x'.repeat(12))).toEqual({ user: USER, error: null });
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
    expect(events).toEqual([]);
  });

  it('signs in at once when the sign-up answers with tokens', async () => {
    const pair = { accessToken: jwt(3600), refreshToken: 'r-1' };
    respond = () => answer(pair);
    await sign_up('new@example.com', 'x'.repeat(12));
    expect(stored()).toEqual(pair);
    expect(events.map((e) => e.event)).toEqual(['SIGNED_IN']);
  });

  it('shows the service text of a refused sign-up, else "Signup failed"', async () => {
    respond = () => json(409, { error: 'An account with this email already exists' });
    expect((await sign_up('a@b.c', 'x'.repeat(12))).error).toBe('An account with this email already exists');
    respond = () => json(200, null);
    expect((await sign_up('a@b.c', 'x'.repeat(12))).error).toBe('Signup failed');
  });
});

describe('sign_out', () => {
  it.each([
    ['answers', () => json(200, { ok: true })],
    ['fails', () => json(500, { error: 'down' })],
    ['is unreachable', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('clears the session and announces it once whether the service %s', async (_case, reply) => {
    seed({ accessToken: 'a-1', refreshToken: 'r-1' });
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    respond = reply;
    await sign_out();
    expect(sent[0]).toMatchObject({ path: '/api/auth/logout', method: 'POST', headers: { Authorization: 'Bearer a-1' } });
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
    expect(localStorage.getItem('kivo_user_cache')).toBeNull();
    expect(events).toEqual([{ event: 'SIGNED_OUT', payload: undefined }]);
  });
});

describe('sign_out with a service that hangs', () => {
  it('clears the session before the service answers and gives up on it after the time limit', async () => {
    vi.useFakeTimers();
    seed({ accessToken: 'a-1', refreshToken: 'r-1' });
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    let given_up = false;
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (_url: string, init: RequestInit) =>
          new Promise<Response>((_ok, fail) =>
            init.signal!.addEventListener('abort', () => {
              given_up = true;
              fail(new DOMException('The operation was aborted.', 'AbortError'));
            }),
          ),
      ),
    );
    const telling = sign_out();
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
    expect(localStorage.getItem('kivo_user_cache')).toBeNull();
    expect(events).toEqual([{ event: 'SIGNED_OUT', payload: undefined }]);
    await vi.advanceTimersByTimeAsync(LOGOUT_LIMIT_MS);
    await telling;
    expect(given_up).toBe(true);
  });
});

describe('get_current_user', () => {
  beforeEach(() => seed({ accessToken: jwt(3600), refreshToken: 'r-1' }));

  it('asks the service once the cache is older than ten minutes, then caches again', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-01T10:00:00Z'));
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    respond = () => json(200, { user: { ...USER, displayName: 'Ada L.' } });
    vi.setSystemTime(new Date('2026-05-01T10:09:59Z'));
    expect((await get_current_user())?.displayName).toBe('Ada');
    expect(sent).toEqual([]);
    vi.setSystemTime(new Date('2026-05-01T10:10:01Z'));
    expect((await get_current_user())?.displayName).toBe('Ada L.');
    expect(paths()).toEqual(['GET /api/auth/me']);
    expect(JSON.parse(localStorage.getItem('kivo_user_cache')!).expiresAt).toBe(Date.now() + 600000);
    expect((await get_current_user())?.displayName).toBe('Ada L.');
    expect(sent).toHaveLength(1);
  });

  it('keeps further user fields and caches nothing when no user comes back', async () => {
    respond = () => json(200, { user: null });
    expect(await get_current_user()).toBeNull();
    expect(localStorage.getItem('kivo_user_cache')).toBeNull();
    respond = () => json(200, { user: USER });
    expect(await get_current_user()).toEqual(USER);
  });

  it('ignores the cache when no session is stored', async () => {
    localStorage.removeItem('kivo_auth_tokens');
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    expect(await get_current_user()).toBeNull();
  });
});

describe('in the desktop program', () => {
  let secrets: Map<string, string>;
  let store_reachable: boolean;
  let ipc: FakeIpc;
  // The account modules as a page load finds them: nothing read from the protected store yet.
  let page: typeof import('./account_client');
  const page_load = async () => {
    vi.resetModules();
    page = await import('./account_client');
  };
  // Writes to the protected store go on after the call that made them has returned.
  const writes_reached = (count: number) => ipc.when(() => ipc.args_of('secret_set').length >= count);

  beforeEach(async () => {
    secrets = new Map();
    store_reachable = true;
    const secret_store = (args: Record<string, unknown>, cmd: string) => {
      if (!store_reachable) throw 'Secret store unavailable: no session bus';
      const { key, value } = args as { key: string; value?: string | null };
      if (cmd === 'secret_get') return secrets.get(key) ?? null;
      if (value == null) secrets.delete(key);
      else secrets.set(key, value);
      return null;
    };
    ipc = install_ipc({ secret_get: secret_store, secret_set: secret_store });
    await page_load();
  });

  it('keeps the refresh token in the protected store and only the access token in local storage', async () => {
    const pair = { accessToken: jwt(3600), refreshToken: 'r-secret' };
    respond = () => json(200, { ...pair, user: USER });
    await page.sign_in('ada@example.com', 'correct horse battery');
    await writes_reached(1);
    expect(stored()).toEqual({ accessToken: pair.accessToken });
    expect(secrets.get(REFRESH_TOKEN_SECRET)).toBe('r-secret');

    // After a reload the renewal reads it from there.
    await page_load();
    respond = () => json(200, { accessToken: jwt(3600), refreshToken: 'r-next' });
    expect((await page.refresh_session())?.refreshToken).toBe('r-next');
    expect(sent[1]!.body).toEqual({ refreshToken: 'r-secret' });
    await writes_reached(2);
    expect(secrets.get(REFRESH_TOKEN_SECRET)).toBe('r-next');
    expect(stored()).not.toHaveProperty('refreshToken');
  });

  it('moves a refresh token left in local storage to the protected store once', async () => {
    seed({ accessToken: 'a-1', refreshToken: 'r-left' });
    localStorage.setItem('kivo_user_cache', JSON.stringify({ data: USER, expiresAt: Date.now() + 600000 }));
    await page.get_current_user();
    await writes_reached(1);
    expect(stored()).toEqual({ accessToken: 'a-1' });
    expect(secrets.get(REFRESH_TOKEN_SECRET)).toBe('r-left');
    await page.get_current_user();
    expect(ipc.args_of('secret_set')).toHaveLength(1);
  });

  it('keeps the refresh token in page memory only when the protected store cannot be reached', async () => {
    store_reachable = false;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    seed({ accessToken: jwt(-1), refreshToken: 'r-left' });
    respond = () => json(200, { accessToken: jwt(3600), refreshToken: 'r-2' });
    await page.get_valid_session();
    await writes_reached(1);
    expect(sent[0]!.body).toEqual({ refreshToken: 'r-left' });
    expect(localStorage.getItem('kivo_auth_tokens')).not.toContain('r-');
    // The next renewal of this run still has it.
    respond = () => json(200, { accessToken: jwt(3600), refreshToken: 'r-3' });
    await page.refresh_session();
    expect(sent[1]!.body).toEqual({ refreshToken: 'r-2' });
    // A reload forgets it: the session then lasts as long as its access token.
    await page_load();
    expect(await page.refresh_session()).toBeNull();
    expect(sent).toHaveLength(2);
  });

  it('clears both places at sign-out, and the stored pair for the administration login', async () => {
    page.store_session({ accessToken: 'a-1', refreshToken: 'r-1' });
    await writes_reached(1);
    expect(secrets.get(REFRESH_TOKEN_SECRET)).toBe('r-1');
    respond = () => json(200, {});
    await page.sign_out();
    await writes_reached(2);
    expect(localStorage.getItem('kivo_auth_tokens')).toBeNull();
    expect(secrets.has(REFRESH_TOKEN_SECRET)).toBe(false);

    page.store_session({ accessToken: 'a-2', refreshToken: 'r-2' });
    page.clear_session();
    await writes_reached(4);
    expect(secrets.has(REFRESH_TOKEN_SECRET)).toBe(false);
    expect(page.get_session()).toBeNull();
  });
});
