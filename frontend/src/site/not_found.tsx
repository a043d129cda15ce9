import './not_found.css';
export function NotFound() {
  return (
    <div class="not-found">
      <div class="not-found-row">
        <h1 class="not-found-code">404</h1>
        <h2 class="not-found-text">This page could not be found.</h2>
      </div>
      <a class="not-found-home" href="/">Back to Kivo</a>
    </div>
  );
}
