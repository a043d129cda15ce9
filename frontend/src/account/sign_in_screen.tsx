// The sign-in screen that the main page and /login both show: sign-in, sign-up, the e-mail
// confirmation after a sign-up, and the forgotten-password form.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren, RefObject } from 'preact';
import { Eye, EyeOff } from 'lucide-preact';
import { forced_target } from '../chat/route_switch';
import { privacy_claim } from '../platform/privacy';
import { sign_in, sign_up } from './account_client';
import { ACCOUNT_PASSWORD_MIN_LENGTH, request_password_reset } from './password';
import './account.css';

export interface SignInScreenProps {
  onAuthenticated: () => void;
  banner?: string;
}

type View = 'sign-in' | 'sign-up' | 'check-email' | 'forgot';

const TOO_SHORT = `Password must be at least ${ACCOUNT_PASSWORD_MIN_LENGTH} characters`;
const ABILITIES = ['Find me a date', 'Read my messages', "What's on my calendar?", 'Browse the marketplace', 'Join Kivonet'];

export function failure_message(error: unknown): string {
  return (error instanceof Error && error.message) || 'Something went wrong';
}

export function Logo() {
  return (
    <div class="auth-logo">
      <span class="brand-word brand-word-lg">kivo</span>
      <span class="brand-dot" />
    </div>
  );
}

export function ErrorBox({ text }: { text: string | null }) {
  return text ? (
    <div class="auth-error" role="alert">
      {text}
    </div>
  ) : null;
}

export function ButtonSpinner() {
  return <span class="spinner spinner-small" aria-hidden="true" />;
}

interface PasswordFieldProps {
  id: string;
  label: string;
  value: string;
  minLength: number;
  shown: boolean;
  autoComplete: string;
  input?: RefObject<HTMLInputElement>;
  hint?: string;
  onInput: (value: string) => void;
  onToggle?: () => void; // the eye button; left out where another field carries it
}

