import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, type ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { SignInScreen } from './sign_in_screen';
import { ResetPasswordPage } from './reset_password_page';
import { API_BASE } from '../env';
import { set_forced_target } from '../chat/route_switch';
import { CLOUD_AWARE_TEXTS } from '../platform/privacy';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;
let sent: Array<{ path: string; body: unknown }>;
let respond: (path: string) => Response | Promise<Response>;

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

async function mount(node: ComponentChild) {
  root = add_root();
  await act(() => render(node, root));
}

async function settle() {
  await act(async () => {
    await new Promise((ok) => setTimeout(ok, 0));
  });
}

const text = () => root.textContent ?? '';
const field = (label: string) => {
  const element = [...root.querySelectorAll('label')].find((l) => l.textContent === label);
  return document.getElementById(element!.htmlFor) as HTMLInputElement;
};
const button = (name: string) => [...root.querySelectorAll('button, a')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement;

async function type(label: string, value: string) {
  await act(() => {
    const input = field(label);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function click(name: string) {
  await act(() => button(name).click());
  await settle();
}

async function submit() {
  await act(() => {
    root.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
  await settle();
}

beforeEach(() => {
  localStorage.clear();
  sent = [];
  respond = () => json(200, {});
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const path = url.replace(API_BASE, '');
      sent.push({ path, body: JSON.parse(init.body as string) });
      return respond(path);
    }),
  );
});

afterEach(() => {
  remove_roots();
  vi.unstubAllGlobals();
});

describe('sign-in view', () => {
  it.each([
    ['auto', CLOUD_AWARE_TEXTS.screen],
    ['local', 'Kivo runs locally on your computer. Your conversations and files never leave your machine.'],
  ] as const)('under routing %s says where the data goes: %s', async (routing, note) => {
    set_forced_target(routing);
    await mount(<SignInScreen onAuthenticated={() => {}} />);
    expect(root.querySelector('.auth-note')!.textContent).toBe(note);
    set_forced_target('auto');
  });

  it('shows its texts and the host banner, with the e-mail field focused', async () => {
    await mount(<SignInScreen onAuthenticated={() => {}} banner="Sign up or log in to activate your dating profile" />);
    for (const t of ['Welcome back', 'Sign in to your Kivo account', 'Sign up or log in to activate your dating profile', "What you'll be able to do", 'Find me a date', 'Join Kivonet']) {
      expect(text()).toContain(t);
    }
    expect(document.activeElement).toBe(field('Email address'));
    expect(button('Sign In').disabled).toBe(true);
    await type('Email address', 'ada@example.com');
    expect(button('Sign In').disabled).toBe(true);
    await type('Password', 'correct horse battery');
    expect(button('Sign In').disabled).toBe(false);
  });

  it('shows and hides the password with the eye button', async () => {
    await mount(<SignInScreen onAuthenticated={() => {}} />);
    expect(field('Password').type).toBe('password');
    await act(() => root.querySelector<HTMLButtonElement>('[aria-label="Show password"]')!.click());
    expect(field('Password').type).toBe('text');
    await act(() => root.querySelector<HTMLButtonElement>('[aria-label="Hide password"]')!.click());
    expect(field('Password').type).toBe('password');
  });

  it('refuses a password of fewer than 12 characters without asking the service', async () => {
    await mount(<SignInScreen onAuthenticated={() => {}} />);
    await type('Email address', 'ada@example.com');
    await type('Password', 'elevenchars');
    await submit();
    expect(sent).toEqual([]);
    expect(text()).toContain('Password must be at least 12 characters');
  });

  it('calls onAuthenticated after signing in, once however often the form is sent', async () => {
    const done = vi.fn();
    let release!: (r: Response) => void;
    respond = () => new Promise((ok) => (release = ok));
    await mount(<SignInScreen onAuthenticated={done} />);
    await type('Email address', 'ada@example.com');
    await type('Password', 'correct horse battery');
    await submit();
    expect(button('Sign In').disabled).toBe(true);
    expect(root.querySelector('.auth-submit .spinner')).not.toBeNull();
    await submit();
    release(json(200, { accessToken: 'a', refreshToken: 'r', user: { id: 'u' } }));
    await settle();
    expect(sent).toHaveLength(1);
    expect(done).toHaveBeenCalledOnce();
  });

  it('shows the service text of a failed sign-in in the error box', async () => {
    respond = () => json(401, { error: 'Invalid email or password' });
    const done = vi.fn();
    await mount(<SignInScreen onAuthenticated={done} />);
    await type('Email address', 'ada@example.com');
    await type('Password', 'correct horse battery');
    await submit();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Invalid email or password');
    expect(done).not.toHaveBeenCalled();
  });
});

describe('sign-up view', () => {
  it('creates the account and asks for the e-mail confirmation', async () => {
    respond = () => json(200, { user: { id: 'u-9', email: 'new@example.com' } });
    const done = vi.fn();
    await mount(<SignInScreen onAuthenticated={done} />);
    await click('Create a free account →');
    expect(text()).toContain('Create your account');
    expect(text()).toContain('At least 12 characters');
    expect(document.activeElement).toBe(field('Display name (optional)'));
    await type('Email address', 'new@example.com');
    await type('Password', 'a long password');
    await submit();
    expect(sent).toEqual([{ path: '/api/auth/signup', body: { email: 'new@example.com', password: 'a long password' } }]);
    expect(text()).toContain('Check your email');
    expect(text()).toContain('We sent a confirmation link to new@example.com. Click it to activate your account, then come back and sign in.');
    expect(done).not.toHaveBeenCalled();
    await click('Back to Sign In');
    expect(text()).toContain('Welcome back');
    expect(field('Email address').value).toBe('new@example.com');
    expect(field('Password').value).toBe('');
  });

  it('links the terms and the privacy policy and goes back to sign-in with the error cleared', async () => {
    respond = () => json(409, { error: 'An account with this email already exists' });
    await mount(<SignInScreen onAuthenticated={() => {}} />);
    await click('Create a free account →');
    await type('Email address', 'ada@example.com');
    await type('Password', 'a long password');
    await submit();
    expect(text()).toContain('An account with this email already exists');
    expect(root.querySelector('a[href="/terms"]')?.textContent).toBe('Terms of Service');
    expect(root.querySelector('a[href="/privacy"]')?.textContent).toBe('Privacy Policy');
    await click('Sign in');
    expect(text()).toContain('Welcome back');
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });
});

describe('forgotten password', () => {
  async function open_forgot(email: string) {
    await mount(<SignInScreen onAuthenticated={() => {}} />);
    await type('Email address', email);
    await click('Forgot password?');
  }

  it('carries the typed e-mail over and confirms the request', async () => {
    await open_forgot('ada@example.com');
    expect(text()).toContain('Reset your password');
    expect(field('Email address').value).toBe('ada@example.com');
    await submit();
    expect(sent).toEqual([{ path: '/api/auth/forgot-password', body: { email: 'ada@example.com' } }]);
    expect(text()).toContain('If that email exists, we sent a reset link. Check your inbox.');
    await click('Back to Sign In');
    expect(text()).toContain('Welcome back');
  });

  it('keeps the button off while the field is empty', async () => {
    await open_forgot('');
    expect(button('Send Reset Link').disabled).toBe(true);
  });

  it.each([
    ['the service text', () => json(429, { error: 'Too many requests' }), 'Too many requests'],
    ['a failure without text', () => json(500, {}), 'Something went wrong'],
    ['a body that is not JSON', () => new Response('<html>', { status: 502 }), 'Request failed'],
    ['no reply', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('shows %s', async (_case, answer, shown) => {
    respond = answer;
    await open_forgot('ada@example.com');
    await submit();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe(shown);
  });
});

describe('reset-password page', () => {
  it('says so when the link has no token', async () => {
    await mount(<ResetPasswordPage token={null} />);
    expect(text()).toContain('Invalid reset link. The token is missing from the URL.');
    expect(root.querySelector('a[href="/"]')?.textContent).toBe('Back to Kivo');
  });

  it.each([
    ['elevenchars', 'elevenchars', 'Password must be at least 12 characters'],
    ['twelve chars', 'twelve charz', 'Passwords do not match'],
  ])('refuses %j confirmed as %j', async (password, confirm, shown) => {
    await mount(<ResetPasswordPage token="t-1" />);
    expect(document.activeElement).toBe(field('New password'));
    await type('New password', password);
    await type('Confirm new password', confirm);
    await submit();
    expect(sent).toEqual([]);
    expect(root.querySelector('[role="alert"]')?.textContent).toBe(shown);
  });

  it('sets the new password and offers to sign in', async () => {
    await mount(<ResetPasswordPage token="t-1" />);
    await type('New password', 'a new password');
    await type('Confirm new password', 'a new password');
    await submit();
    expect(sent).toEqual([{ path: '/api/auth/reset-password', body: { token: 't-1', newPassword: 'a new password' } }]);
    expect(text()).toContain('Password reset!');
    expect(text()).toContain('Your password has been updated successfully. You can now sign in with your new password.');
    expect(root.querySelector('a[href="/"]')?.textContent).toBe('Sign In');
  });

  it('shows why the service refused the reset', async () => {
    respond = () => json(400, { error: 'This reset link is invalid or has expired' });
    await mount(<ResetPasswordPage token="t-old" />);
    await type('New password', 'a new password');
    await type('Confirm new password', 'a new password');
    await submit();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('This reset link is invalid or has expired');
  });
});
