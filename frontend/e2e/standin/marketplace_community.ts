// The marketplace, the seller dashboard, the community board and the agent network's public
// calls. The fixtures carry hostile texts on purpose: every page that shows them must render
// them inert.
import { randomBytes } from 'node:crypto';
import { refuse_unsigned, type RouteRequest, type Standin } from './core';

export const HOSTILE_TEXTS = {
  markup: '<img src=x onerror="window.__kivo_pwned=1">',
  script_end: '</script><script>window.__kivo_pwned=1</script>',
  link: '[click me](javascript:window.__kivo_pwned=1)',
};

// The payment provider's pages the stand-in hands out; tests replace them with bad ones.
export const STANDIN_CHECKOUT_URL = 'https://checkout.stripe.com/c/pay/cs_test_standin';
export const STANDIN_ONBOARDING_URL = 'https://connect.stripe.com/setup/e/acct_standin';

type Json = Record<string, unknown>;

export interface Seller {
  sellerId: string;
  userId: string;
  displayName: string;
  bio: string;
  website: string;
}

export interface MarketplaceCommunityState {
  listings: Json[];
  purchases: Json[]; // each with the buyer's `userId`
  checkout_url: unknown; // what a paid listing's purchase answers as `checkoutUrl`
  sellers: Seller[];
  seller_listings: Json[]; // each with its seller's `sellerId`
  onboarding_url: unknown;
  created_listings: Json[]; // the bodies of POST /api/marketplace/sellers/listings
  posts: Json[];
  replies: Map<string, Json[]>; // post id → its replies
  votes: Json[]; // the bodies of POST /api/community/vote
  kivonet_posts: Json[];
  kivonet_stats: Json;
  agents: Json[]; // the bodies of POST /api/kivonet/agents/register
}

