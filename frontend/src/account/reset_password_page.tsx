// /reset-password: the link from the reset e-mail lands here with its `token`. The page carries
// a no-referrer policy (reset-password.html), so the token never leaves in a Referer header.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { ButtonSpinner, ErrorBox, Logo, PasswordField } from './sign_in_screen';
import { ACCOUNT_PASSWORD_MIN_LENGTH, reset_password } from './password';

function Screen({ children }: { children: ComponentChildren }) {
  return (
    <div class="auth-screen">
      <div class="auth-card">
        <Logo />
        {children}
      </div>
    </div>
  );
}

export function ResetPasswordPage({ token }: { token: string | null }) {
  const [password, set_password] = useState('');
  const [confirm, set_confirm] = useState('');
  const [shown, set_shown] = useState(false);
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  const [done, set_done] = useState(false);
  const first = useRef<HTMLInputElement>(null);

  useEffect(() => first.current?.focus(), []);

  if (!token) {
    return (
      <Screen>
        <ErrorBox text="Invalid reset link. The token is missing from the URL." />
        <a class="auth-link" href="/">
          Back to Kivo
        </a>
      </Screen>
    );
  }

  if (done) {
    return (
      <Screen>
        <h1 class="auth-title">Password reset!</h1>
        <p class="auth-text" role="status">
          Your password has been updated successfully. You can now sign in with your new password.
        </p>
        <a class="btn btn-primary auth-submit" href="/">
          Sign In
        </a>
      </Screen>
    );
  }

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    if (password.length < ACCOUNT_PASSWORD_MIN_LENGTH) return set_error(`Password must be at least ${ACCOUNT_PASSWORD_MIN_LENGTH} characters`);
    if (password !== confirm) return set_error('Passwords do not match');
    set_busy(true);
    set_error(null);
    const failure = await reset_password(token, password);
    set_busy(false);
    if (failure) set_error(failure);
    else set_done(true);
  };

  return (
    <Screen>
      <h1 class="auth-title">Choose a new password</h1>
      <p class="auth-subtitle">Enter your new password below.</p>
      <form class="auth-form" onSubmit={submit} noValidate>
        <PasswordField
          id="new-password"
          label="New password"
          value={password}
          minLength={ACCOUNT_PASSWORD_MIN_LENGTH}
          shown={shown}
          autoComplete="new-password"
          input={first}
          onInput={set_password}
          onToggle={() => set_shown((s) => !s)}
        />
        <PasswordField
          id="confirm-password"
          label="Confirm new password"
          value={confirm}
          minLength={ACCOUNT_PASSWORD_MIN_LENGTH}
          shown={shown}
          autoComplete="new-password"
          onInput={set_confirm}
        />
        <ErrorBox text={error} />
        <button type="submit" class="btn btn-primary auth-submit" disabled={busy || !password || !confirm}>
          {busy && <ButtonSpinner />}
          Reset Password
        </button>
      </form>
      <a class="auth-link" href="/">
        Back to Sign In
      </a>
    </Screen>
  );
}
