// The lowercase product word with its dot, linking to the start page.
export function Brand() {
  return (
    <a class="mk-brand" href="/">
      <span class="mk-brand-word">kivo</span>
      <span class="mk-brand-dot" aria-hidden="true" />
    </a>
  );
}
