// Where the service may send a visitor to pay or to set up payouts: https addresses on the
// payment provider's own hosts (or their subdomains), nothing else.
export const CHECKOUT_HOSTS = ['checkout.stripe.com', 'buy.stripe.com', 'billing.stripe.com'] as const;
export const ONBOARDING_HOSTS = ['connect.stripe.com', 'dashboard.stripe.com', 'express.stripe.com'] as const;

export function is_payment_address(value: unknown, hosts: readonly string[]): value is string {
  if (typeof value !== 'string') return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:') return false;
  const host = url.hostname.toLowerCase();
  return hosts.some((allowed) => host === allowed || host.endsWith(`.${allowed}`));
}
