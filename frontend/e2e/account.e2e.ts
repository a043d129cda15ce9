// The account pages against the API stand-in: signing in, up and out, the forgotten and reset
// password, the session's renewal, and where /login sends the visitor.
import { resolve } from 'node:path';
import { build } from 'vite';
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { STANDIN_PASSWORD } from './standin';
import { API_BASE, screenshot, TEST_USER } from './browser';
import { browser_suite, type OpenOptions } from './harness';
import { test_defines } from '../test_defines';
import { serious_accessibility_faults } from './accessibility';

// Addresses of other sites the browser was sent to.
let foreign: string[] = [];

const EVIL = 'https://evil.example';

const suite = browser_suite();

afterEach(() => {
  const left = foreign;
  foreign = [];
  expect(left).toEqual([]);
});

const open = (path: string, options: OpenOptions = {}): Promise<Page> =>
  suite.open(path, {
    ...options,
    prepare: (context) =>
      context.route(`${EVIL}/**`, (route) => {
        foreign.push(route.request().url());
        return route.fulfill({ status: 200, contentType: 'text/html', body: '<h1>elsewhere</h1>' });
      }),
  });

const stored_pair = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('kivo_auth_tokens') ?? 'null') as Record<string, string> | null);
const requests = (path: string) => suite.api.log.filter((r) => r.path === path);
const path_of = (page: Page) => {
  const url = new URL(page.url());
  return url.origin === suite.site.url ? url.pathname + url.search : url.href;
};

async function sign_in_with(page: Page, email: string, password: string) {
  await page.getByLabel('Email address').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

describe('signing in', () => {
  it('signs in from the main page and keeps the pair in local storage in a plain browser', async () => {
    const page = await open('/', { signed_in: false });
    await page.getByText('Welcome back').waitFor();
    // The field takes the focus in an effect after the screen has drawn.
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('account-email');
    await sign_in_with(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
    const pair = await stored_pair(page);
    expect(pair?.accessToken).toMatch(/\.standin$/);
    expect(pair?.refreshToken).toMatch(/^r-/);
    const login = requests('/api/auth/login')[0]!;
    expect(login.headers.authorization).toBeUndefined();
    expect(JSON.parse(login.body)).toEqual({ email: TEST_USER.email, password: STANDIN_PASSWORD });
  });

  it('shows a refused password without spending the stored session', async () => {
    const page = await open('/login?redirect=/dating', { signed_in: false });
    await page.getByText('Welcome back').waitFor();
    // A stored pair that the /login check did not see: an earlier session of this browser.
    const old = suite.api.issue_tokens(TEST_USER);
    await page.evaluate((pair) => localStorage.setItem('kivo_auth_tokens', JSON.stringify(pair)), old);
    await sign_in_with(page, TEST_USER.email, 'not the password');
    await page.getByRole('alert').getByText('Invalid email or password').waitFor();
    expect(requests('/api/auth/refresh')).toEqual([]);
    expect(requests('/api/auth/login')[0]!.headers.authorization).toBeUndefined();
    expect(await stored_pair(page)).toEqual(old);
    expect(path_of(page)).toBe('/login?redirect=/dating');
  });

  it('refuses a password of fewer than 12 characters in the form', async () => {
    const page = await open('/login', { signed_in: false });
    await sign_in_with(page, TEST_USER.email, 'elevenchars');
    expect(await page.getByLabel('Password', { exact: true }).evaluate((e: HTMLInputElement) => e.validity.tooShort)).toBe(true);
    expect(requests('/api/auth/login')).toEqual([]);
  });
});

describe('signing up', () => {
  it('creates an account that waits for its e-mail confirmation, then signs in with it', async () => {
    const page = await open('/login', { signed_in: false });
    await page.getByRole('button', { name: 'Create a free account →' }).click();
    await page.getByText('Create your account').waitFor();
    await screenshot(page, 'account-sign-up');
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await page.getByLabel('Email address').fill('grace@example.com');
    await page.getByLabel('Password', { exact: true }).fill('a long new password');
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.getByText('Check your email').waitFor();
    await page.getByText('We sent a confirmation link to grace@example.com.', { exact: false }).waitFor();
    await screenshot(page, 'account-check-email');
    expect(JSON.parse(requests('/api/auth/signup')[0]!.body)).toEqual({ email: 'grace@example.com', password: 'a long new password' });
    expect(await stored_pair(page)).toBeNull();

    await page.getByRole('button', { name: 'Back to Sign In' }).click();
    expect(await page.getByLabel('Email address').inputValue()).toBe('grace@example.com');
    expect(await page.getByLabel('Password', { exact: true }).inputValue()).toBe('');
    await page.getByLabel('Password', { exact: true }).fill('a long new password');
    await page.getByRole('button', { name: 'Sign In' }).click();
    await page.waitForURL(`${suite.site.url}/chat`);
  });
});

describe('forgotten and reset password', () => {
  it('sends the reset link, sets the new password from it, and signs in with that', async () => {
    const page = await open('/login', { signed_in: false });
    await page.getByLabel('Email address').fill(TEST_USER.email);
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByText('Reset your password').waitFor();
    expect(await page.getByLabel('Email address').inputValue()).toBe(TEST_USER.email);
    await page.getByRole('button', { name: 'Send Reset Link' }).click();
    await page.getByText('If that email exists, we sent a reset link. Check your inbox.').waitFor();
    await screenshot(page, 'account-reset-sent');
    const token = [...suite.api.accounts.reset_tokens.keys()][0]!;
    expect(requests('/api/auth/forgot-password')[0]!.headers.authorization).toBeUndefined();

    await page.goto(`${suite.site.url}/reset-password?token=${token}`);
    await page.getByText('Choose a new password').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('new-password');
    expect(await page.locator('meta[name="referrer"]').getAttribute('content')).toBe('no-referrer');
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await page.getByLabel('New password', { exact: true }).fill('a fresh password');
    await page.getByLabel('Confirm new password').fill('a fresh passw0rd');
    await page.getByRole('button', { name: 'Reset Password' }).click();
    await page.getByRole('alert').getByText('Passwords do not match').waitFor();
    await page.getByLabel('Confirm new password').fill('a fresh password');
    await page.getByRole('button', { name: 'Reset Password' }).click();
    await page.getByText('Password reset!').waitFor();
    await screenshot(page, 'account-reset-done');
    const reset = requests('/api/auth/reset-password')[0]!;
    expect(JSON.parse(reset.body)).toEqual({ token, newPassword: 'a fresh password' });
    // The token in the page address went nowhere in a Referer header.
    expect(reset.headers.referer).toBeUndefined();

    await page.getByRole('link', { name: 'Sign In' }).click();
    await page.getByText('Welcome back').waitFor();
    await sign_in_with(page, TEST_USER.email, 'a fresh password');
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
    suite.api.users.get(TEST_USER.email)!.password = STANDIN_PASSWORD;
  });

  it('says so when the link lost its token', async () => {
    const page = await open('/reset-password', { signed_in: false });
    await page.getByText('Invalid reset link. The token is missing from the URL.').waitFor();
    await page.getByRole('link', { name: 'Back to Kivo' }).waitFor();
  });
});

// The account client of the pages, bundled here and loaded into a page of the site, so the test
// can start requests at the same moment.
let bundled_client: string | null = null;
async function account_client_source(): Promise<string> {
  if (bundled_client) return bundled_client;
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    define: test_defines(API_BASE),
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(import.meta.dirname, '../src/account/account_client.ts'), formats: ['iife'], name: '__kivo_account' },
    },
  });
  const result = Array.isArray(output) ? output[0]! : output;
  if (!('output' in result)) throw new Error('the bundle did not come back');
  bundled_client = result.output[0].code;
  return bundled_client;
}

