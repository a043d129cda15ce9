// The marketplace of automations: browsing with filters, one listing with its purchase, the
// success view after a purchase, and the visitor's purchases.
import { useEffect, useState } from 'preact/hooks';
import { ArrowLeft, Bot, CircleCheck, Download, Package, Search, ShoppingBag, Star, Workflow } from 'lucide-preact';
import { SITE_URL } from '../../env';
import { local_date, price_text, dollars } from '../format';
import { signed_in } from '../service_request';
import { BrandLink, InlineSpinner, PageLink, Spinner, StructuredData } from '../service_ui';
import {
  fetch_content_title,
  fetch_listing,
  fetch_listings,
  fetch_purchases,
  purchase_listing,
  type Listing,
  type Purchase,
} from './market_client';
import { browsing, LISTING_TYPES, MARKET_SORTS, type MarketState } from './market_state';
import { MARKET_EN, MARKET_SV, type MarketTexts } from './market_texts';
import { use_market_state, type MarketLocation } from './use_market_state';

export function TypeIcon({ type, size = 20 }: { type: string; size?: number }) {
  if (type === 'workflow') return <Workflow size={size} aria-hidden="true" />;
  if (type === 'agent') return <Bot size={size} aria-hidden="true" />;
  return <Package size={size} aria-hidden="true" />;
}

interface ViewProps {
  texts: MarketTexts;
  at: MarketLocation;
}

function MarketHeader({ texts, at }: ViewProps) {
  return (
    <header class="svc-header">
      <div class="svc-header-row">
        <BrandLink />
        <span class="svc-header-title">{texts.marketplace}</span>
        <nav class="svc-nav" aria-label={texts.marketplace}>
          <a href={texts.community_path}>{texts.community}</a>
          {signed_in() && (
            <PageLink href={at.href({ ...browsing(at.state), view: 'purchases' })} onNavigate={() => at.go({ ...browsing(at.state), view: 'purchases' })}>
              <ShoppingBag size={15} aria-hidden="true" />
              {texts.my_purchases}
            </PageLink>
          )}
          <a class="svc-nav-cta" href={texts.seller_path}>
            {texts.sell}
          </a>
        </nav>
      </div>
    </header>
  );
}

function breadcrumb_data(texts: MarketTexts) {
  return {
    '@context': 'https://schema.org',
    '@type': 'BreadcrumbList',
    itemListElement: [
      { '@type': 'ListItem', position: 1, name: texts.home, item: `${SITE_URL}/` },
      { '@type': 'ListItem', position: 2, name: texts.marketplace, item: SITE_URL + texts.path },
    ],
  };
}

export function product_data(listing: Listing) {
  const data: Record<string, unknown> = {
    '@context': 'https://schema.org',
    '@type': 'Product',
    name: listing.title,
    description: listing.description,
    category: listing.category,
    brand: { '@type': 'Brand', name: 'Kivo' },
    offers: {
      '@type': 'Offer',
      price: (listing.priceCents / 100).toFixed(2),
      priceCurrency: listing.currency || 'USD',
      availability: 'https://schema.org/InStock',
      seller: { '@type': 'Person', name: listing.sellerName },
    },
  };
  if (listing.ratingCount > 0) {
    data.aggregateRating = { '@type': 'AggregateRating', ratingValue: listing.ratingAvg, ratingCount: listing.ratingCount, bestRating: '5' };
  }
  return data;
}

function ListingCard({ listing, texts, at }: ViewProps & { listing: Listing }) {
  const open = { ...browsing(at.state), listing: listing.id };
  return (
    <PageLink class="market-card" href={at.href(open)} onNavigate={() => at.go(open)}>
      <div class="market-card-top">
        <span class="market-type-icon">
          <TypeIcon type={listing.type} />
        </span>
        <span class="market-price">{price_text(listing.priceCents, listing.priceType, texts.free)}</span>
      </div>
      <h3 class="market-card-title">{listing.title}</h3>
      <p class="market-card-text">{listing.description}</p>
      <div class="market-card-meta">
        <span>
          <Star size={13} aria-hidden="true" /> {listing.ratingAvg.toFixed(1)}
        </span>
        <span>
          <Download size={13} aria-hidden="true" /> {listing.downloads}
        </span>
        <span class="market-seller">{listing.sellerName}</span>
      </div>
    </PageLink>
  );
}