export function PasswordField(props: PasswordFieldProps) {
  return (
    <div class="auth-field">
      <label for={props.id}>{props.label}</label>
      <div class="auth-password">
        <input
          id={props.id}
          ref={props.input}
          type={props.shown ? 'text' : 'password'}
          required
          minLength={props.minLength}
          autoComplete={props.autoComplete}
          value={props.value}
          aria-describedby={props.hint ? `${props.id}-hint` : undefined}
          onInput={(e) => props.onInput(e.currentTarget.value)}
        />
        {props.onToggle && (
          <button
            type="button"
            class="icon-btn auth-eye"
            aria-label={props.shown ? 'Hide password' : 'Show password'}
            aria-pressed={props.shown}
            onClick={props.onToggle}
          >
            {props.shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
          </button>
        )}
      </div>
      {props.hint && (
        <div class="auth-hint" id={`${props.id}-hint`}>
          {props.hint}
        </div>
      )}
    </div>
  );
}

function Card({ children }: { children: ComponentChildren }) {
  return (
    <div class="auth-screen">
      <div class="auth-card">{children}</div>
    </div>
  );
}

export function SignInScreen(props: SignInScreenProps) {
  const [view, set_view] = useState<View>('sign-in');
  const [email, set_email] = useState('');
  const [password, set_password] = useState('');
  const [display_name, set_display_name] = useState('');
  const [shown, set_shown] = useState(false);
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  const [reset_sent, set_reset_sent] = useState(false);
  const busy_now = useRef(false);
  const first_field = useRef<HTMLInputElement>(null);
  const password_input = useRef<HTMLInputElement>(null);

  useEffect(() => first_field.current?.focus(), [view, reset_sent]);

  const go = (next: View) => {
    set_error(null);
    set_view(next);
  };

  const submit_account = async (event: Event) => {
    event.preventDefault();
    if (busy_now.current || !email || !password) return;
    if (password.length < ACCOUNT_PASSWORD_MIN_LENGTH) {
      // The field's own message when the browser has one to show, else ours.
      if (password_input.current?.reportValidity() !== false) set_error(TOO_SHORT);
      return;
    }
    busy_now.current = true;
    set_busy(true);
    set_error(null);
    try {
      if (view === 'sign-up') {
        const answer = await sign_up(email, password, display_name || undefined);
        if (answer.error) set_error(answer.error);
        else set_view('check-email');
      } else {
        const answer = await sign_in(email, password);
        if (answer.error) set_error(answer.error);
        else props.onAuthenticated();
      }
    } catch (failure) {
      set_error(failure_message(failure));
    } finally {
      busy_now.current = false;
      set_busy(false);
    }
  };

  const submit_forgot = async (event: Event) => {
    event.preventDefault();
    if (busy_now.current || !email) return;
    busy_now.current = true;
    set_busy(true);
    set_error(null);
    const failure = await request_password_reset(email);
    busy_now.current = false;
    set_busy(false);
    if (failure) set_error(failure);
    else set_reset_sent(true);
  };

  const back_to_sign_in = () => {
    set_reset_sent(false);
    go('sign-in');
  };

  if (view === 'check-email') {
    return (
      <Card>
        <Logo />
        <h1 class="auth-title">Check your email</h1>
        <p class="auth-text">
          We sent a confirmation link to {email}. Click it to activate your account, then come back and sign in.
        </p>
        <button
          type="button"
          class="btn btn-primary auth-submit"
          onClick={() => {
            set_password('');
            go('sign-in');
          }}
        >
          Back to Sign In
        </button>
      </Card>
    );
  }

  if (view === 'forgot') {
    return (
      <Card>
        <Logo />
        <h1 class="auth-title">Reset your password</h1>
        {reset_sent ? (
          <>
            <p class="auth-text" role="status">
              If that email exists, we sent a reset link. Check your inbox.
            </p>
            <button type="button" class="btn btn-primary auth-submit" onClick={back_to_sign_in}>
              Back to Sign In
            </button>
          </>
        ) : (
          <form class="auth-form" onSubmit={submit_forgot}>
            <p class="auth-subtitle">Enter your email and we'll send you a reset link.</p>
            <div class="auth-field">
              <label for="forgot-email">Email address</label>
              <input id="forgot-email" ref={first_field} type="email" required autoComplete="email" value={email} onInput={(e) => set_email(e.currentTarget.value)} />
            </div>
            <ErrorBox text={error} />
            <button type="submit" class="btn btn-primary auth-submit" disabled={busy || !email}>
              {busy && <ButtonSpinner />}
              Send Reset Link
            </button>
            <button type="button" class="link-btn" onClick={back_to_sign_in}>
              Back to Sign In
            </button>
          </form>
        )}
      </Card>
    );
  }

  const signing_up = view === 'sign-up';
  return (
    <div class="auth-screen">
      <div class="auth-card">
        <Logo />
        <h1 class="auth-title">{signing_up ? 'Create your account' : 'Welcome back'}</h1>
        <p class="auth-subtitle">{signing_up ? 'Free to start. Kivo keeps your conversations on your computer.' : 'Sign in to your Kivo account'}</p>
        {props.banner && <p class="auth-banner">{props.banner}</p>}
        <form class="auth-form" onSubmit={submit_account}>
          {signing_up && (
            <div class="auth-field">
              <label for="account-name">Display name (optional)</label>
              <input id="account-name" ref={first_field} type="text" autoComplete="name" value={display_name} onInput={(e) => set_display_name(e.currentTarget.value)} />
            </div>
          )}
          <div class="auth-field">
            <label for="account-email">Email address</label>
            <input
              id="account-email"
              ref={signing_up ? undefined : first_field}
              type="email"
              required
              autoComplete="email"
              value={email}
              onInput={(e) => set_email(e.currentTarget.value)}
            />
          </div>
          <PasswordField
            id="account-password"
            label="Password"
            value={password}
            minLength={ACCOUNT_PASSWORD_MIN_LENGTH}
            shown={shown}
            autoComplete={signing_up ? 'new-password' : 'current-password'}
            input={password_input}
            hint={signing_up ? 'At least 12 characters' : undefined}
            onInput={set_password}
            onToggle={() => set_shown((s) => !s)}
          />
          {!signing_up && (
            <button type="button" class="link-btn auth-forgot" onClick={() => go('forgot')}>
              Forgot password?
            </button>
          )}
          <ErrorBox text={error} />
          <button type="submit" class="btn btn-primary auth-submit" disabled={busy || !email || !password}>
            {busy && <ButtonSpinner />}
            {signing_up ? 'Create Account' : 'Sign In'}
          </button>
        </form>
        {signing_up ? (
          <>
            <p class="auth-small">
              By creating an account, you agree to our <a href="/terms">Terms of Service</a> and <a href="/privacy">Privacy Policy</a>.
            </p>
            <p class="auth-small">
              Already have an account?{' '}
              <button type="button" class="link-btn" onClick={() => go('sign-in')}>
                Sign in
              </button>
            </p>
          </>
        ) : (
          <button type="button" class="btn auth-switch" onClick={() => go('sign-up')}>
            Create a free account →
          </button>
        )}
      </div>
      {!signing_up && (
        <div class="auth-more">
          <div class="auth-more-title">What you'll be able to do</div>
          <ul class="auth-chips">
            {ABILITIES.map((text) => (
              <li key={text} class="auth-chip">
                {text}
              </li>
            ))}
          </ul>
        </div>
      )}
      <p class="auth-note">{privacy_claim(forced_target(), 'Kivo runs locally on your computer. Your conversations and files never leave your machine.', 'screen')}</p>
    </div>
  );
}