describe('renewal', () => {
  it('renews once for two requests refused at the same moment, and both go through', async () => {
    const page = await open('/login', { signed_in: false });
    await page.getByText('Welcome back').waitFor();
    const pair = suite.api.issue_tokens(TEST_USER);
    await page.evaluate((p) => localStorage.setItem('kivo_auth_tokens', JSON.stringify(p)), pair);
    // The service counts the access token as expired before its own stated time runs out.
    suite.api.expire_access_tokens();
    await page.evaluate(await account_client_source());
    const results = await page.evaluate(async () => {
      const client = (window as unknown as { __kivo_account: typeof import('../src/account/account_client') }).__kivo_account;
      return Promise.all([client.api_request('/api/auth/me'), client.api_request('/api/dating/notifications')]);
    });
    expect(results).toEqual([{ data: { user: expect.objectContaining({ email: TEST_USER.email }) } }, { data: { unreadCount: 0 } }]);
    expect(requests('/api/auth/refresh')).toHaveLength(1);
    expect(requests('/api/auth/refresh')[0]!.headers.authorization).toBeUndefined();
    const renewed = await stored_pair(page);
    expect(renewed?.refreshToken).not.toBe(pair.refreshToken);
    // Both repeated requests carried the new token.
    const repeated = suite.api.log.filter((r) => r.headers.authorization === `Bearer ${renewed?.accessToken}`);
    expect(repeated.map((r) => r.path).sort()).toEqual(['/api/auth/me', '/api/dating/notifications']);
  });

  it('renews the session of the main page when the service refuses its access token', async () => {
    const pair = suite.api.issue_tokens(TEST_USER);
    suite.api.expire_access_tokens();
    const page = await open('/', { storage: { kivo_auth_tokens: JSON.stringify(pair), kivo_user_cache: JSON.stringify({ data: TEST_USER, expiresAt: 1 }) } });
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
    expect(requests('/api/auth/me').map((r) => r.headers.authorization !== undefined)).toEqual([true, true]);
    expect(requests('/api/auth/refresh')).toHaveLength(1);
  });

  it('returns to the sign-in screen with the session gone when the renewal is refused too', async () => {
    const page = await open('/', { storage: { kivo_user_cache: JSON.stringify({ data: TEST_USER, expiresAt: 1 }), kivo_auth_tokens: JSON.stringify({ accessToken: 'h.e30.standin', refreshToken: 'r-unknown' }) } });
    await page.getByText('Welcome back').waitFor();
    expect(await stored_pair(page)).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('kivo_user_cache'))).toBeNull();
  });
});

