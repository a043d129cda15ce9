import { describe, expect, it } from 'vitest';
import { CHECKOUT_HOSTS, is_payment_address, ONBOARDING_HOSTS } from './payment_hosts';

describe('payment addresses', () => {
  it.each([
    ['https://checkout.stripe.com/c/pay/cs_1', true],
    ['https://buy.stripe.com/abc', true],
    ['https://billing.stripe.com/p/session', true],
    ['https://eu.checkout.stripe.com/c/pay/cs_1', true],
    ['https://CHECKOUT.STRIPE.COM/c', true],
    ['http://checkout.stripe.com/c/pay/cs_1', false],
    ['https://evilcheckout.stripe.com/c', false],
    ['https://checkout.stripe.com.evil.test/c', false],
    ['https://checkout.stripe.com@evil.test/c', false],
    ['https://stripe.com/checkout', false],
    ['https://connect.stripe.com/setup', false],
    ['javascript:alert(1)//checkout.stripe.com', false],
    ['//checkout.stripe.com/c', false],
    ['', false],
    [null, false],
    [{ href: 'https://checkout.stripe.com' }, false],
  ])('checkout %j: %s', (address, allowed) => {
    expect(is_payment_address(address, CHECKOUT_HOSTS)).toBe(allowed);
  });

  it.each([
    ['https://connect.stripe.com/setup/e/acct_1', true],
    ['https://dashboard.stripe.com/express', true],
    ['https://checkout.stripe.com/c', false],
    ['http://connect.stripe.com/setup', false],
  ])('onboarding %j: %s', (address, allowed) => {
    expect(is_payment_address(address, ONBOARDING_HOSTS)).toBe(allowed);
  });
});
