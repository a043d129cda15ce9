// The stand-in for the maker's API service: one loopback server shared by every route family.
// This file holds what the families share — routing, CORS, the request log, fixed answers and
// fault injection, and the accounts' tokens; each family registers its routes from a module of
// its own (accounts.ts, device_relay.ts, dating.ts, marketplace_community.ts, admin_analytics.ts).
import { randomBytes } from 'node:crypto';
import { createServer, type IncomingHttpHeaders, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface LoggedRequest {
  method: string;
  path: string; // as the page sent it, before any decoding
  query: string; // without the "?"
  headers: IncomingHttpHeaders;
  body: string;
}

// A fixed answer; `body` is a JSON value, or a string sent as it is.
export interface StandinAnswer {
  status: number;
  body: unknown;
}

export interface Fault {
  status?: number; // answer this status (with `body`) instead of the route's answer
  body?: unknown;
  delay_ms?: number; // wait before answering (the route's answer, unless `status` is set)
  hang?: boolean; // never answer; the connection stays open until the stand-in closes
  drop?: boolean; // close the connection without an answer
  times?: number; // how many requests the fault applies to (default: all)
}

export interface StandinUser {
  id: string;
  email: string;
  password: string;
  displayName: string;
  isAdmin: boolean;
  [field: string]: unknown;
}

// What a test or a family gives to make an account; the password defaults to STANDIN_PASSWORD.
export type UserSeed = Pick<StandinUser, 'id' | 'email' | 'displayName' | 'isAdmin'> & { password?: string };

export interface RouteRequest {
  method: string;
  path: string;
  params: Record<string, string>; // the decoded `:name` segments of the route's pattern
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  body: string;
  json: unknown; // the body parsed, or undefined when it is not JSON
  user: StandinUser | null; // the account of a valid bearer access token
  token_state: 'none' | 'valid' | 'expired' | 'unknown';
  raw: ServerResponse; // for streaming answers; a route that writes here answers `null`
  cors: Record<string, string>; // the headers a route writing to `raw` sends with its own
}

export type RouteAnswer = { status: number; body?: unknown; headers?: Record<string, string> } | null;
export type RouteHandler = (request: RouteRequest) => RouteAnswer | Promise<RouteAnswer>;

interface Route {
  method: string;
  pattern: string;
  segments: string[];
  handler: RouteHandler;
}

export interface TokenPair {
  accessToken: string;
  refreshToken: string;
}

// The password of every fixture account (the sign-in form wants at least 12 characters).
export const STANDIN_PASSWORD = 'correct horse battery';

const base64url = (text: string) => Buffer.from(text).toString('base64url');

export class Standin {
  url = '';
  readonly log: LoggedRequest[] = [];
  // Fixed answers by "METHOD /path"; they take precedence over the routes.
  readonly answers = new Map<string, StandinAnswer>();
  readonly users = new Map<string, StandinUser>(); // by e-mail
  // Lifetime of the access tokens issued from now on, in seconds.
  access_ttl_s = 3600;

  private readonly routes: Route[] = [];
  private readonly guards: Array<{ prefix: string; check: RouteHandler }> = [];
  private readonly resets: Array<() => void> = [];
  private readonly faults = new Map<string, Fault>();
  private readonly access = new Map<string, { email: string; exp: number }>();
  private readonly refresh = new Map<string, string>(); // refresh token → e-mail; single use
  private readonly sockets = new Set<import('node:net').Socket>();
  private server = createServer((request, response) => void this.handle(request, response));

  route(method: string, pattern: string, handler: RouteHandler): void {
    this.routes.push({ method, pattern, segments: pattern.split('/'), handler });
  }

  // Runs `check` before every route under `prefix` (and before the 404 of a missing one); an
  // answer other than null is sent instead of the route's.
  guard(prefix: string, check: RouteHandler): void {
    this.guards.push({ prefix, check });
  }

  // Registers what reset() does for a family's own state.
  on_reset(action: () => void): void {
    this.resets.push(action);
  }

  // Applies `fault` to the requests of "METHOD /pattern" (the route's pattern, or a literal path).
  fault(key: string, fault: Fault): void {
    this.faults.set(key, { ...fault });
  }

  add_user(user: UserSeed): StandinUser {
    const full = { password: STANDIN_PASSWORD, ...user } as StandinUser;
    this.users.set(full.email.toLowerCase(), full);
    return full;
  }

  // A token pair for `user` (added when unknown); the access token is a JSON Web Token whose
  // payload carries `exp` as the page reads it.
  issue_tokens(user: UserSeed): TokenPair {
    const known = this.users.get(user.email.toLowerCase()) ?? this.add_user(user);
    const exp = Math.floor(Date.now() / 1000) + this.access_ttl_s;
    const accessToken = [
      base64url(JSON.stringify({ alg: 'none', typ: 'JWT' })),
      base64url(JSON.stringify({ sub: known.id, email: known.email, exp, n: randomBytes(6).toString('hex') })),
      'standin',
    ].join('.');
    const refreshToken = `r-${randomBytes(12).toString('hex')}`;
    this.access.set(accessToken, { email: known.email.toLowerCase(), exp });
    this.refresh.set(refreshToken, known.email.toLowerCase());
    return { accessToken, refreshToken };
  }

  // Makes every access token issued so far answer 401, as after its expiry.
  expire_access_tokens(): void {
    for (const entry of this.access.values()) entry.exp = 0;
  }

  // Spends a refresh token: the new pair, or null when it is unknown or was used before.
  renew(refresh_token: string): TokenPair | null {
    const email = this.refresh.get(refresh_token);
    if (!email) return null;
    this.refresh.delete(refresh_token);
    const user = this.users.get(email);
    return user ? this.issue_tokens(user) : null;
  }

  revoke(access_token: string): void {
    const email = this.access.get(access_token)?.email;
    this.access.delete(access_token);
    if (!email) return;
    for (const [token, owner] of this.refresh) if (owner === email) this.refresh.delete(token);
  }

  // Clears what tests change: the log, fixed answers, faults, the token lifetime and each
  // family's state. Routes, users and issued tokens stay.
  reset(): void {
    this.log.length = 0;
    this.answers.clear();
    this.faults.clear();
    this.access_ttl_s = 3600;
    for (const action of this.resets) action();
  }

  // On a free port unless one is given (the development server, scripts/service_standin.mjs).
  async listen(port = 0): Promise<void> {
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
    await new Promise<void>((ok, fail) => {
      this.server.once('error', fail);
      this.server.listen(port, '127.0.0.1', ok);
    });
    this.url = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  close(): Promise<void> {
    for (const socket of this.sockets) socket.destroy();
    return new Promise((ok) => this.server.close(() => ok()));
  }

  private bearer(headers: IncomingHttpHeaders): { user: StandinUser | null; state: RouteRequest['token_state'] } {
    const header = headers.authorization;
    if (!header?.startsWith('Bearer ')) return { user: null, state: 'none' };
    const entry = this.access.get(header.slice(7));
    if (!entry) return { user: null, state: 'unknown' };
    if (entry.exp * 1000 <= Date.now()) return { user: null, state: 'expired' };
    return { user: this.users.get(entry.email) ?? null, state: 'valid' };
  }

  private match(method: string, path: string): { route: Route; params: Record<string, string> } | null {
    const parts = path.split('/');
    for (const route of this.routes) {
      if (route.method !== method || route.segments.length !== parts.length) continue;
      const params: Record<string, string> = {};
      let ok = true;
      for (let i = 0; i < parts.length && ok; i++) {
        const want = route.segments[i]!;
        if (want.startsWith(':')) {
          let value: string;
          try {
            value = decodeURIComponent(parts[i]!);
          } catch {
            value = parts[i]!;
          }
          params[want.slice(1)] = value;
          ok = value !== '';
        } else ok = want === parts[i];
      }
      if (ok) return { route, params };
    }
    return null;
  }

  private take_fault(keys: string[]): Fault | null {
    for (const key of keys) {
      const fault = this.faults.get(key);
      if (!fault) continue;
      if (fault.times !== undefined) {
        if (fault.times <= 0) continue;
        fault.times -= 1;
      }
      return fault;
    }
    return null;
  }

  private async handle(request: import('node:http').IncomingMessage, response: ServerResponse): Promise<void> {
    let body = '';
    for await (const chunk of request) body += (chunk as Buffer).toString();
    const cors = {
      'Access-Control-Allow-Origin': request.headers.origin ?? '*',
      'Access-Control-Allow-Credentials': 'true',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    };
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors).end();
      return;
    }
    const method = request.method ?? '';
    const [path = '/', query = ''] = (request.url ?? '/').split(/\?(.*)/s);
    this.log.push({ method, path, query, headers: request.headers, body });
    const send = (status: number, value: unknown, headers: Record<string, string> = {}) => {
      const text = typeof value === 'string' ? value : JSON.stringify(value ?? {});
      response.writeHead(status, { ...cors, 'Content-Type': 'application/json', ...headers }).end(text);
    };

    const found = this.match(method, path);
    const fault = this.take_fault([`${method} ${path}`, ...(found ? [`${method} ${found.route.pattern}`] : [])]);
    if (fault?.hang) return;
    if (fault?.drop) {
      request.socket.destroy();
      return;
    }
    if (fault?.delay_ms) await new Promise((ok) => setTimeout(ok, fault.delay_ms));
    if (fault?.status !== undefined) return send(fault.status, fault.body ?? { error: 'Injected failure' });

    const fixed = this.answers.get(`${method} ${path}`);
    if (fixed) return send(fixed.status, fixed.body);

    let json: unknown;
    try {
      json = body ? JSON.parse(body) : undefined;
    } catch {
      json = undefined;
    }
    const { user, state } = this.bearer(request.headers);
    const route_request: RouteRequest = {
      method,
      path,
      params: found?.params ?? {},
      query: new URLSearchParams(query),
      headers: request.headers,
      body,
      json,
      user,
      token_state: state,
      raw: response,
      cors,
    };
    for (const guard of this.guards) {
      if (!path.startsWith(guard.prefix)) continue;
      const refused = await guard.check(route_request);
      if (refused) return send(refused.status, refused.body, refused.headers);
    }
    if (!found) return send(404, { error: 'Not found' });
    const answer = await found.route.handler(route_request);
    if (answer === null) return; // the route wrote its own answer
    send(answer.status, answer.body, answer.headers);
  }
}

// The answer of a route that needs a signed-in account, or null when the request has one.
export function refuse_unsigned(request: RouteRequest): RouteAnswer {
  return request.user ? null : { status: 401, body: { error: 'Unauthorized' } };
}
