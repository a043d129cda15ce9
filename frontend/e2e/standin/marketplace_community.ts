// The marketplace and the community board. The fixtures carry hostile texts on purpose: every
// page that shows them must render them inert.
import type { Standin } from './core';

export const HOSTILE_TEXTS = {
  markup: '<img src=x onerror="window.__kivo_pwned=1">',
  script_end: '</script><script>window.__kivo_pwned=1</script>',
  link: '[click me](javascript:window.__kivo_pwned=1)',
};

export interface MarketplaceCommunityState {
  listings: Array<Record<string, unknown>>;
}

export function register_marketplace_community(standin: Standin): MarketplaceCommunityState {
  const fresh = (): MarketplaceCommunityState => ({
    listings: [
      { id: 'l-free', title: 'Morning briefing routine', type: 'routine', priceCents: 0, sellerName: HOSTILE_TEXTS.markup },
      { id: 'l-paid', title: HOSTILE_TEXTS.script_end, type: 'routine', priceCents: 499, sellerName: 'Grace' },
      { id: 'l-sub', title: 'Inbox triage', type: 'subscription', priceCents: 299, sellerName: 'Linus', description: HOSTILE_TEXTS.link },
    ],
  });
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));
  standin.route('GET', '/api/marketplace/listings', () => ({ status: 200, body: { listings: state.listings } }));
  return state;
}
