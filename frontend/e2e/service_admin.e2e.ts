// The administration dashboard against the API stand-in, which refuses every administration
// call without a token (401) and for an account that is not an administrator (403).
import { describe, expect, it } from 'vitest';
import { ADMIN_USER, HOSTILE_TEXTS, STANDIN_PASSWORD, TEST_USER } from './standin';
import { expect_inert, requested, service_suite, shoot_both, type OpenedPage } from './harness';

const suite = service_suite();

const admin_session = () => ({
  kivo_auth_tokens: JSON.stringify(suite.api.issue_tokens(ADMIN_USER)),
  kivo_user_cache: JSON.stringify({ data: ADMIN_USER, expiresAt: Date.now() + 3600000 }),
});
const stored_tokens = (page: OpenedPage) => page.evaluate(() => localStorage.getItem('kivo_auth_tokens'));

async function sign_in(page: OpenedPage, email: string, password: string) {
  await page.getByRole('textbox', { name: 'Email' }).fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByLabel('Password').press('Enter');
}

describe('admin sign-in', () => {
  it('refuses the stand-in’s administration calls without a token and for an ordinary account', async () => {
    const plain = await fetch(`${suite.api.url}/api/admin/stats`);
    expect(plain.status).toBe(401);
    const ordinary = await fetch(`${suite.api.url}/api/admin/users?search=&limit=50`, {
      headers: { Authorization: `Bearer ${suite.api.issue_tokens(TEST_USER).accessToken}` },
    });
    expect(ordinary.status).toBe(403);
  });

  it('shows the sign-in form to an ordinary account and signs an administrator in without the stored token', async () => {
    const page = await suite.open('/admin');
    await page.getByRole('alert').getByText('Not an admin account').waitFor();
    expect(requested(suite.api)).toEqual(['/api/auth/me']);
    await shoot_both(page, 'admin-login');

    await sign_in(page, ADMIN_USER.email, STANDIN_PASSWORD);
    await page.getByRole('tab', { name: 'Overview' }).waitFor();
    const login = suite.api.log.find((r) => r.path === '/api/auth/login')!;
    expect(login.headers.authorization).toBeUndefined();
    expect(login.headers.cookie).toBeUndefined();
    expect(JSON.parse(login.body)).toEqual({ email: ADMIN_USER.email, password: STANDIN_PASSWORD });
    expect(suite.api.log.some((r) => r.path === '/api/auth/refresh')).toBe(false);
    // The new pair is stored, and the figures are asked for with it.
    const tokens = JSON.parse((await stored_tokens(page))!);
    await page.getByText('12,345').waitFor();
    expect(suite.api.log.find((r) => r.path === '/api/admin/stats')?.headers.authorization).toBe(`Bearer ${tokens.accessToken}`);
  });

  it('never renews an expired stored session, neither on opening nor when signing in', async () => {
    suite.api.access_ttl_s = -60;
    const expired = suite.api.issue_tokens(TEST_USER);
    suite.api.access_ttl_s = 3600;
    const page = await suite.open('/admin', { storage: { kivo_auth_tokens: JSON.stringify(expired) } });
    await page.getByRole('heading', { name: 'Admin Login' }).waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    await sign_in(page, ADMIN_USER.email, STANDIN_PASSWORD);
    await page.getByText('12,345').waitFor();
    expect(requested(suite.api)).toEqual(['/api/auth/me', '/api/auth/login', '/api/auth/me', '/api/admin/stats']);
    expect(suite.api.log.find((r) => r.path === '/api/auth/login')!.headers.authorization).toBeUndefined();
  });

  it('signs an ordinary account out again and lets no administration data reach the page', async () => {
    const page = await suite.open('/admin', { signed_in: false });
    await sign_in(page, TEST_USER.email, STANDIN_PASSWORD);
    await page.getByRole('alert').getByText('This account does not have admin access.').waitFor();
    expect(await stored_tokens(page)).toBeNull();
    expect(requested(suite.api)).toEqual(['/api/auth/login', '/api/auth/me']);
    expect(await page.getByRole('tab').count()).toBe(0);
  });

  it.each([
    { name: 'a wrong password', fault: null, abort: false, password: 'wrong password!', shown: 'Invalid email or password' },
    { name: 'a refusal without a message', fault: { status: 429, body: {} }, abort: false, password: STANDIN_PASSWORD, shown: 'Login failed' },
    { name: 'no answer', fault: null, abort: true, password: STANDIN_PASSWORD, shown: 'Connection failed' },
  ])('says so after $name', async ({ fault, abort, password, shown }) => {
    if (fault) suite.api.fault('POST /api/auth/login', fault);
    const page = await suite.open('/admin', { signed_in: false });
    if (abort) await suite.context().route('**/api/auth/login', (route) => route.abort('connectionreset'));
    await sign_in(page, ADMIN_USER.email, password);
    await page.getByRole('alert').getByText(shown).waitFor();
    expect(await stored_tokens(page)).toBeNull();
  });
});

