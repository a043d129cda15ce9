// The marketplace and the seller dashboard against the API stand-in.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { HOSTILE_TEXTS } from './standin';
import { STANDIN_CHECKOUT_URL } from './standin/marketplace_community';
import { expect_inert, requested, service_suite, shoot_both } from './harness';

const suite = service_suite();
const address = (page: Page) => {
  const url = new URL(page.url());
  return url.pathname + url.search;
};

describe('marketplace', () => {
  it('lists the listings with prices, and keeps filters in the address without adding history', async () => {
    const page = await suite.open('/marketplace');
    await page.getByText('3 automations').waitFor();
    expect(await page.locator('.market-price').allTextContents()).toEqual(['Free', '$4.99', '$2.99/mo']);
    expect(requested(suite.api, 'GET').filter((p) => p.startsWith('/api/marketplace/listings'))).toEqual(['/api/marketplace/listings?sort=popular']);
    await expect_inert(page, ['markup', 'script_end', 'link']);
    await shoot_both(page, 'marketplace-browse');

    const length = await page.evaluate(() => history.length);
    await page.getByRole('button', { name: 'Agent Script' }).click();
    await page.getByText('1 automations').waitFor();
    await page.getByRole('combobox', { name: 'Sort' }).selectOption('newest');
    await page.getByRole('searchbox', { name: 'Search automations' }).fill('inbox');
    await expect.poll(() => address(page)).toBe('/marketplace?search=inbox&type=agent&sort=newest');
    expect(await page.evaluate(() => history.length)).toBe(length);
    await expect.poll(() => requested(suite.api, 'GET').at(-1)).toBe('/api/marketplace/listings?sort=newest&type=agent&search=inbox');

    // Back to the defaults: plain /marketplace.
    await page.getByRole('searchbox', { name: 'Search automations' }).fill('');
    await page.getByRole('combobox', { name: 'Sort' }).selectOption('popular');
    await page.getByRole('button', { name: 'All', exact: true }).click();
    await expect.poll(() => address(page)).toBe('/marketplace');
  });

  it('opens a listing in place, restores every value with back and forward, and follows other clicks as links', async () => {
    const page = await suite.open('/marketplace?category=morning');
    await page.getByText('1 automations').waitFor();
    expect(requested(suite.api, 'GET')).toContain('/api/marketplace/listings?sort=popular&category=morning');
    await page.getByRole('link', { name: /Morning briefing routine/ }).click();
    await page.getByRole('heading', { name: 'Morning briefing routine' }).waitFor();
    expect(address(page)).toBe('/marketplace?category=morning&listing=l-free');
    // Taken from the loaded listings: no request of its own.
    expect(requested(suite.api).filter((p) => p.startsWith('/api/marketplace/listings/'))).toEqual([]);
    expect(await page.locator('.market-listing-meta').textContent()).toContain('4.8 (12)');
    const product = await page.evaluate(() => JSON.parse(document.querySelector('.market-listing script[type="application/ld+json"]')!.textContent!));
    expect(product.offers).toMatchObject({ price: '0.00', priceCurrency: 'USD' });
    expect(product.aggregateRating).toMatchObject({ ratingValue: 4.75, bestRating: '5' });
    await expect_inert(page, ['markup']);
    await shoot_both(page, 'marketplace-listing');

    await page.goBack();
    await page.getByText('1 automations').waitFor();
    expect(address(page)).toBe('/marketplace?category=morning');
    await page.goForward();
    await page.getByRole('heading', { name: 'Morning briefing routine' }).waitFor();

    // A modified click is the browser's: the listing opens in a new tab with the full address.
    await page.getByRole('link', { name: /Back to marketplace/ }).click();
    await page.getByText('1 automations').waitFor();
    const [popup] = await Promise.all([
      suite.context().waitForEvent('page'),
      page.getByRole('link', { name: /Morning briefing routine/ }).click({ modifiers: ['Control'] }),
    ]);
    await popup.waitForURL(/listing=l-free/);
    expect(address(page)).toBe('/marketplace?category=morning');
  });

  it('asks for a listing by itself when the list lacks it', async () => {
    const page = await suite.open('/marketplace?type=preset&listing=l-sub');
    await page.getByRole('heading', { name: 'Inbox triage agent' }).waitFor();
    expect(requested(suite.api)).toContain('/api/marketplace/listings/l-sub');
    expect(await page.getByRole('button', { name: 'Purchase' }).count()).toBe(1);
    await expect_inert(page, ['link']);
  });

  it.each(['?listing=..%2F..%2Fadmin%2Fusers', '?listing=..', '?purchased=..%2F..%2Fadmin%2Fusers', '?listing=l-free%2F..%2F..%2Fauth%2Fme'])(
    'never lets the crafted id of %s reach another endpoint',
    async (query) => {
      const page = await suite.open(`/marketplace${query}`);
      await page.locator('.svc-main').getByText(/automations|Your purchase is ready in Kivo/).first().waitFor();
      await page.waitForLoadState('networkidle');
      const paths = requested(suite.api);
      expect(paths.filter((p) => !p.startsWith('/api/marketplace/listings?'))).toEqual([]);
    },
  );

  it('installs a free listing and shows the success view with the content title', async () => {
    const page = await suite.open('/marketplace?listing=l-free');
    await page.getByRole('button', { name: 'Install Free' }).click();
    await page.getByRole('heading', { name: 'Installed!' }).waitFor();
    await page.getByText('Morning briefing routine is now available in your Kivo app.').waitFor();
    expect(address(page)).toBe('/marketplace?purchased=l-free');
    const purchase = suite.api.log.find((r) => r.method === 'POST');
    expect(purchase?.path).toBe('/api/marketplace/listings/l-free/purchase');
    expect(purchase?.headers.authorization).toMatch(/^Bearer /);
    await shoot_both(page, 'marketplace-success');

    await page.locator('.market-success').getByRole('link', { name: 'My Purchases' }).click();
    await page.locator('.market-purchase').waitFor();
    expect(address(page)).toBe('/marketplace?view=purchases');
    expect(await page.locator('.market-purchase').textContent()).toContain('Installed');
    await page.getByRole('button', { name: 'View' }).click();
    await expect.poll(() => page.alerts).toEqual(['Content loaded: Morning briefing routine\n\nThis content is available in your Kivo app.']);
    await shoot_both(page, 'marketplace-purchases');
  });

  it('shows purchase titles from the service as text', async () => {
    suite.api.market.purchases.push({
      id: 'pu-1', userId: 'u-1', listingId: 'l-paid', title: HOSTILE_TEXTS.script_end, type: 'workflow',
      status: 'pending', purchasedAt: '2026-11-30T10:00:00Z', pricePaidCents: 499,
    });
    const page = await suite.open('/marketplace?view=purchases');
    await page.locator('.market-purchase').waitFor();
    expect(await page.locator('.market-purchase .dim').textContent()).toMatch(/^pending · .+ · \$4\.99$/);
    await expect_inert(page, ['script_end']);
    await page.goto(`${suite.site.url}/marketplace?purchased=l-paid`);
    await page.getByText(`${HOSTILE_TEXTS.script_end} is now available in your Kivo app.`).waitFor();
    await expect_inert(page, ['script_end']);
  });

  it('shows the empty purchases view and a browse link', async () => {
    const page = await suite.open('/marketplace?view=purchases');
    await page.getByText('No purchases yet').waitFor();
    await page.getByRole('link', { name: 'Browse Marketplace' }).click();
    await page.getByText('3 automations').waitFor();
    expect(address(page)).toBe('/marketplace');
  });

  it.each([
    { url: STANDIN_CHECKOUT_URL, followed: true },
    { url: 'https://pay.checkout.stripe.com/session/1', followed: true },
    { url: 'http://checkout.stripe.com/c/pay/1', followed: false },
    { url: 'https://evilcheckout.stripe.com/c/pay/1', followed: false },
    { url: 'https://checkout.stripe.com.evil.test/c/pay/1', followed: false },
    { url: 'javascript:window.__kivo_pwned=1', followed: false },
  ])('follows the checkout address $url: $followed', async ({ url, followed }) => {
    suite.api.market.checkout_url = url;
    const page = await suite.open('/marketplace?listing=l-paid');
    // The payment provider is outside this machine: a followed address lands on a fixed page.
    await suite.context().route(/stripe\.com|evil\.test/, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<h1>checkout</h1>' }));
    await page.getByRole('button', { name: 'Purchase' }).click();
    if (followed) {
      await page.waitForURL(url);
    } else {
      await expect.poll(() => suite.api.log.some((r) => r.path.endsWith('/purchase'))).toBe(true);
      await page.getByRole('button', { name: 'Purchase' }).waitFor();
      expect(address(page)).toBe('/marketplace?listing=l-paid');
      expect(page.alerts).toEqual([]);
      await expect_inert(page, ['script_end']);
    }
  });

  it.each([
    { fault: { status: 402, body: { error: 'Card declined' } }, alert: 'Card declined' },
    { fault: { status: 500, body: {} }, alert: 'Purchase failed' },
    { fault: { status: 502, body: 'Bad gateway' }, alert: 'Purchase failed. Please sign in first.' },
    { fault: null, alert: 'Purchase failed. Please sign in first.' },
  ])('reports a failed purchase as $alert', async ({ fault, alert }) => {
    if (fault) suite.api.fault('POST /api/marketplace/listings/:id/purchase', fault);
    const page = await suite.open('/marketplace?listing=l-paid');
    // No fault: the request gets no answer at all.
    if (!fault) await suite.context().route('**/purchase', (route) => route.abort('connectionreset'));
    await page.getByRole('button', { name: 'Purchase' }).click();
    await expect.poll(() => page.alerts).toEqual([alert]);
    await page.getByRole('button', { name: 'Purchase' }).waitFor();
  });

  it('hides My Purchases from visitors who are not signed in', async () => {
    const page = await suite.open('/marketplace', { signed_in: false });
    await page.getByText('3 automations').waitFor();
    expect(await page.getByRole('link', { name: 'My Purchases' }).count()).toBe(0);
    expect(await page.getByRole('link', { name: 'Sell on Kivo' }).getAttribute('href')).toBe('/seller');
  });

  it('shows the empty marketplace', async () => {
    suite.api.market.listings = [];
    const page = await suite.open('/marketplace');
    await page.getByText('No listings yet').waitFor();
    expect(await page.getByRole('link', { name: 'Start selling' }).getAttribute('href')).toBe('/seller');
  });

  it('has a Swedish copy that keeps its state in the page and reads only the purchase', async () => {
    const page = await suite.open('/sv/marketplace?type=agent&listing=l-sub');
    await page.getByText('3 automationer').waitFor();
    expect(requested(suite.api)).toEqual(['/api/marketplace/listings?sort=popular']);
    await page.getByRole('button', { name: 'Arbetsflöde' }).click();
    await page.getByText('1 automationer').waitFor();
    expect(address(page)).toBe('/sv/marketplace?type=agent&listing=l-sub');
    await page.locator('.market-card').first().click();
    await page.getByRole('button', { name: 'Köp' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/sv/marketplace');
    expect(await page.getByRole('link', { name: 'Community' }).getAttribute('href')).toBe('/sv/community');
    await expect_inert(page, ['script_end']);
    await shoot_both(page, 'sv-marketplace-listing');
  });
});

describe('marketplace styles', () => {
  it('draws the listing view with the service styles only: upright, its buy button and price badge its own size', async () => {
    const page = await suite.open('/marketplace?listing=l-free');
    await page.getByRole('heading', { name: 'Morning briefing routine' }).waitFor();
    // No rule of the marketing pages' family (all scoped under .mk or named mk-) is loaded here.
    const selectors = await page.evaluate(() =>
      [...document.styleSheets].flatMap((sheet) => {
        try {
          return [...sheet.cssRules].map((rule) => (rule as CSSStyleRule).selectorText ?? '');
        } catch {
          return []; // a sheet of another origin, which the page may not read
        }
      }),
    );
    expect(selectors.filter((selector) => /(^|[\s,>+~])\.mk([-\s.:,]|$)/.test(selector))).toEqual([]);
    const drawn = await page.evaluate(() => {
      const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
      return {
        transform: style('.market-listing').transform,
        buy_width: document.querySelector('.market-buy')!.getBoundingClientRect().width,
        page_width: document.querySelector('.market-listing')!.getBoundingClientRect().width,
        price_size: style('.market-listing .market-price').fontSize,
      };
    });
    expect(drawn.transform).toBe('none');
    expect(drawn.buy_width).toBeLessThan(drawn.page_width / 2);
    expect(drawn.price_size).toBe('15px');
  });
});

describe('seller dashboard', () => {
  const seller = () => ({ sellerId: 's-ada', userId: 'u-1', displayName: 'Ada', bio: '', website: '' });
  // The payment provider is outside this machine: its onboarding page is a fixed one.
  const route_provider = () =>
    suite.context().route(/stripe\.com|evil\.test/, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<h1>onboarding</h1>' }));

  it('asks visitors who are not signed in to sign in', async () => {
    const page = await suite.open('/seller', { signed_in: false });
    await page.getByText('Sign in to create and sell automations').waitFor();
    expect(await page.getByRole('link', { name: 'Sign in' }).getAttribute('href')).toBe('/chat');
    expect(suite.api.log).toEqual([]);
    await shoot_both(page, 'seller-signed-out');
  });

  it('registers a seller, opens the onboarding in a new window and shows the dashboard', async () => {
    const page = await suite.open('/seller');
    const name = page.getByRole('textbox', { name: 'Display Name' });
    await expect.poll(() => name.inputValue()).toBe('Ada Lovelace');
    await shoot_both(page, 'seller-register');
    await name.fill('');
    expect(await page.getByRole('button', { name: 'Register as Seller' }).isDisabled()).toBe(true);
    await name.fill('Ada Labs');
    await page.getByRole('textbox', { name: 'Bio (optional)' }).fill('Automations for calm mornings.');
    await route_provider();
    const [popup] = await Promise.all([suite.context().waitForEvent('page'), page.getByRole('button', { name: 'Register as Seller' }).click()]);
    await popup.waitForURL('https://connect.stripe.com/setup/e/acct_standin');
    await page.getByRole('heading', { name: 'Seller Dashboard' }).waitFor();
    const register = suite.api.log.find((r) => r.path === '/api/marketplace/sellers/register');
    expect(JSON.parse(register!.body)).toEqual({ displayName: 'Ada Labs', bio: 'Automations for calm mornings.', website: '' });
    // The figures are asked for again after the registration.
    await expect.poll(() => suite.api.log.filter((r) => r.path === '/api/marketplace/sellers/stats').length).toBe(2);
    await page.getByText('No listings yet. Create your first one!').waitFor();
  });

  it('registers with a website given as a bare host name', async () => {
    const page = await suite.open('/seller');
    await page.getByRole('textbox', { name: 'Website (optional)' }).fill('example.se');
    await route_provider();
    await page.getByRole('button', { name: 'Register as Seller' }).click();
    await page.getByRole('heading', { name: 'Seller Dashboard' }).waitFor();
    const register = suite.api.log.find((r) => r.path === '/api/marketplace/sellers/register');
    expect(JSON.parse(register!.body)).toMatchObject({ website: 'example.se' });
  });

  it.each(['http://connect.stripe.com/setup/1', 'https://connect.stripe.com.evil.test/setup', 'javascript:window.__kivo_pwned=1'])(
    'opens no window for the onboarding address %s',
    async (url) => {
      suite.api.market.onboarding_url = url;
      const page = await suite.open('/seller');
      await route_provider();
      let opened = 0;
      suite.context().on('page', () => (opened += 1));
      await page.getByRole('button', { name: 'Register as Seller' }).click();
      await page.getByRole('heading', { name: 'Seller Dashboard' }).waitFor();
      await page.waitForLoadState('networkidle');
      expect(opened).toBe(0);
      await expect_inert(page, []);
    },
  );

  it('publishes a new listing with the price in cents and unparsable content as raw text', async () => {
    suite.api.market.sellers.push(seller());
    suite.api.market.seller_listings.push({ sellerId: 's-ada', title: HOSTILE_TEXTS.markup, type: 'workflow', priceCents: 499, downloads: 12, status: 'active' });
    const page = await suite.open('/seller');
    await page.getByRole('heading', { name: 'Seller Dashboard' }).waitFor();
    expect(await page.locator('.svc-figure-value').allTextContents()).toEqual(['1', '3', '$14.97']);
    await expect_inert(page, ['markup']);
    await shoot_both(page, 'seller-dashboard');

    await page.getByRole('button', { name: 'New Listing' }).click();
    const dialog = page.getByRole('dialog', { name: 'Create Listing' });
    await dialog.waitFor();
    const publish = dialog.getByRole('button', { name: 'Publish' });
    expect(await publish.isDisabled()).toBe(true);
    await dialog.getByRole('textbox', { name: 'Title' }).fill('Deep work');
    await dialog.getByRole('textbox', { name: 'Description' }).fill('Two focus blocks a day');
    await dialog.getByRole('button', { name: 'Agent Script' }).click();
    await dialog.getByRole('spinbutton', { name: 'Price (USD, 0 = free)' }).fill('12.5');
    await dialog.getByRole('textbox', { name: 'Content (JSON preset/workflow data)' }).fill('{"prompt": "focus');
    await shoot_both(page, 'seller-new-listing');
    await publish.click();
    await dialog.waitFor({ state: 'detached' });
    expect(suite.api.market.created_listings).toEqual([
      {
        title: 'Deep work',
        description: 'Two focus blocks a day',
        type: 'agent',
        priceCents: 1250,
        priceType: 'one_time',
        category: 'productivity',
        content: { raw: '{"prompt": "focus' },
      },
    ]);
    await page.getByText('Deep work').waitFor();

    // A free one with a chosen category and JSON content; the dialog starts with cleared fields.
    await page.getByRole('button', { name: 'New Listing' }).click();
    expect(await dialog.getByRole('textbox', { name: 'Title' }).inputValue()).toBe('');
    await dialog.getByRole('textbox', { name: 'Title' }).fill('Night wind-down');
    await dialog.getByRole('textbox', { name: 'Description' }).fill('Dims the evening');
    await dialog.getByRole('spinbutton', { name: 'Price (USD, 0 = free)' }).fill('0');
    await dialog.getByRole('combobox', { name: 'Category' }).selectOption('night');
    await dialog.getByRole('textbox', { name: 'Content (JSON preset/workflow data)' }).fill('{"prompt": "wind down"}');
    await dialog.getByRole('button', { name: 'Publish' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(suite.api.market.created_listings[1]).toMatchObject({ priceCents: 0, priceType: 'free', category: 'night', content: { prompt: 'wind down' } });
  });

  it('closes the new-listing dialog with Escape and gives focus back', async () => {
    suite.api.market.sellers.push(seller());
    const page = await suite.open('/seller');
    const button = page.getByRole('button', { name: 'New Listing' });
    await button.click();
    await page.getByRole('dialog', { name: 'Create Listing' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await button.evaluate((b) => b === document.activeElement)).toBe(true);
  });

  it('leaves the registration form when the service fails', async () => {
    suite.api.fault('GET /api/marketplace/sellers/stats', { status: 500 });
    suite.api.market.sellers.push(seller());
    const page = await suite.open('/seller');
    await page.getByRole('button', { name: 'Register as Seller' }).waitFor();
  });

  it('has a Swedish copy', async () => {
    suite.api.market.sellers.push(seller());
    const page = await suite.open('/sv/seller');
    await page.getByRole('heading', { name: 'Säljarpanel' }).waitFor();
    expect(await page.getByRole('link', { name: 'Marknadsplats' }).getAttribute('href')).toBe('/sv/marketplace');
    await shoot_both(page, 'sv-seller-dashboard');
  });
});
