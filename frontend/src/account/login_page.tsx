// /login: sends a visitor who already has a session straight on, and otherwise shows the
// sign-in screen and goes on after signing in. Where to go comes from `redirect`, taken only when
// it is a path on this site.
import { useEffect, useState } from 'preact/hooks';
import { get_session } from './account_client';
import { safe_redirect } from './redirect';
import { SignInScreen } from './sign_in_screen';
import { AccountPageLoading } from './account_page_loading';

export const DATING_BANNER = 'Sign up or log in to activate your dating profile — your answers are saved.';

export function LoginPage() {
  const params = new URLSearchParams(window.location.search);
  const target = safe_redirect(params.get('redirect'));
  const [checking, set_checking] = useState(true);

  useEffect(() => {
    // A signed-in visitor goes on, and /login does not stay in the history.
    if (get_session()) window.location.replace(target);
    else set_checking(false);
  }, [target]);

  if (checking) return <AccountPageLoading />;
  return (
    <SignInScreen
      banner={params.get('reason') === 'dating' ? DATING_BANNER : undefined}
      onAuthenticated={() => window.location.assign(target)}
    />
  );
}