describe('admin sign-in box', () => {
  it.each([
    { width: 1280, height: 800 },
    { width: 390, height: 844 },
  ])('sits in the middle of a $width×$height window', async (viewport) => {
    const page = await suite.open('/admin', { signed_in: false, viewport });
    const box = (await page.locator('form.auth-card').boundingBox())!;
    expect(Math.abs(box.x + box.width / 2 - viewport.width / 2)).toBeLessThanOrEqual(1);
    expect(Math.abs(box.y + box.height / 2 - viewport.height / 2)).toBeLessThanOrEqual(1);
  });
});

describe('admin leads under overlapping changes', () => {
  const status_of = (page: OpenedPage, email: string) => ({
    tag: () => page.locator('tr', { hasText: email }).locator('.tag').textContent(),
    chosen: () => page.getByRole('combobox', { name: `Status of ${email}` }).inputValue(),
  });

  it('never lets a late answer for one lead undo a newer change of another', async () => {
    // The first change answers seconds after the second.
    suite.api.fault('PATCH /api/admin/leads/lead-1', { delay_ms: 5000, times: 1 });
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Leads' }).click();
    await page.getByText('linus@example.com').waitFor();
    const second = HOSTILE_TEXTS.markup;
    await page.getByRole('combobox', { name: 'Status of linus@example.com' }).selectOption('contacted');
    // Not taken yet: the row still says what the service holds.
    expect(await status_of(page, 'linus@example.com').chosen()).toBe('new');
    await page.getByRole('combobox', { name: `Status of ${second}` }).selectOption('lost');
    await expect.poll(status_of(page, second).tag).toBe('lost');
    await expect.poll(status_of(page, 'linus@example.com').tag).toBe('contacted');
    expect(suite.api.admin.dashboard.leads.map((l) => l.status)).toEqual(['contacted', 'lost', 'lost']);
    expect([await status_of(page, second).tag(), await status_of(page, second).chosen()]).toEqual(['lost', 'lost']);
    expect(await status_of(page, 'linus@example.com').chosen()).toBe('contacted');
  });

  it('takes no second change of a lead while its first is on its way, so the screen ends in the service\'s state', async () => {
    suite.api.fault('PATCH /api/admin/leads/lead-1', { delay_ms: 3000, times: 1 });
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Leads' }).click();
    await page.getByText('linus@example.com').waitFor();
    const choice = page.getByRole('combobox', { name: 'Status of linus@example.com' });
    await choice.selectOption('contacted');
    expect(await choice.isDisabled()).toBe(true);
    // The second choice waits until the first is answered.
    await choice.selectOption('lost');
    await expect.poll(status_of(page, 'linus@example.com').tag).toBe('lost');
    const patches = suite.api.log.filter((r) => r.method === 'PATCH' && r.path === '/api/admin/leads/lead-1').map((r) => JSON.parse(r.body) as { status: string });
    expect(patches).toEqual([{ status: 'contacted' }, { status: 'lost' }]);
    expect(suite.api.admin.dashboard.leads[0]!.status).toBe('lost');
    expect(await status_of(page, 'linus@example.com').chosen()).toBe('lost');
  });

  it('keeps the list and the tag together after a refused change', async () => {
    suite.api.fault('PATCH /api/admin/leads/:id', { status: 500 });
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Leads' }).click();
    await page.getByText('linus@example.com').waitFor();
    await page.getByRole('combobox', { name: 'Status of linus@example.com' }).selectOption('lost');
    await expect.poll(() => suite.api.log.filter((r) => r.method === 'PATCH').length).toBe(1);
    await page.waitForLoadState('networkidle');
    expect([await status_of(page, 'linus@example.com').tag(), await status_of(page, 'linus@example.com').chosen()]).toEqual(['new', 'new']);
  });
});

