// Work a screen does not need (native calls that start child processes) waits until the screen
// just rendered has been painted and the page is idle, so it does not compete with that paint.
// A window that is hidden draws no frames; the wait then ends after a second.
const FRAMELESS_LIMIT_MS = 1000;

export function after_paint(): Promise<void> {
  return new Promise<void>((resolve) => {
    const idle = () => {
      if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: FRAMELESS_LIMIT_MS });
      else setTimeout(resolve, 0);
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(idle));
    else idle();
    setTimeout(resolve, FRAMELESS_LIMIT_MS);
  });
}

// Loads a module the screen does not need once that screen has been painted, and attaches it; the
// function returned detaches it again, or stops the load if it has not ended. A load that fails
// leaves the page as it is: what the module adds is missing.
export function attach_after_paint<M>(load: () => Promise<M>, attach: (loaded: M) => void, detach: (loaded: M) => void): () => void {
  let live = true;
  const loaded = after_paint().then(() => (live ? load() : null));
  loaded.then((module) => live && module && attach(module), () => {});
  return () => {
    live = false;
    loaded.then((module) => module && detach(module), () => {});
  };
}
