// The seller dashboard: sign-in hint, registration as a seller, the seller's figures and
// listings, and the dialog that publishes a new listing.
import { useEffect, useRef, useState } from 'preact/hooks';
import { DollarSign, Package, Plus, ShoppingCart, Store } from 'lucide-preact';
import { use_dialog } from '../../platform/dialog';
import { dollars, price_text } from '../format';
import { ONBOARDING_HOSTS, is_payment_address } from '../payment_hosts';
import { signed_in } from '../service_request';
import { BrandLink, Spinner } from '../service_ui';
import { create_listing, fetch_own_listings, fetch_stats, fetch_user_name, register_seller, type SellerListing, type SellerStats } from './seller_client';
import { listing_body, SELLER_CATEGORIES, type ListingForm } from './seller_logic';
import { SELLER_EN, SELLER_SV, type SellerTexts } from './seller_texts';

const LISTING_TYPES = ['preset', 'workflow', 'agent'] as const;

function SignInHint({ texts }: { texts: SellerTexts }) {
  return (
    <div class="svc-card svc-center-card">
      <Store size={40} aria-hidden="true" class="svc-accent" />
      <h1>{texts.sell_title}</h1>
      <p class="dim">{texts.sign_in_text}</p>
      <a class="btn btn-primary" href="/chat">
        {texts.sign_in}
      </a>
    </div>
  );
}

function RegisterForm(props: { texts: SellerTexts; defaultName: string; onRegistered: () => void }) {
  const { texts } = props;
  const [name, set_name] = useState(props.defaultName);
  const [bio, set_bio] = useState('');
  const [website, set_website] = useState('');
  const [busy, set_busy] = useState(false);

  useEffect(() => set_name((current) => current || props.defaultName), [props.defaultName]);

  async function submit(event: Event) {
    event.preventDefault();
    if (!name.trim() || busy) return;
    set_busy(true);
    const answer = await register_seller(name, bio, website);
    set_busy(false);
    if (!answer?.sellerId) return;
    if (is_payment_address(answer.stripeOnboardingUrl, ONBOARDING_HOSTS)) {
      window.open(answer.stripeOnboardingUrl, '_blank', 'noopener,noreferrer');
    }
    props.onRegistered();
  }

  return (
    <form class="svc-card seller-register" onSubmit={(e) => void submit(e)}>
      <Store size={36} aria-hidden="true" class="svc-accent" />
      <h1>{texts.become}</h1>
      <p class="dim">{texts.become_text}</p>
      <label class="svc-field">
        <span>{texts.display_name}</span>
        <input value={name} onInput={(e) => set_name(e.currentTarget.value)} autoComplete="nickname" />
      </label>
      <label class="svc-field">
        <span>{texts.bio}</span>
        <textarea rows={3} value={bio} onInput={(e) => set_bio(e.currentTarget.value)} />
      </label>
      <label class="svc-field">
        <span>{texts.website}</span>
        {/* A plain field: a bare host such as example.se is a fine answer, which a url field refuses. */}
        <input type="text" inputMode="url" autoComplete="url" value={website} onInput={(e) => set_website(e.currentTarget.value)} />
      </label>
      <button type="submit" class="btn btn-primary svc-wide" disabled={!name.trim() || busy}>
        {texts.register}
      </button>
      <p class="svc-note">{texts.stripe_note}</p>
    </form>
  );
}

const EMPTY_FORM: ListingForm = { title: '', description: '', type: 'preset', price: '0', category: '', content: '' };

