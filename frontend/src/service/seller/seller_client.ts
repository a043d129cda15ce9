// The seller dashboard's calls. Every answer is read as JSON whatever its status; a request
// that fails gives null and leaves the page as it was.
import { auth_fetch, list_of, number_of, read_answer, text_of } from '../service_request';
import type { listing_body } from './seller_logic';

export interface SellerStats {
  seller: unknown;
  totalListings: number;
  totalSales: number;
  totalEarningsCents: number;
}

export interface SellerListing {
  title: string;
  type: string;
  priceCents: number;
  downloads: number;
  status: string;
}

async function answer_body(request: Promise<Response>): Promise<Record<string, unknown> | null> {
  try {
    return (await read_answer(await request)).body;
  } catch {
    return null;
  }
}

export async function fetch_user_name(): Promise<{ displayName: string } | null> {
  const body = await answer_body(auth_fetch('/api/auth/me'));
  const user = body?.user;
  if (user === null || typeof user !== 'object') return null;
  return { displayName: text_of((user as Record<string, unknown>).displayName) };
}

export async function fetch_stats(): Promise<SellerStats | null> {
  const body = await answer_body(auth_fetch('/api/marketplace/sellers/stats'));
  if (!body) return null;
  return {
    seller: body.seller,
    totalListings: number_of(body.totalListings),
    totalSales: number_of(body.totalSales),
    totalEarningsCents: number_of(body.totalEarningsCents),
  };
}

export async function fetch_own_listings(): Promise<SellerListing[] | null> {
  const body = await answer_body(auth_fetch('/api/marketplace/sellers/listings'));
  if (!body) return null;
  return list_of(body.listings).map((raw) => ({
    title: text_of(raw.title),
    type: text_of(raw.type),
    priceCents: number_of(raw.priceCents),
    downloads: number_of(raw.downloads),
    status: text_of(raw.status),
  }));
}

export async function register_seller(displayName: string, bio: string, website: string): Promise<{ sellerId: unknown; stripeOnboardingUrl: unknown } | null> {
  const body = await answer_body(auth_fetch('/api/marketplace/sellers/register', { method: 'POST', body: { displayName, bio, website } }));
  return body ? { sellerId: body.sellerId, stripeOnboardingUrl: body.stripeOnboardingUrl } : null;
}

export async function create_listing(body: ReturnType<typeof listing_body>): Promise<void> {
  await answer_body(auth_fetch('/api/marketplace/sellers/listings', { method: 'POST', body }));
}
