import { Placeholder } from '../frame/placeholder';

export interface SignInScreenProps {
  onAuthenticated: () => void;
  banner?: string;
}

// The sign-in screen shared with /login; its forms come with the account pages.
export function SignInScreen(props: SignInScreenProps) {
  return (
    <div class="screen-center">
      <div class="auth-card">
        <div class="brand-word brand-word-lg">kivo</div>
        <h1 class="auth-title">Welcome back</h1>
        <p class="auth-subtitle">Sign in to your Kivo account</p>
        {props.banner && <p class="auth-banner">{props.banner}</p>}
        <Placeholder name="Sign-in" />
      </div>
    </div>
  );
}
