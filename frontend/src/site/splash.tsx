// The product word with its dot and a spinner: the static body of the main page and the
// frame's screen while the account is being determined.
export function Splash() {
  return (
    <div class="splash" aria-busy="true">
      <div class="splash-brand">
        <span class="splash-word">kivo</span>
        <span class="splash-dot" />
      </div>
      <div class="spinner" role="progressbar" aria-label="Loading" />
    </div>
  );
}
