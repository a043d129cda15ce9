// The marketplace's state as its address holds it: only values that differ from the defaults
// appear, in a fixed order, so browsing everything by popularity is plain /marketplace.

export const LISTING_TYPES = ['preset', 'workflow', 'agent'] as const;
export type ListingType = (typeof LISTING_TYPES)[number];
export const MARKET_SORTS = ['popular', 'newest', 'price'] as const;

export interface MarketState {
  search: string;
  type: string; // "all" or a listing type
  category: string;
  sort: string;
  view: '' | 'purchases';
  listing: string; // the open listing's id
  purchased: string; // the listing just bought
}

export const MARKET_DEFAULTS: MarketState = {
  search: '',
  type: 'all',
  category: '',
  sort: 'popular',
  view: '',
  listing: '',
  purchased: '',
};

const KEYS = ['search', 'type', 'category', 'sort', 'view', 'listing', 'purchased'] as const;

export function parse_market_state(query: string): MarketState {
  const params = new URLSearchParams(query);
  const type = params.get('type') ?? '';
  const sort = params.get('sort') ?? '';
  return {
    search: params.get('search') ?? '',
    type: (LISTING_TYPES as readonly string[]).includes(type) ? type : 'all',
    category: params.get('category') ?? '',
    sort: (MARKET_SORTS as readonly string[]).includes(sort) ? sort : 'popular',
    view: params.get('view') === 'purchases' ? 'purchases' : '',
    listing: params.get('listing') ?? '',
    purchased: params.get('purchased') ?? '',
  };
}

// "?…" with the values that differ from the defaults, or "" when none does.
export function market_query(state: MarketState): string {
  const params = new URLSearchParams();
  for (const key of KEYS) if (state[key] !== MARKET_DEFAULTS[key]) params.set(key, state[key]);
  const text = params.toString();
  return text ? `?${text}` : '';
}

// The listings request: sort first, then the type unless it is "all", the category and the
// search text when they are not empty.
export function listings_query(state: MarketState): string {
  const params = new URLSearchParams({ sort: state.sort });
  if (state.type !== 'all') params.set('type', state.type);
  if (state.category) params.set('category', state.category);
  if (state.search) params.set('search', state.search);
  return params.toString();
}

// Browsing with the same filters: no open listing, purchase or purchases view.
export function browsing(state: MarketState): MarketState {
  return { ...state, view: '', listing: '', purchased: '' };
}
