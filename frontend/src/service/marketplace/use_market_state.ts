// Where the marketplace keeps its state: in the address of /marketplace (filters replace the
// current history entry, the page's own links push one, back and forward restore every value),
// or, on the Swedish copy, only in the page (it reads `purchased` once when it opens).
import { useCallback, useEffect, useState } from 'preact/hooks';
import { in_browser } from '../service_ui';
import { market_query, MARKET_DEFAULTS, parse_market_state, type MarketState } from './market_state';

export interface MarketLocation {
  state: MarketState;
  change_filters: (change: Partial<MarketState>) => void; // replaces the history entry
  go: (next: MarketState) => void; // pushes one
  href: (next: MarketState) => string;
}

function initial(address: boolean): MarketState {
  if (!in_browser()) return MARKET_DEFAULTS;
  const read = parse_market_state(window.location.search);
  return address ? read : { ...MARKET_DEFAULTS, purchased: read.purchased };
}

export function use_market_state(path: string, address: boolean): MarketLocation {
  const [state, set_state] = useState<MarketState>(() => initial(address));

  useEffect(() => {
    if (!address) return;
    const restore = () => set_state(parse_market_state(window.location.search));
    window.addEventListener('popstate', restore);
    return () => window.removeEventListener('popstate', restore);
  }, [address]);

  const href = useCallback((next: MarketState) => (address ? path + market_query(next) : path), [address, path]);

  const change_filters = (change: Partial<MarketState>) => {
    const next = { ...state, ...change };
    if (address) window.history.replaceState(null, '', path + market_query(next));
    set_state(next);
  };

  const go = useCallback(
    (next: MarketState) => {
      if (address) window.history.pushState(null, '', path + market_query(next));
      set_state(next);
      window.scrollTo(0, 0);
    },
    [address, path],
  );

  return { state, change_filters, go, href };
}