describe('admin dashboard', () => {
  it('shows the overview figures with digit grouping', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByText('12,345').waitFor();
    expect(await page.locator('.adm-cards .svc-figure-value').allTextContents()).toEqual(['12,345', '321', '45,678', '89', '1,024']);
    expect(await page.locator('.adm-cards .svc-figure-label').allTextContents()).toEqual(['Total Users', 'Active (7d)', 'Downloads', 'Leads', 'Events Today']);
    await shoot_both(page, 'admin-overview');
  });

  it('moves between its tabs with the arrow keys, Home and End', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Overview' }).focus();
    const selected = () => page.locator('[role="tab"][aria-selected="true"]').textContent();
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    for (const [key, expected] of [
      ['ArrowRight', 'Users'],
      ['ArrowRight', 'Leads'],
      ['ArrowLeft', 'Users'],
      ['End', 'SEO'],
      ['ArrowRight', 'Overview'],
      ['ArrowLeft', 'SEO'],
      ['Home', 'Overview'],
    ] as const) {
      await page.keyboard.press(key);
      expect([await selected(), await focused()], key).toEqual([expected, expected]);
    }
    // Only the chosen tab is in the Tab order.
    expect(await page.locator('[role="tab"][tabindex="0"]').allTextContents()).toEqual(['Overview']);
  });

  it('keeps the spinner when the service refuses the figures', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Overview' }).waitFor();
    suite.api.expire_access_tokens();
    await page.getByRole('tab', { name: 'Users' }).click();
    await page.getByRole('tab', { name: 'Overview' }).click();
    await expect.poll(() => suite.api.log.filter((r) => r.path === '/api/admin/stats').length).toBe(2);
    await page.waitForLoadState('networkidle');
    expect(await page.getByRole('progressbar').count()).toBe(1);
  });

  it('lists and searches users as text', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Users' }).click();
    await page.getByText('3 total').waitFor();
    await expect_inert(page, ['markup', 'script_end']);
    await shoot_both(page, 'admin-users');
    await page.getByRole('searchbox', { name: 'Search users' }).fill('grace h');
    await page.getByText('1 total').waitFor();
    expect(requested(suite.api, 'GET')).toContain('/api/admin/users?search=grace%20h&limit=50');
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => requested(suite.api, 'GET').filter((p) => p === '/api/admin/users?search=grace%20h&limit=50').length).toBe(2);
  });

  it('filters leads and changes a state only once the service took it', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Leads' }).click();
    await page.getByText('linus@example.com').waitFor();
    expect(requested(suite.api, 'GET')).toContain('/api/admin/leads?status=all');
    await expect_inert(page, ['markup', 'link']);
    await shoot_both(page, 'admin-leads');

    await page.getByRole('combobox', { name: 'Status of linus@example.com' }).selectOption('converted');
    await page.locator('tr', { hasText: 'linus@example.com' }).locator('.tag', { hasText: 'converted' }).waitFor();
    const patch = suite.api.log.find((r) => r.method === 'PATCH')!;
    expect([patch.path, JSON.parse(patch.body)]).toEqual(['/api/admin/leads/lead-1', { status: 'converted' }]);

    // A lead whose id is not a plain id is never sent anywhere.
    await page.getByRole('combobox', { name: 'Status of crafted@example.com' }).selectOption('new');
    await page.waitForLoadState('networkidle');
    expect(suite.api.log.filter((r) => r.method === 'PATCH')).toHaveLength(1);
    expect(await page.locator('tr', { hasText: 'crafted@example.com' }).locator('.tag').textContent()).toBe('lost');

    // A refused change leaves the row as it was.
    suite.api.fault('PATCH /api/admin/leads/:id', { status: 500 });
    await page.getByRole('combobox', { name: 'Status of linus@example.com' }).selectOption('lost');
    await expect.poll(() => suite.api.log.filter((r) => r.method === 'PATCH').length).toBe(2);
    expect(await page.locator('tr', { hasText: 'linus@example.com' }).locator('.tag').textContent()).toBe('converted');

    await page.getByRole('button', { name: 'contacted', exact: true }).click();
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    expect(requested(suite.api, 'GET')).toContain('/api/admin/leads?status=contacted');
  });

  it('draws the events per day, referrers and recent events', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'Analytics' }).click();
    await page.getByText('Events (last 14 days)').waitFor();
    expect(requested(suite.api, 'GET')).toContain('/api/admin/analytics?days=30');
    expect(await page.locator('.adm-bar-label').allTextContents()).toEqual(['11-29', '11-30', '12-01']);
    expect(await page.locator('.adm-bar-value').allTextContents()).toEqual(['5', '12', '3']);
    expect(await page.locator('.adm-bar').evaluateAll((bars) => bars.map((b) => (b as HTMLElement).style.height))).toEqual(['42%', '100%', '25%']);
    expect(await page.locator('.adm-list').first().locator('li').allInnerTexts()).toEqual([
      '(direct)\n40',
      'https://search.example/\n12',
      `${HOSTILE_TEXTS.markup}\n1`,
    ]);
    await expect_inert(page, ['markup', 'script_end']);
    await shoot_both(page, 'admin-analytics');
  });

  it('shows SEO snapshots and saves a new one', async () => {
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'SEO' }).click();
    await page.getByText('local ai #3 (1200)').waitFor();
    await expect_inert(page, ['markup', 'link']);
    await page.getByRole('button', { name: 'Add Snapshot' }).click();
    expect(await page.getByRole('textbox', { name: 'URL' }).inputValue()).toBe('https://kivo.invalid');
    await page.getByRole('textbox', { name: 'Keywords (one per line): keyword, position, volume' }).fill('private ai, 7, 900\n\nlocal ai, 3');
    await page.getByRole('textbox', { name: 'Notes' }).fill('after the launch');
    await shoot_both(page, 'admin-seo');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByText('private ai #7 (900)').waitFor();
    const post = suite.api.log.find((r) => r.method === 'POST' && r.path === '/api/admin/seo')!;
    expect(JSON.parse(post.body)).toEqual({
      url: 'https://kivo.invalid',
      keywords: [
        { keyword: 'private ai', position: 7, volume: 900 },
        { keyword: 'local ai', position: 3, volume: 0 },
      ],
      notes: 'after the launch',
    });
    expect(await page.getByRole('button', { name: 'Save' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Add Snapshot' }).click();
    expect(await page.getByRole('textbox', { name: 'Notes' }).inputValue()).toBe('');
  });

  it('says when there are no snapshots', async () => {
    suite.api.admin.dashboard.snapshots = [];
    const page = await suite.open('/admin', { storage: admin_session() });
    await page.getByRole('tab', { name: 'SEO' }).click();
    await page.getByText('No SEO snapshots yet').waitFor();
  });
});