function BrowseView({ texts, at, listings, total }: ViewProps & { listings: Listing[] | null; total: number }) {
  const { state } = at;
  return (
    <>
      <nav class="svc-breadcrumb" aria-label="Breadcrumb">
        <a href="/">{texts.home}</a>
        <span aria-hidden="true"> › </span>
        <span aria-current="page">{texts.marketplace}</span>
      </nav>
      <StructuredData data={breadcrumb_data(texts)} />
      <div class="svc-hero">
        <h1>{texts.title}</h1>
        <p>{texts.subtitle}</p>
      </div>
      <div class="market-filters">
        <label class="svc-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            aria-label={texts.search_label}
            placeholder={texts.search}
            value={state.search}
            onInput={(e) => at.change_filters({ search: e.currentTarget.value })}
          />
        </label>
        <div class="svc-segmented" role="group" aria-label={texts.type_label}>
          {['all', ...LISTING_TYPES].map((type) => (
            <button
              type="button"
              key={type}
              class={`svc-seg${state.type === type ? ' svc-seg-active' : ''}`}
              aria-pressed={state.type === type}
              onClick={() => at.change_filters({ type })}
            >
              {type === 'all' ? texts.all : texts.types[type]}
            </button>
          ))}
        </div>
        <select class="svc-select" aria-label={texts.sort_label} value={state.sort} onChange={(e) => at.change_filters({ sort: e.currentTarget.value })}>
          {MARKET_SORTS.map((sort) => (
            <option key={sort} value={sort}>
              {texts.sorts[sort]}
            </option>
          ))}
        </select>
      </div>
      {listings === null ? (
        <Spinner />
      ) : listings.length === 0 ? (
        <div class="svc-empty">
          <Package size={36} aria-hidden="true" />
          <h2>{texts.empty_title}</h2>
          <p>{texts.empty_text}</p>
          <a class="btn btn-primary" href={texts.seller_path}>
            {texts.start_selling}
          </a>
        </div>
      ) : (
        <>
          <p class="svc-count">{texts.automations(total)}</p>
          <div class="market-grid">
            {listings.map((listing, index) => (
              <ListingCard key={`${index}-${listing.id}`} listing={listing} texts={texts} at={at} />
            ))}
          </div>
        </>
      )}
    </>
  );
}

function ListingView({ texts, at, listing }: ViewProps & { listing: Listing }) {
  const [busy, set_busy] = useState(false);
  const back = browsing(at.state);

  async function buy() {
    if (busy) return;
    set_busy(true);
    const outcome = await purchase_listing(listing.id);
    set_busy(false);
    if (outcome.kind === 'owned') at.go({ ...browsing(at.state), purchased: listing.id });
    else if (outcome.kind === 'checkout') window.location.assign(outcome.url);
    else if (outcome.kind === 'failed') window.alert(outcome.error ?? texts.purchase_failed);
    else if (outcome.kind === 'unreachable') window.alert(texts.sign_in_first);
  }

  return (
    <article class="market-listing">
      <PageLink class="svc-back" href={at.href(back)} onNavigate={() => at.go(back)}>
        <ArrowLeft size={16} aria-hidden="true" />
        {texts.back}
      </PageLink>
      <StructuredData data={product_data(listing)} />
      <div class="market-listing-head">
        <span class="market-type-icon market-type-icon-lg">
          <TypeIcon type={listing.type} size={28} />
        </span>
        <div class="market-listing-title">
          <h1>{listing.title}</h1>
          <p class="market-listing-meta">
            <span>
              {texts.by}
              {listing.sellerName}
            </span>
            <span>
              <Star size={13} aria-hidden="true" /> {listing.ratingAvg.toFixed(1)} ({listing.ratingCount})
            </span>
            <span>
              <Download size={13} aria-hidden="true" /> {listing.downloads} {texts.downloads}
            </span>
            <span>{texts.types[listing.type] ?? listing.type}</span>
          </p>
        </div>
        <span class="market-price market-price-lg">{price_text(listing.priceCents, listing.priceType, texts.free)}</span>
      </div>
      <button type="button" class="btn btn-primary market-buy" disabled={busy} onClick={() => void buy()}>
        {busy && <InlineSpinner />}
        {busy ? texts.processing : listing.priceCents === 0 ? texts.install_free : texts.purchase}
      </button>
      <p class="market-description">{listing.description}</p>
      {listing.tags.length > 0 && (
        <ul class="market-tags">
          {listing.tags.map((tag, index) => (
            <li key={`${index}-${tag}`} class="tag">
              {tag}
            </li>
          ))}
        </ul>
      )}
    </article>
  );
}

function SuccessView({ texts, at }: ViewProps) {
  const [title, set_title] = useState<string | null>(null);
  const purchased = at.state.purchased;
  useEffect(() => {
    let live = true;
    set_title(null);
    void fetch_content_title(purchased).then((t) => live && set_title(t || null));
    return () => {
      live = false;
    };
  }, [purchased]);
  const purchases = { ...browsing(at.state), view: 'purchases' as const };
  const back = browsing(at.state);
  return (
    <div class="svc-card market-success">
      <CircleCheck size={44} class="market-success-icon" aria-hidden="true" />
      <h1>{texts.installed}</h1>
      <p>{title ? texts.now_available(title) : texts.ready}</p>
      <p class="dim">{texts.open_kivo}</p>
      <div class="svc-actions">
        <PageLink class="btn" href={at.href(purchases)} onNavigate={() => at.go(purchases)}>
          {texts.my_purchases.trim()}
        </PageLink>
        <PageLink class="btn btn-primary" href={at.href(back)} onNavigate={() => at.go(back)}>
          {texts.continue_browsing}
        </PageLink>
      </div>
    </div>
  );
}

