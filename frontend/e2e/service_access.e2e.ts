// Every service page for assistive use and small windows: no serious accessibility finding, and
// nothing wider than the window at the desktop's smallest size and on a phone.
import { describe, expect, it } from 'vitest';
import { ADMIN_USER } from './standin';
import { service_suite, type Suite } from './harness';
import { serious_accessibility_faults } from './accessibility';

const suite = service_suite();
interface PageCase {
  name: string;
  path: string;
  ready: string;
  storage?: (s: Suite) => Record<string, string>;
  signed_in?: boolean;
}

const admin_storage = (s: Suite) => ({ kivo_auth_tokens: JSON.stringify(s.api.issue_tokens(ADMIN_USER)) });

const PAGES: PageCase[] = [
  { name: 'marketplace', path: '/marketplace', ready: '3 automations' },
  { name: 'a listing', path: '/marketplace?listing=l-paid', ready: 'Turns a week of notes into a tidy review.' },
  { name: 'the Swedish marketplace', path: '/sv/marketplace', ready: '3 automationer' },
  { name: 'seller registration', path: '/seller', ready: 'Become a Kivo Seller' },
  { name: 'the Swedish seller page', path: '/sv/seller', ready: 'Bli säljare på Kivo' },
  { name: 'community', path: '/community', ready: 'My focus setup' },
  { name: 'the Swedish community', path: '/sv/community', ready: 'My focus setup' },
  { name: 'Kivonet', path: '/kivonet', ready: 'Hello, Kivonet' },
  { name: 'the agent invitation', path: '/kivonet/invite', ready: 'Register your agent' },
  { name: 'remote chat', path: '/chat', ready: 'Choose a Mac to connect to.' },
  { name: 'admin sign-in', path: '/admin', ready: 'Admin Login', signed_in: false },
  { name: 'admin dashboard', path: '/admin', ready: 'Events Today', storage: admin_storage },
];

describe.each(PAGES)('$name', ({ path, ready, storage, signed_in }) => {
  it('has no serious accessibility finding', async () => {
    const page = await suite.open(path, { signed_in, storage: storage?.(suite) });
    await page.getByText(ready).first().waitFor();
    expect(await serious_accessibility_faults(page)).toEqual([]);
  });

  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('fits a window of $width×$height', async (viewport) => {
    const page = await suite.open(path, { signed_in, storage: storage?.(suite), viewport });
    await page.getByText(ready).first().waitFor();
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(viewport.width);
  });
});
