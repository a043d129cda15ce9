// Accounts: sign-up (with or without e-mail confirmation), sign-in, renewal with single-use
// refresh tokens, sign-out, the current user, and the password-reset pair.
import { randomBytes } from 'node:crypto';
import type { RouteRequest, Standin, StandinUser } from './core';

export const TEST_USER = { id: 'u-1', email: 'ada@example.com', displayName: 'Ada Lovelace', isAdmin: false };
export const ADMIN_USER = { id: 'u-admin', email: 'root@example.com', displayName: 'Site Admin', isAdmin: true };

export interface AccountsState {
  confirm_signups: boolean; // a sign-up answers without tokens until the e-mail is confirmed
  reset_tokens: Map<string, string>; // reset token → e-mail, one per forgotten-password request
}

const field = (request: RouteRequest, name: string): string => {
  const value = (request.json as Record<string, unknown> | undefined)?.[name];
  return typeof value === 'string' ? value : '';
};

const public_user = (user: StandinUser) => {
  const { password: _password, ...rest } = user;
  return rest;
};

export function register_accounts(standin: Standin): AccountsState {
  const state: AccountsState = { confirm_signups: true, reset_tokens: new Map() };
  standin.on_reset(() => {
    state.confirm_signups = true;
    state.reset_tokens.clear();
  });
  standin.add_user(TEST_USER);
  standin.add_user(ADMIN_USER);

  standin.route('POST', '/api/auth/signup', (request) => {
    const email = field(request, 'email').trim().toLowerCase();
    const password = field(request, 'password');
    if (!email.includes('@')) return { status: 400, body: { error: 'A valid email address is required' } };
    if (password.length < 12) return { status: 400, body: { error: 'Password must be at least 12 characters' } };
    if (standin.users.has(email)) return { status: 409, body: { error: 'An account with this email already exists' } };
    const display = field(request, 'displayName');
    const user = standin.add_user({ id: `u-${randomBytes(4).toString('hex')}`, email, password, displayName: display || email.split('@')[0]!, isAdmin: false });
    if (state.confirm_signups) return { status: 200, body: { user: public_user(user) } };
    return { status: 200, body: { ...standin.issue_tokens(user), user: public_user(user) } };
  });

  standin.route('POST', '/api/auth/login', (request) => {
    const user = standin.users.get(field(request, 'email').trim().toLowerCase());
    if (!user || user.password !== field(request, 'password')) return { status: 401, body: { error: 'Invalid email or password' } };
    return { status: 200, body: { ...standin.issue_tokens(user), user: public_user(user) } };
  });

  standin.route('POST', '/api/auth/refresh', (request) => {
    const pair = standin.renew(field(request, 'refreshToken'));
    return pair ? { status: 200, body: pair } : { status: 401, body: { error: 'Invalid refresh token' } };
  });

  standin.route('POST', '/api/auth/logout', (request) => {
    const header = request.headers.authorization;
    if (header?.startsWith('Bearer ')) standin.revoke(header.slice(7));
    return { status: 200, body: { ok: true } };
  });

  standin.route('GET', '/api/auth/me', (request) =>
    request.user ? { status: 200, body: { user: public_user(request.user) } } : { status: 401, body: { error: 'Unauthorized' } },
  );

  standin.route('POST', '/api/auth/forgot-password', (request) => {
    const email = field(request, 'email').trim().toLowerCase();
    if (!email) return { status: 400, body: { error: 'Email is required' } };
    // Unknown addresses get the same answer, so the form cannot tell who has an account.
    if (standin.users.has(email)) state.reset_tokens.set(randomBytes(12).toString('hex'), email);
    return { status: 200, body: { ok: true } };
  });

  standin.route('POST', '/api/auth/reset-password', (request) => {
    const email = state.reset_tokens.get(field(request, 'token'));
    const password = field(request, 'newPassword');
    if (!email) return { status: 400, body: { error: 'This reset link is invalid or has expired' } };
    if (password.length < 6) return { status: 400, body: { error: 'Password must be at least 6 characters' } };
    state.reset_tokens.delete(field(request, 'token'));
    standin.users.get(email)!.password = password;
    return { status: 200, body: { ok: true } };
  });

  return state;
}