function NewListingDialog(props: { texts: SellerTexts; onClose: () => void; onPublished: () => void }) {
  const { texts } = props;
  const box = useRef<HTMLDivElement>(null);
  const [form, set_form] = useState<ListingForm>(EMPTY_FORM);
  const [busy, set_busy] = useState(false);
  use_dialog(box, props.onClose);
  const change = (field: keyof ListingForm) => (event: Event) =>
    set_form((current) => ({ ...current, [field]: (event.currentTarget as HTMLInputElement).value }));

  async function publish(event: Event) {
    event.preventDefault();
    if (!form.title || !form.description || busy) return;
    set_busy(true);
    await create_listing(listing_body(form));
    set_busy(false);
    set_form((current) => ({ ...current, title: '', description: '', content: '' }));
    props.onPublished();
  }

  return (
    <div class="overlay overlay-dim" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <div ref={box} class="svc-dialog" role="dialog" aria-modal="true" aria-labelledby="new-listing-title" tabIndex={-1}>
        <form onSubmit={(e) => void publish(e)}>
          <h2 id="new-listing-title" class="svc-dialog-title">
            {texts.create_listing}
          </h2>
          <label class="svc-field">
            <span>{texts.title}</span>
            <input value={form.title} onInput={change('title')} />
          </label>
          <label class="svc-field">
            <span>{texts.description}</span>
            <textarea rows={3} value={form.description} onInput={change('description')} />
          </label>
          <div class="svc-field">
            <span id="listing-type-label">{texts.type_label}</span>
            <div class="svc-segmented" role="group" aria-labelledby="listing-type-label">
              {LISTING_TYPES.map((type) => (
                <button
                  type="button"
                  key={type}
                  class={`svc-seg${form.type === type ? ' svc-seg-active' : ''}`}
                  aria-pressed={form.type === type}
                  onClick={() => set_form((current) => ({ ...current, type }))}
                >
                  {texts.types[type]}
                </button>
              ))}
            </div>
          </div>
          <div class="svc-field-row">
            <label class="svc-field">
              <span>{texts.price}</span>
              <input type="number" step="0.01" min="0" value={form.price} onInput={change('price')} />
            </label>
            <label class="svc-field">
              <span>{texts.category}</span>
              <select class="svc-select" value={form.category} onChange={change('category')}>
                <option value="" disabled>
                  {texts.choose_category}
                </option>
                {SELLER_CATEGORIES.map((category) => (
                  <option key={category} value={category}>
                    {texts.categories[category]}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <label class="svc-field">
            <span>{texts.content}</span>
            <textarea
              rows={4}
              class="svc-mono"
              placeholder={'{"prompt": "...", "settings": {...}}'}
              value={form.content}
              onInput={change('content')}
            />
          </label>
          <div class="svc-actions svc-actions-end">
            <button type="button" class="btn" onClick={props.onClose}>
              {texts.cancel}
            </button>
            <button type="submit" class="btn btn-primary" disabled={!form.title || !form.description || busy}>
              {texts.publish}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}

function Figure({ icon, label, value }: { icon: preact.ComponentChild; label: string; value: string }) {
  return (
    <div class="svc-figure">
      <span class="svc-figure-label">
        {icon}
        {label}
      </span>
      <span class="svc-figure-value">{value}</span>
    </div>
  );
}

function Dashboard(props: { texts: SellerTexts; stats: SellerStats | null; listings: SellerListing[]; onNew: () => void }) {
  const { texts, stats } = props;
  return (
    <div class="seller-dashboard">
      <div class="seller-dashboard-head">
        <h1 class="svc-title">{texts.dashboard}</h1>
        <div class="svc-actions">
          <a class="btn" href={texts.marketplace_path}>
            {texts.marketplace}
          </a>
          <button type="button" class="btn btn-primary" onClick={props.onNew}>
            <Plus size={16} aria-hidden="true" />
            {texts.new_listing}
          </button>
        </div>
      </div>
      <div class="svc-figures">
        <Figure icon={<Package size={16} aria-hidden="true" />} label={texts.listings} value={String(stats?.totalListings ?? 0)} />
        <Figure icon={<ShoppingCart size={16} aria-hidden="true" />} label={texts.sales} value={String(stats?.totalSales ?? 0)} />
        <Figure icon={<DollarSign size={16} aria-hidden="true" />} label={texts.earnings} value={dollars(stats?.totalEarningsCents ?? 0)} />
      </div>
      <h2 class="svc-subtitle">{texts.my_listings}</h2>
      {props.listings.length === 0 ? (
        <p class="dim">{texts.no_listings}</p>
      ) : (
        <ul class="seller-listings">
          {props.listings.map((listing, index) => (
            <li key={index} class="seller-listing">
              <span class="seller-listing-title">{listing.title}</span>
              <span class="tag">{texts.types[listing.type] ?? listing.type}</span>
              <span>{price_text(listing.priceCents, undefined, texts.free)}</span>
              <span class="dim">
                {listing.downloads}
                {texts.downloads}
              </span>
              <span class="seller-status">{listing.status}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

type SellerView = 'loading' | 'signed-out' | 'register' | 'dashboard';

export function SellerPage({ texts }: { texts: SellerTexts }) {
  const [view, set_view] = useState<SellerView>('loading');
  const [name, set_name] = useState('');
  const [stats, set_stats] = useState<SellerStats | null>(null);
  const [listings, set_listings] = useState<SellerListing[]>([]);
  const [dialog, set_dialog] = useState(false);

  async function load_stats(): Promise<SellerStats | null> {
    const answer = await fetch_stats();
    if (answer) set_stats(answer);
    return answer;
  }
  async function load_listings() {
    const answer = await fetch_own_listings();
    if (answer) set_listings(answer);
  }

  useEffect(() => {
    if (!signed_in()) {
      set_view('signed-out');
      return;
    }
    void (async () => {
      const user = await fetch_user_name();
      if (!user) {
        set_view('register');
        return;
      }
      set_name(user.displayName);
      const [answer] = await Promise.all([load_stats(), load_listings()]);
      set_view(answer?.seller ? 'dashboard' : 'register');
    })();
  }, []);

  let body;
  if (view === 'loading') body = <Spinner />;
  else if (view === 'signed-out') body = <SignInHint texts={texts} />;
  else if (view === 'register')
    body = (
      <RegisterForm
        texts={texts}
        defaultName={name}
        onRegistered={() => {
          set_view('dashboard');
          void load_stats();
        }}
      />
    );
  else body = <Dashboard texts={texts} stats={stats} listings={listings} onNew={() => set_dialog(true)} />;

  return (
    <div class="svc-page">
      <header class="svc-header">
        <div class="svc-header-row">
          <BrandLink />
          <span class="svc-header-title">{texts.sell_title}</span>
        </div>
      </header>
      <main class="svc-main svc-main-narrow">{body}</main>
      {dialog && (
        <NewListingDialog
          texts={texts}
          onClose={() => set_dialog(false)}
          onPublished={() => {
            set_dialog(false);
            void load_listings();
          }}
        />
      )}
    </div>
  );
}

export const SellerEnglish = () => <SellerPage texts={SELLER_EN} />;
export const SellerSwedish = () => <SellerPage texts={SELLER_SV} />;
