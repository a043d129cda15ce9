// The marketplace's calls to the maker's API service.
import { api_path, id } from '../../platform/api_path';
import { CHECKOUT_HOSTS, is_payment_address } from '../payment_hosts';
import { auth_fetch, get_json, list_of, number_of, plain_fetch, read_answer, text_of } from '../service_request';
import { listings_query, type MarketState } from './market_state';

export interface Listing {
  id: string;
  type: string;
  title: string;
  description: string;
  priceCents: number;
  priceType: string;
  currency: string;
  category: string;
  sellerName: string;
  ratingAvg: number;
  ratingCount: number;
  downloads: number;
  tags: string[];
}

export interface Purchase {
  id: string;
  listingId: string;
  title: string;
  type: string;
  status: string;
  purchasedAt: string;
  pricePaidCents: number;
}

// Service records with every field of the kind the page draws, whatever the answer held.
export function to_listing(raw: Record<string, unknown>): Listing {
  return {
    id: text_of(raw.id),
    type: text_of(raw.type),
    title: text_of(raw.title),
    description: text_of(raw.description),
    priceCents: number_of(raw.priceCents),
    priceType: text_of(raw.priceType),
    currency: text_of(raw.currency),
    category: text_of(raw.category),
    sellerName: text_of(raw.sellerName),
    ratingAvg: number_of(raw.ratingAvg),
    ratingCount: number_of(raw.ratingCount),
    downloads: number_of(raw.downloads),
    tags: Array.isArray(raw.tags) ? raw.tags.filter((t): t is string => typeof t === 'string') : [],
  };
}

function to_purchase(raw: Record<string, unknown>): Purchase {
  return {
    id: text_of(raw.id),
    listingId: text_of(raw.listingId),
    title: text_of(raw.title),
    type: text_of(raw.type),
    status: text_of(raw.status),
    purchasedAt: text_of(raw.purchasedAt),
    pricePaidCents: number_of(raw.pricePaidCents),
  };
}

export async function fetch_listings(state: MarketState, signal?: AbortSignal): Promise<{ listings: Listing[]; total: number } | null> {
  const body = await get_json(plain_fetch(`/api/marketplace/listings?${listings_query(state)}`, { signal }));
  if (!body) return null;
  const listings = list_of(body.listings).map(to_listing);
  return { listings, total: number_of(body.total, listings.length) };
}

export async function fetch_listing(listing_id: string): Promise<Listing | null> {
  const path = api_path('/api/marketplace/listings', id(listing_id));
  if (!path) return null;
  const body = await get_json(plain_fetch(path));
  const listing = body?.listing;
  return listing !== null && typeof listing === 'object' ? to_listing(listing as Record<string, unknown>) : null;
}

// The purchased content's title, or null when it cannot be had.
export async function fetch_content_title(listing_id: string): Promise<string | null> {
  const path = api_path('/api/marketplace/listings', id(listing_id), '/content');
  if (!path) return null;
  const body = await get_json(auth_fetch(path));
  return body ? text_of(body.title) : null;
}

export async function fetch_purchases(): Promise<Purchase[] | null> {
  const body = await get_json(auth_fetch('/api/marketplace/purchases'));
  return body ? list_of(body.purchases).map(to_purchase) : null;
}

export type PurchaseOutcome =
  | { kind: 'owned' }
  | { kind: 'checkout'; url: string }
  | { kind: 'failed'; error: string | null }
  | { kind: 'nothing' }
  | { kind: 'unreachable' }; // no answer, or one that is not JSON

export async function purchase_listing(listing_id: string): Promise<PurchaseOutcome> {
  const path = api_path('/api/marketplace/listings', id(listing_id), '/purchase');
  if (!path) return { kind: 'nothing' };
  try {
    const answer = await read_answer(await auth_fetch(path, { method: 'POST' }));
    if (!answer.body) return { kind: 'unreachable' };
    if (answer.body.owned === true) return { kind: 'owned' };
    // Only the payment provider's own checkout is followed; any other address is ignored.
    if (is_payment_address(answer.body.checkoutUrl, CHECKOUT_HOSTS)) return { kind: 'checkout', url: answer.body.checkoutUrl };
    if (!answer.ok) return { kind: 'failed', error: typeof answer.body.error === 'string' && answer.body.error ? answer.body.error : null };
    return { kind: 'nothing' };
  } catch {
    return { kind: 'unreachable' };
  }
}
