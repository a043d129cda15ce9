// The account pages' body before their script runs, and /login's while it checks the session.
import './account.css';
export function AccountPageLoading() {
  return (
    <div class="auth-screen" aria-busy="true">
      <div class="spinner" role="progressbar" aria-label="Loading" />
    </div>
  );
}