function PurchaseRow({ purchase, texts }: { purchase: Purchase; texts: MarketTexts }) {
  async function view() {
    const title = await fetch_content_title(purchase.listingId);
    if (title !== null) window.alert(texts.content_loaded(title));
  }
  return (
    <li class="market-purchase">
      <span class="market-type-icon">
        <TypeIcon type={purchase.type} />
      </span>
      <div class="market-purchase-text">
        <span class="market-purchase-title">{purchase.title}</span>
        <span class="dim">
          {purchase.status === 'completed' ? texts.status_installed : purchase.status} · {local_date(purchase.purchasedAt)} ·{' '}
          {dollars(purchase.pricePaidCents)}
        </span>
      </div>
      <button type="button" class="btn btn-small" onClick={() => void view()}>
        {texts.view}
      </button>
    </li>
  );
}

function PurchasesView({ texts, at }: ViewProps) {
  const [purchases, set_purchases] = useState<Purchase[] | null>(null);
  useEffect(() => {
    let live = true;
    void fetch_purchases().then((list) => live && list && set_purchases(list));
    return () => {
      live = false;
    };
  }, []);
  const back = browsing(at.state);
  return (
    <div class="market-purchases">
      <PageLink class="svc-back" href={at.href(back)} onNavigate={() => at.go(back)}>
        <ArrowLeft size={16} aria-hidden="true" />
        {texts.back_to_marketplace}
      </PageLink>
      <h1 class="svc-title">
        <ShoppingBag size={22} aria-hidden="true" />
        {texts.my_purchases}
      </h1>
      {purchases === null ? (
        <Spinner />
      ) : purchases.length === 0 ? (
        <div class="svc-empty">
          <ShoppingBag size={36} aria-hidden="true" />
          <h2>{texts.no_purchases}</h2>
          <p>{texts.browse_hint}</p>
          <PageLink class="btn btn-primary" href={at.href(back)} onNavigate={() => at.go(back)}>
            {texts.browse}
          </PageLink>
        </div>
      ) : (
        <ul class="market-purchase-list">
          {purchases.map((purchase, index) => (
            <PurchaseRow key={`${index}-${purchase.id}`} purchase={purchase} texts={texts} />
          ))}
        </ul>
      )}
    </div>
  );
}

// The listings for the current filters; answers that arrive after a newer request are dropped.
// `settled` turns true once a request has ended, whatever its outcome.
function use_listings(state: MarketState) {
  const [found, set_found] = useState<{ listings: Listing[]; total: number } | null>(null);
  const [settled, set_settled] = useState(false);
  useEffect(() => {
    const abort = new AbortController();
    void fetch_listings(state, abort.signal).then((answer) => {
      if (abort.signal.aborted) return;
      if (answer) set_found(answer);
      set_settled(true);
    });
    return () => abort.abort();
  }, [state.search, state.type, state.category, state.sort]);
  return { found, settled };
}

// The open listing: from the loaded ones, else asked for by itself. "missing" when it cannot
// be had (also for an id that is not a plain service id).
function use_open_listing(listing_id: string, loaded: Listing[] | null, settled: boolean): Listing | 'loading' | 'missing' | null {
  const [fetched, set_fetched] = useState<{ id: string; listing: Listing | null } | null>(null);
  const from_list = listing_id ? (loaded?.find((l) => l.id === listing_id) ?? null) : null;
  const need_fetch = !!listing_id && !from_list && settled;
  useEffect(() => {
    if (!need_fetch) return;
    let live = true;
    void fetch_listing(listing_id).then((listing) => live && set_fetched({ id: listing_id, listing }));
    return () => {
      live = false;
    };
  }, [listing_id, need_fetch]);
  if (!listing_id) return null;
  if (from_list) return from_list;
  if (fetched?.id === listing_id) return fetched.listing ?? 'missing';
  return 'loading';
}

export function MarketplacePage({ texts, address }: { texts: MarketTexts; address: boolean }) {
  const at = use_market_state(texts.path, address);
  const { found, settled } = use_listings(at.state);
  const open = use_open_listing(at.state.listing, found?.listings ?? null, settled);

  let body;
  if (at.state.purchased) body = <SuccessView texts={texts} at={at} />;
  else if (at.state.view === 'purchases') body = <PurchasesView texts={texts} at={at} />;
  else if (open === 'loading') body = <Spinner />;
  else if (open && open !== 'missing') body = <ListingView key={open.id} texts={texts} at={at} listing={open} />;
  else body = <BrowseView texts={texts} at={at} listings={found?.listings ?? null} total={found?.total ?? 0} />;

  return (
    <div class="svc-page">
      <MarketHeader texts={texts} at={at} />
      <main class="svc-main">{body}</main>
    </div>
  );
}

export const MarketplaceEnglish = () => <MarketplacePage texts={MARKET_EN} address />;
// The Swedish copy keeps its state in the page only.
export const MarketplaceSwedish = () => <MarketplacePage texts={MARKET_SV} address={false} />;
