// Parts of the page that are loaded when first used, so the first screen waits only for what it
// draws. A part that fails to load (a file missing from the page table, a dropped connection)
// says so where it would have been, with a way to try again, and the rest of the page goes on.
import type { ComponentChildren, ComponentType } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

export interface LazyModule<M> {
  // The module once it has loaded, else undefined.
  current(): M | undefined;
  // Loads it once; a failure stands for the page's life.
  load(): Promise<M>;
}

// The browser keeps a module that failed to load as failed (asked again, it may fail at once or
// never answer), so a failure stands until the page loads afresh: trying again reloads the page.
export function lazy_module<M>(loader: () => Promise<M>): LazyModule<M> {
  let module: M | undefined;
  let pending: Promise<M> | undefined;
  return {
    current: () => module,
    load: () => (pending ??= loader().then((loaded) => (module = loaded))),
  };
}

// An open panel stays open across the reload, as it is in the page's address.
export function try_again(): void {
  window.location.reload();
}

// The module for a component that needs it: loading starts when `wanted` first holds.
export function use_lazy<M>(lazy: LazyModule<M>, wanted = true): { module: M | undefined; failed: boolean } {
  const [module, set_module] = useState(lazy.current);
  const [failed, set_failed] = useState(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (module || !wanted) return;
    lazy.load().then(
      (loaded) => live.current && set_module(() => loaded),
      (error: unknown) => {
        console.error('[Kivo] Could not load part of the page:', error);
        if (live.current) set_failed(true);
      },
    );
  }, [lazy, wanted, module]);
  return { module, failed };
}

export function LoadFailure(props: { what: string; onRetry?: () => void }) {
  return (
    <div class="guard guard-inline load-failure" role="alert">
      <div class="guard-title">{props.what} could not be loaded.</div>
      <p class="guard-message">Check the connection, then try again.</p>
      <button type="button" class="btn" onClick={props.onRetry ?? try_again}>
        Try again
      </button>
    </div>
  );
}

// A quiet stand-in while a part loads (from the page's own files this takes moments).
export function Loading() {
  return (
    <div class="lazy-loading" role="status">
      <span class="spinner spinner-small" aria-hidden="true" />
      <span class="sr-only">Loading…</span>
    </div>
  );
}

// A component from a module loaded on first use: `loading` (else nothing) while it loads, the
// failure notice if it cannot be loaded; `around` puts either where the component would stand.
export function lazy_view<M, P extends object>(
  lazy: LazyModule<M>,
  pick: (module: M) => ComponentType<P>,
  what: string,
  options: { loading?: () => ComponentChildren; around?: (inner: ComponentChildren) => ComponentChildren } = {},
): (props: P) => ComponentChildren {
  const around = options.around ?? ((inner: ComponentChildren) => inner);
  return function LazyView(props: P) {
    const { module, failed } = use_lazy(lazy);
    if (module) {
      const View = pick(module);
      return <View {...props} />;
    }
    if (failed) return around(<LoadFailure what={what} />);
    return options.loading ? around(options.loading()) : null;
  };
}