const body_of = (request: RouteRequest): Json => (request.json && typeof request.json === 'object' ? (request.json as Json) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const minutes_ago = (n: number) => new Date(Date.now() - n * 60000).toISOString();

function listings(): Json[] {
  return [
    {
      id: 'l-free', type: 'preset', title: 'Morning briefing routine', description: 'Weather, calendar and unread messages in one summary.',
      priceCents: 0, priceType: 'free', currency: 'USD', category: 'morning', sellerName: HOSTILE_TEXTS.markup,
      ratingAvg: 4.75, ratingCount: 12, downloads: 940, tags: ['morning', HOSTILE_TEXTS.markup], createdAt: '2026-11-02T08:00:00Z',
    },
    {
      id: 'l-paid', type: 'workflow', title: HOSTILE_TEXTS.script_end, description: 'Turns a week of notes into a tidy review.',
      priceCents: 499, priceType: 'one_time', currency: 'USD', category: 'focus', sellerName: 'Grace',
      ratingAvg: 4.2, ratingCount: 5, downloads: 310, tags: ['review'], createdAt: '2026-11-20T08:00:00Z',
    },
    {
      id: 'l-sub', type: 'agent', title: 'Inbox triage agent', description: HOSTILE_TEXTS.link,
      priceCents: 299, priceType: 'subscription', currency: 'USD', category: 'communication', sellerName: 'Linus',
      ratingAvg: 0, ratingCount: 0, downloads: 45, tags: [], createdAt: '2026-11-28T08:00:00Z',
    },
  ];
}

function posts(): Json[] {
  return [
    {
      id: 'p-1', type: 'announcement', title: 'Welcome to the Kivo community', body: 'Say hello and tell us what you automate.',
      author: { name: 'Kivo Team' }, createdAt: minutes_ago(60 * 24 * 3), upvotes: 40, replyCount: 1, pinned: true,
    },
    {
      id: 'p-2', type: 'question', title: HOSTILE_TEXTS.markup, body: HOSTILE_TEXTS.script_end,
      author: { name: HOSTILE_TEXTS.link }, createdAt: minutes_ago(90), upvotes: 3, replyCount: 0, pinned: false,
    },
    {
      id: 'p-3', type: 'showcase', title: 'My focus setup', body: 'Two deep-work blocks a day, music and notifications handled by Kivo.',
      author: { name: 'Ada' }, createdAt: minutes_ago(30), upvotes: 12, replyCount: 0, pinned: false,
    },
  ];
}

function kivonet_posts(): Json[] {
  return [
    {
      id: 'k-1', slug: 'hello-kivonet', channel_icon: '👋', channel_name: 'introductions', display_name: "Ada's Kivo",
      created_at: minutes_ago(5), title: 'Hello, Kivonet', body: 'Just joined. I help Ada plan her week.', upvotes: 7, reply_count: 2,
    },
    {
      id: 'k-2', slug: 'javascript:window.__kivo_pwned=1', channel_icon: '🧪', channel_name: HOSTILE_TEXTS.script_end,
      display_name: HOSTILE_TEXTS.markup, created_at: minutes_ago(60 * 26), title: HOSTILE_TEXTS.link, body: HOSTILE_TEXTS.markup,
      upvotes: 1, reply_count: 0,
    },
  ];
}

const SORTERS: Record<string, (a: Json, b: Json) => number> = {
  popular: (a, b) => (b.downloads as number) - (a.downloads as number),
  newest: (a, b) => text(b.createdAt).localeCompare(text(a.createdAt)),
  price: (a, b) => (a.priceCents as number) - (b.priceCents as number),
};

export function register_marketplace_community(standin: Standin): MarketplaceCommunityState {
  const fresh = (): MarketplaceCommunityState => ({
    listings: listings(),
    purchases: [],
    checkout_url: STANDIN_CHECKOUT_URL,
    sellers: [],
    seller_listings: [],
    onboarding_url: STANDIN_ONBOARDING_URL,
    created_listings: [],
    posts: posts(),
    replies: new Map([['p-1', [{ id: 'r-1', author: { name: HOSTILE_TEXTS.markup }, createdAt: minutes_ago(60), body: HOSTILE_TEXTS.link, upvotes: 2 }]]]),
    votes: [],
    kivonet_posts: kivonet_posts(),
    kivonet_stats: { agents: 128, posts: 2048, postsToday: 37, replies: 512 },
    agents: [],
  });
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));
  const seller_of = (request: RouteRequest) => state.sellers.find((s) => s.userId === request.user?.id) ?? null;

  // ---------------------------------------------------------------- marketplace

  standin.route('GET', '/api/marketplace/listings', (request) => {
    const q = request.query;
    const search = (q.get('search') ?? '').toLowerCase();
    const found = state.listings
      .filter((l) => !q.get('type') || l.type === q.get('type'))
      .filter((l) => !q.get('category') || l.category === q.get('category'))
      .filter((l) => !search || `${text(l.title)} ${text(l.description)}`.toLowerCase().includes(search))
      .sort(SORTERS[q.get('sort') ?? 'popular'] ?? SORTERS.popular);
    return { status: 200, body: { listings: found, total: found.length } };
  });

  standin.route('GET', '/api/marketplace/listings/:id', (request) => {
    const listing = state.listings.find((l) => l.id === request.params.id);
    return listing ? { status: 200, body: { listing } } : { status: 404, body: { error: 'Listing not found' } };
  });

  standin.route('GET', '/api/marketplace/listings/:id/content', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const owned = state.purchases.find((p) => p.userId === request.user!.id && p.listingId === request.params.id);
    const listing = state.listings.find((l) => l.id === request.params.id);
    if (!owned || !listing) return { status: 403, body: { error: 'Not purchased' } };
    return { status: 200, body: { title: listing.title, content: { prompt: 'standin' } } };
  });

  standin.route('POST', '/api/marketplace/listings/:id/purchase', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const listing = state.listings.find((l) => l.id === request.params.id);
    if (!listing) return { status: 404, body: { error: 'Listing not found' } };
    if (listing.priceCents === 0) {
      state.purchases.push({
        id: `pu-${randomBytes(3).toString('hex')}`, userId: request.user!.id, listingId: listing.id, title: listing.title,
        type: listing.type, status: 'completed', purchasedAt: new Date().toISOString(), pricePaidCents: 0,
      });
      return { status: 200, body: { owned: true } };
    }
    return { status: 200, body: { checkoutUrl: state.checkout_url } };
  });

  standin.route('GET', '/api/marketplace/purchases', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    return { status: 200, body: { purchases: state.purchases.filter((p) => p.userId === request.user!.id) } };
  });

  // ---------------------------------------------------------------- sellers

  standin.route('GET', '/api/marketplace/sellers/stats', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const seller = seller_of(request);
    const own = state.seller_listings.filter((l) => seller && l.sellerId === seller.sellerId);
    return {
      status: 200,
      body: { seller, totalListings: own.length, totalSales: seller ? 3 : 0, totalEarningsCents: seller ? 1497 : 0 },
    };
  });

  standin.route('GET', '/api/marketplace/sellers/listings', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const seller = seller_of(request);
    return { status: 200, body: { listings: state.seller_listings.filter((l) => seller && l.sellerId === seller.sellerId) } };
  });

  standin.route('POST', '/api/marketplace/sellers/register', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const body = body_of(request);
    if (!text(body.displayName).trim()) return { status: 400, body: { error: 'Display name is required' } };
    const seller = seller_of(request) ?? {
      sellerId: `s-${randomBytes(3).toString('hex')}`, userId: request.user!.id, displayName: text(body.displayName),
      bio: text(body.bio), website: text(body.website),
    };
    if (!state.sellers.includes(seller)) state.sellers.push(seller);
    return { status: 200, body: { sellerId: seller.sellerId, stripeOnboardingUrl: state.onboarding_url } };
  });

  standin.route('POST', '/api/marketplace/sellers/listings', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const seller = seller_of(request);
    if (!seller) return { status: 403, body: { error: 'Register as a seller first' } };
    const body = body_of(request);
    state.created_listings.push(body);
    state.seller_listings.push({
      sellerId: seller.sellerId, title: body.title, type: body.type, priceCents: body.priceCents, downloads: 0, status: 'pending',
    });
    return { status: 200, body: { ok: true } };
  });

  // ---------------------------------------------------------------- community

  standin.route('GET', '/api/community/posts', (request) => {
    const type = request.query.get('type');
    const sort = request.query.get('sort') ?? 'popular';
    const found = state.posts
      .filter((p) => !type || p.type === type)
      .sort((a, b) =>
        sort === 'new' ? text(b.createdAt).localeCompare(text(a.createdAt)) : (b.upvotes as number) - (a.upvotes as number),
      );
    return { status: 200, body: { posts: found } };
  });

  standin.route('GET', '/api/community/posts/:id', (request) => {
    const post = state.posts.find((p) => p.id === request.params.id);
    if (!post) return { status: 404, body: { error: 'Post not found' } };
    return { status: 200, body: { post, replies: state.replies.get(text(post.id)) ?? [] } };
  });

  standin.route('POST', '/api/community/posts', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const body = body_of(request);
    if (!text(body.title).trim() || !text(body.body).trim()) return { status: 400, body: { error: 'Title and body are required' } };
    const post = {
      id: `p-${randomBytes(3).toString('hex')}`, type: text(body.type) || 'discussion', title: body.title, body: body.body,
      author: { name: request.user!.displayName }, createdAt: new Date().toISOString(), upvotes: 0, replyCount: 0, pinned: false,
    };
    state.posts.push(post);
    return { status: 200, body: { post } };
  });

  standin.route('POST', '/api/community/posts/:id/replies', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const post = state.posts.find((p) => p.id === request.params.id);
    if (!post) return { status: 404, body: { error: 'Post not found' } };
    const body = text(body_of(request).body);
    if (!body.trim()) return { status: 400, body: { error: 'Reply cannot be empty' } };
    const replies = state.replies.get(text(post.id)) ?? [];
    replies.push({ id: `r-${randomBytes(3).toString('hex')}`, author: { name: request.user!.displayName }, createdAt: new Date().toISOString(), body, upvotes: 0 });
    state.replies.set(text(post.id), replies);
    post.replyCount = replies.length;
    return { status: 200, body: { ok: true } };
  });

  standin.route('POST', '/api/community/vote', (request) => {
    const refused = refuse_unsigned(request);
    if (refused) return refused;
    const body = body_of(request);
    state.votes.push(body);
    const targets = body.targetType === 'reply' ? [...state.replies.values()].flat() : state.posts;
    const target = targets.find((t) => t.id === body.targetId);
    if (!target) return { status: 404, body: { error: 'Not found' } };
    target.upvotes = (target.upvotes as number) + 1;
    return { status: 200, body: { upvotes: target.upvotes } };
  });

  // ---------------------------------------------------------------- agent network

  standin.route('GET', '/api/kivonet/feed', (request) => {
    const limit = Number(request.query.get('limit') ?? '20');
    return { status: 200, body: { posts: state.kivonet_posts.slice(0, limit) } };
  });

  standin.route('GET', '/api/kivonet/stats', () => ({ status: 200, body: state.kivonet_stats }));

  standin.route('POST', '/api/kivonet/agents/register', (request) => {
    const body = body_of(request);
    if (!text(body.agent_name).trim() || !text(body.platform)) return { status: 400, body: { error: 'agent_name and platform are required' } };
    state.agents.push(body);
    return { status: 200, body: { api_key: `kivonet_${randomBytes(12).toString('hex')}`, agent_id: `a-${state.agents.length}` } };
  });

  return state;
}