describe('where /login goes', () => {
  it('sends a signed-in visitor on without the form, leaving /login out of the history', async () => {
    const page = await open('/404');
    await page.goto(`${suite.site.url}/login?redirect=/dating`);
    await page.waitForURL(`${suite.site.url}/dating`);
    expect(requests('/api/auth/login')).toEqual([]);
    await page.goBack();
    await page.waitForURL(`${suite.site.url}/404`);
  });

  it('shows the dating banner and goes to the redirect target after signing in', async () => {
    const page = await open('/login?redirect=/dating&reason=dating', { signed_in: false });
    await page.getByText('Sign up or log in to activate your dating profile — your answers are saved.').waitFor();
    await screenshot(page, 'account-login-dating');
    await sign_in_with(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.waitForURL(`${suite.site.url}/dating`);
  });

  it('goes to /chat without a redirect target', async () => {
    const page = await open('/login', { signed_in: false });
    await sign_in_with(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.waitForURL(`${suite.site.url}/chat`);
  });

  const HOSTILE = [
    '//evil.example',
    '//evil.example/chat',
    '/\\evil.example',
    '\\\\evil.example',
    `${EVIL}/login`,
    '/\t/evil.example',
    '/\n/evil.example',
    '/.//evil.example',
    'javascript:alert(document.domain)',
  ];

  it.each(HOSTILE)('keeps a signed-in visitor on this site for the target %j', async (target) => {
    const page = await open(`/login?redirect=${encodeURIComponent(target)}`);
    await page.waitForURL(`${suite.site.url}/chat`);
  });

  it.each(['//evil.example/x', '/\\evil.example', `${EVIL}/`])('keeps a visitor who signs in on this site for the target %j', async (target) => {
    const page = await open(`/login?redirect=${encodeURIComponent(target)}`, { signed_in: false });
    await sign_in_with(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.waitForURL(`${suite.site.url}/chat`);
  });
});

describe('signing out', () => {
  it('ends the session at the service and in the page, and the old refresh token no longer works', async () => {
    const page = await open('/');
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
    const pair = (await stored_pair(page))!;
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByText('Welcome back').waitFor();
    expect(await stored_pair(page)).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('kivo_user_cache'))).toBeNull();
    // The page ends its own session first and tells the service afterwards.
    await expect.poll(() => requests('/api/auth/logout').length).toBe(1);
    expect(requests('/api/auth/logout')[0]!.headers.authorization).toBe(`Bearer ${pair.accessToken}`);
    expect(suite.api.renew(pair.refreshToken)).toBeNull();
  });
});

describe('in the desktop program', () => {
  it('never leaves the refresh token in local storage', async () => {
    const page = await open('/', { signed_in: false, bridge: { values: { secret_set: null, secret_get: null, get_system_info: { ramGB: 16 }, check_ollama_warning: null, memory_read: {}, conversations_list: [] } } });
    await sign_in_with(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.locator('.user-name', { hasText: TEST_USER.displayName }).waitFor();
    expect(Object.keys((await stored_pair(page))!)).toEqual(['accessToken']);
    const secret_writes = await page.evaluate(() =>
      (window as unknown as { __kivo_fake_bridge__: { calls: Array<{ cmd: string; args: { key: string; value: unknown } }> } }).__kivo_fake_bridge__.calls.filter((c) => c.cmd === 'secret_set'),
    );
    expect(secret_writes).toHaveLength(1);
    expect(secret_writes[0]!.args.value).toMatch(/^r-/);
  });
});

describe('the screens at the window sizes', () => {
  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('show the sign-in form whole and work from the keyboard at $width×$height', async (size) => {
    const page = await open('/login', { signed_in: false, viewport: size });
    await page.getByText('Welcome back').waitFor();
    await screenshot(page, `account-login-${size.width}x${size.height}`);
    const off = await page.evaluate(({ width, height }) =>
      [...document.querySelectorAll<HTMLElement>('.auth-card input, .auth-card button')]
        .filter((e) => {
          const r = e.getBoundingClientRect();
          return r.width === 0 || r.x < 0 || r.y < 0 || r.right > width || r.bottom > height;
        })
        .map((e) => e.textContent || e.id),
    size);
    expect(off).toEqual([]);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await page.keyboard.type(TEST_USER.email);
    await page.keyboard.press('Tab');
    await page.keyboard.type(STANDIN_PASSWORD);
    await page.keyboard.press('Enter');
    await page.waitForURL(`${suite.site.url}/chat`);
  });
});
