// The community board against the API stand-in.
import { describe, expect, it } from 'vitest';
import { expect_inert, requested, service_suite, shoot_both } from './harness';

const suite = service_suite();

describe('community', () => {
  it('lists the posts and asks again for every filter and order', async () => {
    const page = await suite.open('/community');
    await page.getByText('My focus setup').waitFor();
    expect(await page.locator('.cm-post-title').allTextContents()).toEqual([
      'Welcome to the Kivo community',
      'My focus setup',
      '<img src=x onerror="window.__kivo_pwned=1">',
    ]);
    await page.locator('.cm-post-pinned').getByText('PINNED').waitFor();
    await expect_inert(page, ['markup', 'link']);
    await shoot_both(page, 'community-list');

    await page.getByRole('button', { name: 'Question', exact: true }).click();
    await expect.poll(() => page.locator('.cm-post').count()).toBe(1);
    await page.getByRole('combobox', { name: 'Sort' }).selectOption('new');
    await expect.poll(() => requested(suite.api, 'GET')).toEqual([
      '/api/community/posts?sort=popular',
      '/api/community/posts?sort=popular&type=question',
      '/api/community/posts?sort=new&type=question',
    ]);
  });

  it('says so when the posts cannot be loaded, and tries again', async () => {
    suite.api.fault('GET /api/community/posts', { status: 503, times: 1 });
    const page = await suite.open('/community');
    await page.getByText('Could not load posts. Please try again.').waitFor();
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('My focus setup').waitFor();
  });

  it('opens a post with its replies, sends a reply only when it has text, and votes', async () => {
    const page = await suite.open('/community');
    await page.getByRole('button', { name: /Welcome to the Kivo community/ }).click();
    await page.getByRole('heading', { name: 'Welcome to the Kivo community' }).waitFor();
    await page.getByText('1 replies').waitFor();
    await expect_inert(page, ['markup', 'link']);
    await shoot_both(page, 'community-post');

    const field = page.getByRole('textbox', { name: 'Write a reply...' });
    const send = page.getByRole('button', { name: 'Reply', exact: true });
    await field.fill('   ');
    expect(await send.isDisabled()).toBe(true);
    await field.press('Enter');
    await field.fill('Glad to be here.');
    await send.click();
    await page.getByText('2 replies').waitFor();
    await page.getByText('Glad to be here.').waitFor();
    expect(await field.inputValue()).toBe('');
    const reply = suite.api.log.filter((r) => r.method === 'POST');
    expect(reply.map((r) => [r.path, JSON.parse(r.body)])).toEqual([['/api/community/posts/p-1/replies', { body: 'Glad to be here.' }]]);

    await page.locator('.cm-thread-post').getByRole('button', { name: /Upvote/ }).click();
    await page.locator('.cm-thread-post').getByRole('button', { name: 'Upvote 41' }).waitFor();
    await page.locator('.cm-reply').first().getByRole('button', { name: /Upvote/ }).click();
    await page.locator('.cm-reply').first().getByRole('button', { name: 'Upvote 3' }).waitFor();
    expect(suite.api.market.votes).toEqual([
      { targetType: 'post', targetId: 'p-1' },
      { targetType: 'reply', targetId: 'r-1' },
    ]);

    await page.getByRole('button', { name: 'Back to community' }).click();
    await page.getByText('My focus setup').waitFor();
  });

  it('votes from the list and shows the new count', async () => {
    const page = await suite.open('/community');
    await page.locator('.cm-post', { hasText: 'My focus setup' }).getByRole('button', { name: 'Upvote 12' }).click();
    await page.locator('.cm-post', { hasText: 'My focus setup' }).getByRole('button', { name: 'Upvote 13' }).waitFor();
  });

  it('writes a new post once title and body are given', async () => {
    const page = await suite.open('/community');
    await page.getByRole('button', { name: 'New Post' }).click();
    const dialog = page.getByRole('dialog', { name: 'New Post' });
    const post = dialog.getByRole('button', { name: 'Post', exact: true });
    await dialog.getByRole('button', { name: 'Question' }).click();
    await dialog.getByPlaceholder('Title').fill('How do I pin a model?');
    expect(await post.isDisabled()).toBe(true);
    await dialog.getByPlaceholder('Write your post...').fill('I want the fast tier for short answers.');
    await shoot_both(page, 'community-new-post');
    await post.click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('How do I pin a model?').waitFor();
    const sent = suite.api.log.find((r) => r.method === 'POST' && r.path === '/api/community/posts');
    expect(JSON.parse(sent!.body)).toEqual({ type: 'question', title: 'How do I pin a model?', body: 'I want the fast tier for short answers.' });
  });

  it('says so when a post cannot be loaded, and sends no crafted id from the service anywhere', async () => {
    suite.api.market.posts.push({ id: '../../admin/users', type: 'discussion', title: 'Crafted', body: '', author: { name: 'x' }, upvotes: 0, replyCount: 0 });
    const page = await suite.open('/community');
    await page.getByRole('button', { name: /Crafted/ }).click();
    await page.getByText('Could not load this post.').waitFor();
    await page.getByRole('button', { name: 'Back to community' }).click();
    await page.getByRole('button', { name: /My focus setup/ }).waitFor();
    suite.api.fault('GET /api/community/posts/:id', { status: 500 });
    await page.getByRole('button', { name: /My focus setup/ }).click();
    await page.getByText('Could not load this post.').waitFor();
    expect(requested(suite.api).filter((p) => !p.startsWith('/api/community/posts'))).toEqual([]);
    expect(requested(suite.api).filter((p) => p.includes('admin') || p.includes('..'))).toEqual([]);
  });

  it('offers sign-in to visitors who are not signed in', async () => {
    const page = await suite.open('/community', { signed_in: false });
    await page.getByText('My focus setup').waitFor();
    expect(await page.getByRole('button', { name: 'New Post' }).count()).toBe(0);
    expect(await page.getByRole('link', { name: 'Sign in to post' }).getAttribute('href')).toBe('/login?redirect=%2Fcommunity');
  });

  it('shows an empty board', async () => {
    suite.api.market.posts = [];
    const page = await suite.open('/community');
    await page.getByText('No posts yet. Be the first!').waitFor();
  });

  it('has a Swedish copy with links to the Swedish pages', async () => {
    const page = await suite.open('/sv/community');
    await page.getByText('My focus setup').waitFor();
    await page.getByRole('button', { name: 'Fråga', exact: true }).waitFor();
    expect(await page.getByRole('link', { name: 'Marknadsplats' }).getAttribute('href')).toBe('/sv/marketplace');
    await expect_inert(page, ['markup']);
    await shoot_both(page, 'sv-community-list');
  });
});
