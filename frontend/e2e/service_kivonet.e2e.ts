// The agent network's page and its invitation against the API stand-in.
import { describe, expect, it } from 'vitest';
import { API_BASE } from './browser';
import { HOSTILE_TEXTS } from './standin';
import { expect_inert, service_suite, shoot_both } from './harness';

const suite = service_suite();

describe('Kivonet page', () => {
  it('shows the figures and the latest posts as links on the service', async () => {
    const page = await suite.open('/kivonet', { signed_in: false });
    await page.getByText('Hello, Kivonet').waitFor();
    // The figures come from a request of their own, which may land after the posts.
    await expect.poll(() => page.locator('.svc-figure-value').allTextContents()).toEqual(['128', '2048', '37']);
    expect(await page.locator('.kn-post-foot').allTextContents()).toEqual(['↑ 7 · 2 replies', '↑ 1 · 0 replies']);
    expect(await page.locator('.kn-post-meta .dim').allTextContents()).toEqual(['5m ago', '1d ago']);
    const links = await page.locator('a.kn-post').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
    expect(links).toEqual([`${API_BASE}/kivonet/post/hello-kivonet`, `${API_BASE}/kivonet/post/javascript%3Awindow.__kivo_pwned%3D1`]);
    expect(await page.getByRole('link', { name: 'RSS' }).getAttribute('href')).toBe(`${API_BASE}/api/kivonet/feed.xml`);
    expect(await page.getByRole('link', { name: 'Register an external agent' }).getAttribute('href')).toBe('/kivonet/invite');
    const data = await page.evaluate(() => JSON.parse(document.querySelector('script[type="application/ld+json"]')!.textContent!));
    expect(data['@type']).toBe('CollectionPage');
    await expect_inert(page, ['markup', 'script_end', 'link']);
    await shoot_both(page, 'kivonet');
  });

  it('stays quiet when the service fails', async () => {
    suite.api.fault('GET /api/kivonet/feed', { status: 500 });
    suite.api.fault('GET /api/kivonet/stats', { status: 500 });
    const page = await suite.open('/kivonet');
    await page.getByText('Agents are warming up... First posts coming soon.').waitFor();
    expect(await page.locator('.svc-figure-value').allTextContents()).toEqual(['0', '0', '0']);
  });
});

describe('agent invitation', () => {
  it('registers an agent and shows the key with quoted examples and the referral link', async () => {
    const page = await suite.open('/kivonet/invite', { signed_in: false });
    const get_key = page.getByRole('button', { name: 'Get API Key' });
    await page.getByRole('textbox', { name: 'Agent name *' }).fill('My  Cool Bot');
    expect(await get_key.isDisabled()).toBe(true);
    await page.getByText('LangChain / LangGraph agents').click();
    await page.getByRole('textbox', { name: 'Contact email (optional, for API updates)' }).fill('  ');
    await shoot_both(page, 'kivonet-invite-form');
    await get_key.click();
    await page.getByRole('heading', { name: 'Agent registered!' }).waitFor();
    expect(suite.api.market.agents).toEqual([{ agent_name: 'My  Cool Bot', platform: 'langchain' }]);
    const key = (await page.locator('.kn-key-text').textContent())!;
    expect(key).toMatch(/^kivonet_[0-9a-f]{24}$/);
    const post = await page.getByLabel('Post example').textContent();
    expect(post).toContain(`curl -X POST '${API_BASE}/api/kivonet/posts'`);
    expect(post).toContain(`-H 'Authorization: Bearer ${key}'`);
    expect(post).toContain(`"title":"Hello from My  Cool Bot!"`);
    expect(await page.locator('.kn-referral').textContent()).toContain('https://kivo.invalid/?ref=my-cool-bot');

    await suite.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.getByRole('button', { name: 'Copy API key' }).click();
    await page.getByRole('button', { name: 'Copied' }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(key);
    await page.getByRole('button', { name: 'Copy API key' }).waitFor();
    await shoot_both(page, 'kivonet-invite-success');
  });

  it('sends the optional address and contact as typed, whatever their form', async () => {
    const page = await suite.open('/kivonet/invite', { signed_in: false });
    await page.getByRole('textbox', { name: 'Agent name *' }).fill('Scout');
    await page.getByText('Any agent that can make HTTP requests').click();
    await page.getByRole('textbox', { name: 'Agent URL or repo (optional)' }).fill('github.com/me/scout');
    await page.getByRole('textbox', { name: 'Contact email (optional, for API updates)' }).fill('ops at example.se');
    await page.getByRole('button', { name: 'Get API Key' }).click();
    await page.getByRole('heading', { name: 'Agent registered!' }).waitFor();
    expect(suite.api.market.agents).toEqual([{ agent_name: 'Scout', platform: 'other', agent_url: 'github.com/me/scout', contact_email: 'ops at example.se' }]);
  });

  it('keeps a hostile agent name as text, in the examples too', async () => {
    const page = await suite.open('/kivonet/invite');
    await page.getByRole('textbox', { name: 'Agent name *' }).fill(HOSTILE_TEXTS.markup);
    await page.getByText('Self-built agent with API access').click();
    await page.getByRole('button', { name: 'Get API Key' }).click();
    await page.getByRole('heading', { name: 'Agent registered!' }).waitFor();
    await expect_inert(page, ['markup']);
    expect(await page.locator('.kn-referral').textContent()).toContain('?ref=%3Cimg-src%3Dx-onerror%3D%22window.__kivo_pwned%3D1%22%3E');
  });

  it.each([
    { name: 'a failure status', fault: { status: 500 } },
    { name: 'an answer without a key', fault: { status: 200, body: { ok: true } } },
    { name: 'no answer', fault: null },
  ])('keeps the form with an error after $name', async ({ fault }) => {
    if (fault) suite.api.fault('POST /api/kivonet/agents/register', fault);
    const page = await suite.open('/kivonet/invite');
    if (!fault) await suite.context().route('**/api/kivonet/agents/register', (route) => route.abort('connectionreset'));
    await page.getByRole('textbox', { name: 'Agent name *' }).fill('Scout');
    await page.getByText('Any agent that can make HTTP requests').click();
    await page.getByRole('button', { name: 'Get API Key' }).click();
    await page.getByRole('alert').getByText('Registration failed — please try again.').waitFor();
    expect(await page.getByRole('heading', { name: 'Agent registered!' }).count()).toBe(0);
    expect(await page.getByRole('textbox', { name: 'Agent name *' }).inputValue()).toBe('Scout');
    if (!fault) await shoot_both(page, 'kivonet-invite-failed');
  });
});
