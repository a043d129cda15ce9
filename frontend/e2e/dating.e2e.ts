// The dating page, its language copies and the main page's dating panel, against the API
// stand-in's dating service.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { HOSTILE_TEXTS, type LoggedRequest } from './standin';
import { API_BASE, screenshot, TEST_USER } from './browser';
import { browser_suite } from './harness';
import { serious_accessibility_faults } from './accessibility';

const suite = browser_suite();
const open = suite.open;

const dating_requests = (method?: string, path?: string): LoggedRequest[] =>
  suite.api.log.filter((r) => r.path.startsWith('/api/dating/') && (!method || r.method === method) && (!path || r.path === path));

const query = (page: Page) => Object.fromEntries(new URL(page.url()).searchParams);

// No hostile text ever became markup or ran.
async function expect_inert(page: Page) {
  expect(await page.evaluate(() => (window as unknown as { __kivo_pwned?: number }).__kivo_pwned)).toBeUndefined();
  expect(await page.locator('img[src="x"], #app script').count()).toBe(0);
}

describe('setup', () => {
  it('walks the eight steps with their limits, detours a visitor through sign-in and sends the form once', async () => {
    suite.api.dating.profile = null;
    const page = await open('/dating', { signed_in: false });
    await page.getByRole('heading', { name: 'Kivo Dating' }).waitFor();
    await page.getByRole('button', { name: 'Get Started' }).click();
    expect(query(page)).toEqual({ view: 'setup', step: '0' });

    await page.getByRole('heading', { name: 'The Basics' }).waitFor();
    await page.getByRole('group', { name: 'Age Range' }).getByRole('button', { name: '31-35' }).click();
    await page.getByRole('group', { name: 'Gender' }).getByRole('button', { name: 'Female' }).click();
    await page.getByRole('group', { name: 'Looking for' }).getByRole('button', { name: 'Male', exact: true }).click();
    await page.getByRole('button', { name: 'Friends first' }).click();
    await page.getByLabel('City').fill('Uppsala');
    await page.getByLabel('Country').fill('Sweden');
    expect(await page.getByRole('button', { name: 'Back', exact: true }).count()).toBe(0);
    await page.getByRole('button', { name: 'Next: Personality' }).click();
    expect(query(page)).toEqual({ view: 'setup', step: '1' });

    await page.getByLabel('How open are you to new experiences and ideas?').fill('90');
    await page.getByRole('button', { name: 'Next: Interests' }).click();

    await page.getByRole('button', { name: 'Hiking', exact: true }).click();
    await page.getByRole('button', { name: 'Chess', exact: true }).click();
    await page.getByRole('button', { name: 'Chess', exact: true }).click(); // off again
    await page.getByRole('button', { name: 'Open Source' }).click();
    const own_interest = page.getByPlaceholder('Something unique to you...');
    await own_interest.fill('  Kite surfing  ');
    await own_interest.press('Enter');
    await page.getByText('3 selected').waitFor();
    await page.getByRole('button', { name: 'Next: Values' }).click();

    const next = page.getByRole('button', { name: 'Next: Lifestyle' });
    expect(await next.isDisabled()).toBe(true);
    const values = ['Honesty', 'Kindness', 'Ambition', 'Creativity', 'Family', 'Freedom', 'Adventure', 'Stability', 'Humor'];
    for (const value of values) await page.getByRole('group', { name: 'Values' }).getByRole('button', { name: value, exact: true }).click();
    // The ninth toggle adds nothing; a typed ninth value is added.
    await page.getByText('8 selected (pick at least 3)').waitFor();
    expect(await page.getByRole('button', { name: 'Humor', exact: true }).getAttribute('aria-pressed')).toBe('false');
    const own_value = page.getByPlaceholder('Add your own value...');
    await own_value.fill('Patience');
    await page.getByRole('button', { name: 'Add: Add your own value...' }).click();
    await page.getByText('9 selected (pick at least 3)').waitFor();
    expect(await next.isDisabled()).toBe(false);
    await next.click();

    await page.getByRole('button', { name: 'Early bird 🌅' }).click();
    await page.getByRole('button', { name: 'daily' }).click();
    await page.getByRole('button', { name: 'Introvert — small groups' }).click();
    await page.getByRole('button', { name: 'passionate chef' }).click();
    await page.getByRole('button', { name: 'Next: Communication' }).click();

    await page.getByRole('button', { name: 'Wordplay/puns' }).click();
    for (const language of ['Quality time', 'Acts of service', 'Receiving gifts']) await page.getByRole('button', { name: language }).click();
    expect(await page.getByRole('button', { name: 'Receiving gifts' }).getAttribute('aria-pressed')).toBe('false');
    await page.getByLabel('Kivo Bio — how your AI introduces you').fill('Builds boats, reads proofs.');
    await page.getByRole('button', { name: 'Next: Boundaries' }).click();

    await page.getByRole('button', { name: 'Smoking' }).click();
    await page.getByPlaceholder('Add your own...').fill('Rudeness');
    await page.getByPlaceholder('Add your own...').press('Enter');
    await page.getByRole('button', { name: /^Open/ }).click();
    await page.getByRole('button', { name: 'Slow (1/day)' }).click();
    await page.getByRole('button', { name: 'Next: Preview' }).click();

    await page.getByRole('heading', { name: 'Ready to Match' }).waitFor();
    await page.getByText('31-35 · Female').waitFor();
    await page.getByText('Uppsala, Sweden').waitFor();
    await page.getByText('Looking for: friends first').waitFor();
    await page.getByText('Interests (3)').waitFor();
    await page.getByText('Values (9)').waitFor();
    await screenshot(page, 'dating-setup-preview');
    // Back is a step of its own in the history: the browser's back returns to the preview.
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await page.getByRole('heading', { name: 'Your Boundaries' }).waitFor();
    await page.goBack();
    await page.getByRole('heading', { name: 'Ready to Match' }).waitFor();

    expect(dating_requests()).toEqual([]);
    await page.getByRole('button', { name: 'Start Kivo Dating' }).click();
    await page.waitForURL((url) => url.pathname === '/login');
    expect(query(page)).toEqual({ redirect: '/dating', reason: 'dating' });
    // The sign-in screen shows once /login has found no session; until then it may still move on
    // by itself, and a navigation of the test's own would race it.
    await page.getByText('Sign up or log in to activate your dating profile — your answers are saved.').waitFor();

    // Signed in, the way back to /dating sends the stored form, once: /login, opened again with
    // a session, goes on to /dating by itself.
    await page.evaluate((tokens) => localStorage.setItem('kivo_auth_tokens', tokens), JSON.stringify(suite.api.issue_tokens(TEST_USER)));
    await page.evaluate(() => setTimeout(() => location.reload()));
    await page.waitForURL((url) => url.pathname === '/dating');
    await page.getByRole('heading', { name: 'Matches' }).waitFor();
    expect(query(page)).toEqual({ view: 'dashboard' });
    await page.reload();
    await page.getByRole('heading', { name: 'Matches' }).waitFor();
    const creates = dating_requests('POST', '/api/dating/profile');
    expect(creates).toHaveLength(1);
    expect(JSON.parse(creates[0]!.body)).toMatchObject({
      onboarding_completed: true,
      age_range: '31-35',
      gender: 'female',
      seeking: ['female', 'male'],
      location_city: 'Uppsala',
      location_country: 'Sweden',
      relationship_goal: 'friends_first',
      personality_big5: { openness: 0.9, conscientiousness: 0.6, extraversion: 0.5, agreeableness: 0.7, emotional_stability: 0.6 },
      interests: ['Hiking', 'Open Source', 'Kite surfing'],
      interest_categories: {},
      values: [...values.slice(0, 8), 'Patience'],
      daily_routine: { morning_person: true, exercise_frequency: 'daily', cooking: 'passionate chef', social_battery: 'medium' },
      social_style: 'introvert',
      communication_style: 'thoughtful and warm',
      humor_style: ['Wordplay/puns'],
      love_languages: ['Quality time', 'Acts of service'],
      deal_breakers: ['Smoking', 'Rudeness'],
      hidden_topics: [],
      kivo_bio: 'Builds boats, reads proofs.',
      share_level: 'open',
      match_pace: 'slow',
    });
    expect(await page.evaluate(() => localStorage.getItem('kivo_dating_onboarding'))).toBeNull();
  });

  it.each([
    { step: '12', heading: 'Ready to Match' },
    { step: 'abc', heading: 'The Basics' },
    { step: '-4', heading: 'The Basics' },
    { step: '2', heading: 'Your Interests' },
  ])('shows the step for step=$step', async ({ step, heading }) => {
    const page = await open(`/dating?view=setup&step=${step}`, { signed_in: false });
    await page.getByRole('heading', { name: heading }).waitFor();
  });

  it('keeps a half-filled form in the setup instead of sending it', async () => {
    suite.api.dating.profile = null;
    const page = await open('/dating', { storage: { kivo_dating_onboarding: JSON.stringify({ age_range: '41-50', seeking: 'everyone' }) } });
    await page.getByRole('button', { name: 'Get Started' }).click();
    expect(await page.getByRole('button', { name: '41-50' }).getAttribute('aria-pressed')).toBe('true');
    // A field of the wrong kind falls back to its initial value.
    expect(await page.getByRole('group', { name: 'Looking for' }).getByRole('button', { name: 'Female' }).getAttribute('aria-pressed')).toBe('true');
    expect(dating_requests('POST')).toEqual([]);
  });

  it('counts a deactivated profile as none', async () => {
    suite.api.dating.profile = { ...suite.api.dating.profile, status: 'deactivated' };
    const page = await open('/dating');
    await page.getByRole('button', { name: 'Get Started' }).waitFor();
    expect(query(page)).toEqual({});
    expect(dating_requests('GET', '/api/dating/matches')).toEqual([]);
  });

  it.each([
    { fault: { status: 400, body: { error: 'Bio is too long' } }, shown: 'Bio is too long' },
    { fault: { status: 500, body: { message: 'no error field' } }, shown: 'Failed to create profile' },
    { fault: null, shown: 'Network error' },
  ])('shows "$shown" when creating the profile fails', async ({ fault, shown }) => {
    suite.api.dating.profile = null;
    if (fault) suite.api.fault('POST /api/dating/profile', fault);
    const page = await open('/dating?view=setup&step=7');
    // No reply at all: the request fails in the browser.
    if (!fault) await page.route(`${API_BASE}/api/dating/profile`, (route) => (route.request().method() === 'POST' ? route.abort('connectionreset') : route.fallback()));
    await page.getByRole('button', { name: 'Start Kivo Dating' }).click();
    await page.getByRole('alert').getByText(shown).waitFor();
    expect(query(page)).toEqual({ view: 'setup', step: '7' });
  });
});

describe('dashboard', () => {
  it('swipes example profiles without sending anything', async () => {
    suite.api.dating.deck = [];
    const page = await open('/dating');
    await page.getByText('Example profiles — real matches appear as more people join').waitFor();
    await page.getByRole('img', { name: /^Card 1 of \d+$/ }).waitFor();
    // Not the name: the examples share their names, so two cards in turn may bear the same one.
    await page.getByRole('button', { name: 'Pass' }).click();
    await page.getByRole('img', { name: /^Card 2 of \d+$/ }).waitFor();
    await page.getByRole('button', { name: 'Like', exact: true }).click();
    // The deck moves on only after a swipe it sent has its answer: past that, none was sent.
    await page.getByRole('img', { name: /^Card 3 of \d+$/ }).waitFor();
    expect(await page.locator('.dt-dot-pos.dt-on').count()).toBe(1);
    expect(dating_requests('POST', '/api/dating/swipe')).toEqual([]);
  });

  it('shows the mutual toast, refreshes the matches and reloads the deck after its last card', async () => {
    const page = await open('/dating');
    await page.locator('.dt-candidate h2', { hasText: 'Grace' }).waitFor();
    await page.getByText('87% fit').waitFor();
    await page.getByText('Grace builds things').waitFor();
    expect(await page.locator('.dt-candidate .dt-chip').allTextContents()).toEqual(['Curiosity', 'Humor', 'Openness', 'sailing', 'compilers', 'jazz', 'chess', 'hiking']);
    await page.getByRole('button', { name: 'Like', exact: true }).click();
    const toast = page.getByRole('status').filter({ hasText: 'Mutual interest with Grace' });
    await toast.getByText('Kivo opened the first conversation round.').waitFor();
    await page.locator('.dt-match-entry', { hasText: 'Grace' }).waitFor();
    expect(JSON.parse(dating_requests('POST', '/api/dating/swipe')[0]!.body)).toEqual({ candidateProfileId: 'cand-1', action: 'liked' });

    const decks = dating_requests('GET', '/api/dating/discover').length;
    await page.getByRole('button', { name: 'Pass' }).click();
    await expect.poll(() => dating_requests('GET', '/api/dating/discover').length).toBe(decks + 1);
    expect(JSON.parse(dating_requests('POST', '/api/dating/swipe')[1]!.body)).toEqual({ candidateProfileId: 'cand-2', action: 'passed' });
    await toast.waitFor({ state: 'detached' });
    await expect_inert(page);
  });

  it('lists pending, then mutual, then waiting matches, without declined ones', async () => {
    const page = await open('/dating');
    await page.locator('.dt-match-entry').first().waitFor();
    const entries = page.locator('.dt-match-entry');
    expect(await entries.locator('.dt-match-name').allTextContents()).toEqual(['Barbara', 'Katherine', 'Linus', 'Margaret']);
    expect(await entries.evaluateAll((list) => list.map((e) => (e as HTMLElement).dataset.state))).toEqual(['pending', 'pending', 'mutual', 'waiting']);
    await page.getByText('2 new').waitFor();
    expect(await entries.nth(1).locator('.dt-hint').textContent()).toBe('0% · 1h');
    await screenshot(page, 'dating-dashboard');
  });

  it('falls back to the dashboard for a match it does not know', async () => {
    const page = await open('/dating?view=match&match=m-nope');
    await page.getByRole('heading', { name: 'Matches' }).waitFor();
    expect(query(page)).toEqual({ view: 'dashboard' });
  });

  it('never lets a crafted id reach another endpoint', async () => {
    const crafted = '../../admin/users';
    suite.api.dating.matches.push({ id: crafted, other_alias: 'Mallory', compatibility_score: 0.5, my_status: 'pending', their_status: 'pending', matched_at: new Date().toISOString() });
    for (const view of [`view=match&match=${encodeURIComponent(crafted)}`, `view=chat&match=..%2F..%2Fadmin%2Fusers`, `view=conversation&conversation=${encodeURIComponent(crafted)}`]) {
      const page = await open(`/dating?${view}`);
      if (view.startsWith('view=conversation')) {
        await page.waitForURL((url) => url.searchParams.get('view') === 'dashboard');
      } else {
        // The service listed the crafted id, so the match shows; its answers go nowhere.
        await page.getByRole('heading', { name: 'Mallory' }).waitFor();
        await page.getByRole('button', { name: 'Accept Match' }).click();
        await page.getByRole('button', { name: 'Decline' }).click();
      }
      await suite.close();
    }
    const allowed = /^\/api\/dating\/(profile|discover|matches|conversations|stats|sms\/status)$/;
    expect(dating_requests().filter((r) => !allowed.test(r.path)).map((r) => `${r.method} ${r.path}`)).toEqual([]);
    expect(suite.api.log.filter((r) => /admin|%2e|\.\./i.test(r.path))).toEqual([]);
  });

  it.each([
    { enabled: true, prompt: false },
    { enabled: false, prompt: true },
  ])('accepts a match with SMS enabled=$enabled', async ({ enabled, prompt }) => {
    suite.api.dating.sms_enabled = enabled;
    const page = await open('/dating?view=match&match=m-pending');
    await page.getByRole('button', { name: 'Accept Match' }).click();
    if (prompt) {
      await page.getByText('Get notified when they reply').waitFor();
      const enable = page.getByRole('button', { name: 'Enable' });
      expect(await enable.isDisabled()).toBe(true);
      await page.getByLabel('Phone number').fill('  +46 70 000 00 00 ');
      await screenshot(page, 'dating-sms-prompt');
      await enable.click();
    }
    await page.waitForURL((url) => url.searchParams.get('view') === 'dashboard');
    expect(await page.getByText('Get notified when they reply').count()).toBe(0);
    expect(JSON.parse(dating_requests('POST', '/api/dating/matches/m-pending/respond')[0]!.body)).toEqual({ response: 'accepted' });
    expect(dating_requests('POST', '/api/dating/sms/enable').map((r) => JSON.parse(r.body))).toEqual(prompt ? [{ phone: '+46 70 000 00 00' }] : []);
  });

  it('leaves the SMS prompt with Skip for now, without a call', async () => {
    const page = await open('/dating?view=match&match=m-zero');
    await page.getByRole('button', { name: 'Accept Match' }).click();
    await page.getByRole('button', { name: 'Skip for now' }).click();
    await page.waitForURL((url) => url.searchParams.get('view') === 'dashboard');
    expect(dating_requests('POST', '/api/dating/sms/enable')).toEqual([]);
  });
});

describe('match and transcript', () => {
  it('shows a mutual match with its chat, suggestions and coach, all texts inert', async () => {
    const page = await open('/dating?view=match&match=m-mutual');
    await page.getByRole('heading', { name: 'Linus' }).waitFor();
    await page.getByText('Two night owls who argue about editors for fun.').waitFor();
    expect(await page.locator('.dt-gauge-number').textContent()).toBe('91');
    expect(await page.locator('.dt-dimension-name').allTextContents()).toEqual(['Intellectual', 'Emotional', 'Humor', 'values', 'interests']);
    await page.getByRole('button', { name: 'Ask Kivo for dating tips about Linus' }).click();
    await page.getByText('What Kivo learned about Linus').waitFor();
    await screenshot(page, 'dating-match');

    await page.getByRole('button', { name: 'Open Chat' }).click();
    expect(query(page)).toEqual({ view: 'chat', match: 'm-mutual' });
    await page.getByText('Guilty. Do you sail too?').waitFor();
    await page.locator('.dt-message-body', { hasText: HOSTILE_TEXTS.script_end }).waitFor();
    await page.getByRole('button', { name: 'What should I say?' }).click();
    await page.getByRole('button', { name: 'How about jazz on Friday?' }).click();
    const input = page.getByLabel('Type a message...');
    expect(await input.inputValue()).toBe('How about jazz on Friday?');
    await input.press('Enter');
    await page.locator('.dt-message.dt-mine', { hasText: 'How about jazz on Friday?' }).waitFor();
    expect(await input.inputValue()).toBe('');
    expect(JSON.parse(dating_requests('POST', '/api/dating/matches/m-mutual/messages')[0]!.body)).toEqual({ body: 'How about jazz on Friday?' });
    const suggest = JSON.parse(dating_requests('POST', '/api/dating/matches/m-mutual/suggest')[0]!.body);
    expect(suggest.recent_messages).toHaveLength(3);
    expect(suggest.recent_messages[1]).toEqual({ alias: 'Ada', body: 'Guilty. Do you sail too?', is_mine: true });
    await screenshot(page, 'dating-chat');

    await page.getByRole('button', { name: 'Reveal Identity' }).click();
    await page.getByRole('button', { name: 'Reveal Identity' }).waitFor({ state: 'detached' });
    await expect_inert(page);

    // A reload restores the chat with its messages.
    await page.reload();
    await page.getByText('Guilty. Do you sail too?').waitFor();
  });

  it('renders hostile pitch texts as text', async () => {
    const page = await open('/dating?view=match&match=m-pending');
    await page.getByRole('heading', { name: 'Barbara' }).waitFor();
    await page.getByText(HOSTILE_TEXTS.markup).first().waitFor();
    await page.getByText(HOSTILE_TEXTS.link).waitFor();
    expect(await page.locator('.dt-match a').count()).toBe(0);
    await expect_inert(page);
  });

  it.each([
    {
      id: 'c-objects',
      title: 'Kivo Date with Linus',
      line: 'Round 5 of 5 · matched',
      rounds: [
        ['Interests & Hobbies', 'Your Kivo', 'Ada spends Sundays on the water.', "Linus's Kivo", HOSTILE_TEXTS.markup, 'Chemistry: 85%', 'Vibe: curious / positive'],
        ['future_plans', 'Your Kivo', 'A small boat and a big library.', "Linus's Kivo", 'Same, plus a cat.', 'Chemistry: 73%', 'Vibe: positive / warm'],
      ],
    },
    {
      id: 'c-text',
      title: 'Kivo Date with Margaret',
      line: 'Round 5 of 5 · matched',
      rounds: [['Communication & Humor', 'Your Kivo', 'Puns are a love language.', "Margaret's Kivo", 'Only the groan-worthy ones.', 'Chemistry: 65%', 'Vibe: playful / positive']],
    },
    {
      id: 'c-broken',
      title: 'Kivo Date with Barbara',
      line: 'Round 5 of 5 · matched',
      rounds: [['Values & Aspirations', "Barbara's Kivo", '', 'Your Kivo', 'Honesty first, always.', 'Chemistry: 55%', 'Vibe: positive / positive']],
    },
  ])('shows the transcript of $id', async ({ id, title, line, rounds }) => {
    const page = await open(`/dating?view=conversation&conversation=${id}`);
    await page.getByRole('heading', { name: title }).waitFor();
    await page.getByText(line).waitFor();
    const blocks = page.locator('.dt-round');
    expect(await blocks.count()).toBe(rounds.length);
    for (const [i, [topic, label_a, text_a, label_b, text_b, chemistry, vibe]] of rounds.entries()) {
      const block = blocks.nth(i);
      expect(await block.locator('.dt-round-topic').textContent()).toContain(topic);
      expect(await block.locator('.dt-side-label').allTextContents()).toEqual([label_a, label_b]);
      expect(await block.locator('.dt-side-text').allTextContents()).toEqual([text_a, text_b]);
      await block.getByText(chemistry!).waitFor();
      await block.getByText(vibe!).waitFor();
    }
    if (id === 'c-objects') await screenshot(page, 'dating-transcript');
    await expect_inert(page);
  });

  it('opens a transcript from the settings drawer, saves the profile controls and reports a refused match', async () => {
    suite.api.dating.trigger_error = 'Daily match limit reached';
    const page = await open('/dating');
    await page.getByRole('button', { name: 'Settings' }).click();
    const drawer = page.getByRole('dialog', { name: 'Settings' });
    await drawer.getByText('Tune what the deck sees').waitFor();
    await expect.poll(() => drawer.locator('.dt-stats dd').allTextContents()).toEqual(['5', '5', '1', '100%']);
    await drawer.getByText('1 active').waitFor();

    await drawer.getByLabel('Alias').fill('Countess');
    await drawer.getByLabel('Privacy').selectOption('open');
    await drawer.getByRole('button', { name: 'Save profile controls' }).click();
    await drawer.getByText('Saved').waitFor();
    expect(JSON.parse(dating_requests('PATCH', '/api/dating/profile')[0]!.body)).toEqual({
      display_alias: 'Countess',
      kivo_bio: 'Loves long walks and longer proofs.',
      communication_style: 'thoughtful and warm',
      share_level: 'open',
      match_pace: 'standard',
    });

    await drawer.getByRole('button', { name: 'Run background match' }).click();
    await page.locator('.dt-banner', { hasText: 'Daily match limit reached' }).waitFor();
    await screenshot(page, 'dating-drawer');

    await drawer.getByRole('button', { name: /Katherine/ }).click();
    await page.getByText('Kivo is preparing for the first round...').waitFor();
    expect(query(page)).toEqual({ view: 'conversation', conversation: 'c-exploring' });
    await page.getByRole('button', { name: 'Back to Dashboard' }).click();
    expect(query(page)).toEqual({ view: 'dashboard' });
  });

  it('closes the drawer with Escape', async () => {
    const page = await open('/dating');
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor({ state: 'detached' });
  });
});

describe('dating panel', () => {
  const panel = (page: Page) => page.locator('section.panel[data-panel="dating"]');

  it('shows the deck card, the tabs and the match groups', async () => {
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.locator('.dp-candidate h4', { hasText: 'Grace' }).waitFor();
    await box.getByText('Open share').waitFor();
    await box.getByText('1 / 2').waitFor();
    expect(await box.locator('.dt-fit').textContent()).toBe('87% fit');
    expect(await box.locator('.dp-block').evaluateAll((blocks) => blocks.map((b) => b.textContent))).toEqual([
      'AI previewGrace builds things that outlast her and reads the manual afterwards.',
      'Personality cuesCuriosityHumorOpenness',
      'Interestssailingcompilersjazzchesshikingtea',
      'Valueshonestycuriositycouragehumor',
    ]);
    expect(await box.getByRole('tab', { name: /Matches/ }).textContent()).toBe('Matches 2');
    const link = box.getByRole('link', { name: 'Open full dating dashboard' });
    expect(await link.getAttribute('href')).toBe('/dating');
    expect(await link.getAttribute('target')).toBeNull();
    await screenshot(page, 'dating-panel-discover');

    await box.getByRole('tab', { name: /Matches/ }).click();
    const group = (name: string) => box.getByRole('region', { name });
    expect(await group('New Matches').locator('.dt-match-name').allTextContents()).toEqual(['Barbara', 'Katherine']);
    await group('New Matches').getByText('83% compatible · Introduced').waitFor();
    await group('New Matches').getByText('Evaluating... · Introduced').waitFor();
    await group('Active Matches').getByText('91% compatible · Introduced').waitFor();
    await group('Waiting for Response').getByText('Waiting since').waitFor();
    expect(await box.getByText('Edsger').count()).toBe(0);
    await screenshot(page, 'dating-panel-matches');

    // The panel shows only its own dimensions: not intellectual.
    await group('New Matches').getByRole('button', { name: 'Review' }).first().click();
    expect(await box.locator('.dt-dimension-name').allTextContents()).toEqual([' Growth', ' Emotional']);
    await box.getByRole('button', { name: 'Back to matches' }).click();
    await group('New Matches').waitFor();
  });

  it('accepts a match without asking for the matches again', async () => {
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.getByRole('tab', { name: /Matches/ }).click();
    await box.getByRole('region', { name: 'New Matches' }).locator('.dp-match', { hasText: 'Katherine' }).getByRole('button', { name: 'Review' }).click();
    await box.getByText('Compatibility still processing · Introduced').waitFor();
    const reads = dating_requests('GET', '/api/dating/matches').length;
    await box.getByRole('button', { name: 'Accept Match' }).click();
    await box.getByRole('button', { name: 'Accept Match' }).waitFor({ state: 'detached' });
    await box.getByRole('button', { name: 'Back to matches' }).click();
    await box.getByRole('region', { name: 'Waiting for Response' }).getByText('Katherine').waitFor();
    expect(JSON.parse(dating_requests('POST', '/api/dating/matches/m-zero/respond')[0]!.body)).toEqual({ response: 'accepted' });
    expect(dating_requests('GET', '/api/dating/matches')).toHaveLength(reads);
  });

  it('shows a sent message at once and hands the deeper analysis to the chat', async () => {
    // The service takes its time: the message shows before any answer.
    suite.api.fault('POST /api/dating/matches/:id/messages', { hang: true });
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.getByRole('tab', { name: /Matches/ }).click();
    await box.getByRole('region', { name: 'Active Matches' }).getByRole('button', { name: 'Chat' }).click();
    await box.getByRole('button', { name: 'Open Chat' }).click();
    await box.getByText('Guilty. Do you sail too?').waitFor();
    const input = box.getByLabel('Message Linus...');
    await input.fill('  Saturday works!  ');
    await input.press('Enter');
    await box.locator('.dt-message.dt-mine', { hasText: 'Saturday works!' }).waitFor();
    expect(await input.inputValue()).toBe('');
    await expect.poll(() => dating_requests('POST', '/api/dating/matches/m-mutual/messages').length).toBe(1);
    expect(JSON.parse(dating_requests('POST', '/api/dating/matches/m-mutual/messages')[0]!.body)).toEqual({ body: 'Saturday works!' });
    expect(dating_requests('GET', '/api/dating/matches/m-mutual/messages')).toHaveLength(1);
    await box.getByRole('button', { name: 'Tips' }).click();
    await box.getByRole('button', { name: 'How about jazz on Friday?' }).click();
    expect(await input.inputValue()).toBe('How about jazz on Friday?');
    await expect_inert(page);
    await screenshot(page, 'dating-panel-chat');

    await box.getByRole('button', { name: 'Back to match details' }).click();
    await box.getByText('About Linus').waitFor();
    await box.getByRole('button', { name: 'Ask Kivo for deeper analysis' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await page
      .locator('.message-user', {
        hasText: "Help me with my dating conversation with Linus. We're 91% compatible. Give me personalized advice based on what you know.",
      })
      .waitFor();
  });

  it('shows the set-up prompts when the profile request fails, even with matches', async () => {
    suite.api.fault('GET /api/dating/profile', { status: 404, body: { error: 'No profile' } });
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.getByText('Set up your profile first').waitFor();
    expect(await box.getByRole('tab').count()).toBe(0);
    expect(await box.getByRole('link', { name: 'Get Started' }).getAttribute('href')).toBe('/dating');
  });

  // The service answers "no profile yet" with a success; a deactivated profile is no profile
  // either. Neither may reach the deck, whose like sends a real swipe.
  it.each([
    { name: 'no profile yet', profile: () => null },
    { name: 'a deactivated profile', profile: () => ({ ...suite.api.dating.profile, status: 'deactivated' }) },
  ])('shows the set-up prompts for $name, with no deck to swipe', async ({ profile }) => {
    suite.api.dating.profile = profile() as typeof suite.api.dating.profile;
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.getByText('Set up your profile first').waitFor();
    expect(await box.getByRole('button', { name: 'Like & Explore' }).count()).toBe(0);
    expect(await box.getByRole('tab').count()).toBe(0);
    expect(dating_requests('POST', '/api/dating/swipe')).toEqual([]);
  });

  it('swipes example cards without a request, and starts over on reopening', async () => {
    suite.api.dating.deck = [];
    const page = await open('/?panel=dating');
    const box = panel(page);
    await box.getByText('Example profiles — real matches appear as more people join').waitFor();
    await box.getByRole('button', { name: 'Pass' }).click();
    await box.getByText('2 / 20').waitFor();
    await box.getByRole('button', { name: 'Like & Explore' }).click();
    await box.getByText('3 / 20').waitFor();
    expect(dating_requests('POST', '/api/dating/swipe')).toEqual([]);

    await box.getByRole('tab', { name: /Matches/ }).click();
    await page.getByRole('button', { name: 'Close panel' }).click();
    await box.waitFor({ state: 'detached' });
    const reads = dating_requests('GET', '/api/dating/discover').length;
    await page.locator('button[title="Kivo Dating"]').click();
    await box.getByText('1 / 20').waitFor();
    expect(dating_requests('GET', '/api/dating/discover')).toHaveLength(reads + 1);
  });
});

describe('language copies', () => {
  it.each([
    { path: '/de/dating', lang: 'de', text: 'Deine KI geht für dich auf Dates.' },
    { path: '/es/dating', lang: 'es', text: 'Tu IA tiene citas por ti.' },
    { path: '/fr/dating', lang: 'fr', text: 'Votre IA part en rendez-vous pour vous.' },
    { path: '/ja/dating', lang: 'ja', text: 'あなたのAIが、あなたの代わりにデートします。' },
    { path: '/pt/dating', lang: 'pt', text: 'A sua IA vai a encontros por si.' },
  ])('$path is a static page in its language, calling no service but the site analytics', async ({ path, lang, text }) => {
    const page = await open(path);
    await page.getByText(text).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(lang);
    expect(await page.locator('a[href="/dating"]').count()).toBe(1);
    await expect.poll(() => suite.api.log.map((r) => `${r.method} ${r.path}`)).toContain('POST /api/analytics/event');
    expect(suite.api.log.filter((r) => r.path !== '/api/analytics/event')).toEqual([]);
  });

  it('/sv/dating shows the dashboard of a signed-in user in Swedish', async () => {
    const page = await open('/sv/dating');
    await page.getByRole('heading', { name: 'Pågående dejter' }).waitFor();
    // The figures come from a request of their own, which may land after the heading.
    await expect.poll(() => page.locator('.dt-stats dd').allTextContents()).toEqual(['5', '5', '1', '1']);
    await page.getByText('Katherine').first().waitFor();
    await page.getByText(/Runda 3\/5 · 2t sedan/).waitFor();
    await page.getByText('91% · Ömsesidig match').waitFor();
    await page.getByText('Avböjd').waitFor();
    await page.getByRole('heading', { name: 'Din profil' }).waitFor();
    expect(dating_requests('GET', '/api/dating/discover')).toEqual([]);
    await screenshot(page, 'dating-sv');
  });

  it('/sv/dating sends a visitor to sign in and creates a profile in four steps', async () => {
    const visitor = await open('/sv/dating', { signed_in: false });
    expect(await visitor.getByRole('link', { name: 'Logga in för att börja' }).getAttribute('href')).toBe('/login?redirect=/sv/dating&reason=dating');
    await suite.close();

    suite.api.dating.profile = null;
    const page = await open('/sv/dating');
    await page.getByRole('button', { name: 'Kom igång' }).click();
    await page.getByLabel('Stad').fill('Lund');
    await page.getByRole('button', { name: 'Nästa: Dina egenskaper' }).click();
    await page.getByLabel('Intressen (separera med kommatecken)').fill('segling, jazz ,  ');
    await page.getByLabel('Värderingar (separera med kommatecken)').fill('ärlighet');
    await page.getByRole('button', { name: 'Nästa: Integritet' }).click();
    await page.getByRole('button', { name: 'Nästa: Förhandsgranska' }).click();
    await page.getByRole('button', { name: 'Starta Kivo Dating' }).click();
    await page.getByRole('heading', { name: 'Pågående dejter' }).waitFor();
    const body = JSON.parse(dating_requests('POST', '/api/dating/profile')[0]!.body);
    expect(body).toEqual({
      age_range: '25-30',
      gender: 'male',
      seeking: ['female'],
      location_city: 'Lund',
      location_country: 'Sverige',
      interests: ['segling', 'jazz'],
      personality_traits: {},
      values: ['ärlighet'],
      communication_style: 'eftertänksam och varm',
      kivo_bio: '',
      share_level: 'balanced',
      match_pace: 'standard',
      hidden_topics: [],
    });
  });
});

// The views at a desktop window, the window's smallest size and a phone: every control inside
// the width, nothing cut off.
const SIZES = [
  { width: 1280, height: 800 },
  { width: 800, height: 600 },
  { width: 390, height: 844 },
];

async function cut_off(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const width = document.documentElement.clientWidth;
    const out: string[] = [];
    if (document.documentElement.scrollWidth > width) out.push(`page scrolls sideways (${document.documentElement.scrollWidth} > ${width})`);
    for (const element of document.querySelectorAll<HTMLElement>(selector)) {
      const rect = element.getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) continue;
      if (rect.left < 0 || rect.right > width + 0.5) out.push(element.getAttribute('aria-label') || element.textContent?.trim() || element.tagName);
    }
    return out;
  }, selector);
}

const CONTROLS = 'button, a, input, textarea, select, h1, h2, h3, h4, p, .dt-chip';

describe.each(SIZES)('the dating views at $width×$height', (size) => {
  it.each([
    { name: 'landing', path: '/dating', signed_in: false, ready: 'Privacy-First Matching' },
    { name: 'setup', path: '/dating?view=setup&step=2', signed_in: false, ready: 'Your Interests' },
    { name: 'deck', path: '/dating', signed_in: true, ready: 'Grace builds things' },
    { name: 'match', path: '/dating?view=chat&match=m-mutual', signed_in: true, ready: 'Guilty. Do you sail too?' },
    { name: 'transcript', path: '/dating?view=conversation&conversation=c-objects', signed_in: true, ready: 'Ada spends Sundays on the water.' },
    { name: 'panel', path: '/?panel=dating', signed_in: true, ready: 'Grace builds things' },
    { name: 'panel-match', path: '/?panel=dating', signed_in: true, ready: 'Grace builds things', then: 'detail' },
    { name: 'sv', path: '/sv/dating', signed_in: true, ready: 'Pågående dejter' },
    { name: 'ja', path: '/ja/dating', signed_in: false, ready: 'AI同士のデートのしくみ' },
  ])('shows the $name whole, without a serious accessibility finding', async ({ name, path, signed_in, ready, then }) => {
    const page = await open(path, { signed_in, viewport: size });
    await page.getByText(ready).first().waitFor();
    if (then === 'detail') {
      await page.getByRole('tab', { name: /Matches/ }).click();
      await page.getByRole('region', { name: 'Active Matches' }).getByRole('button', { name: 'Chat' }).click();
      await page.getByText("Kivo's Dating Coach").waitFor();
    }
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    expect(await cut_off(page, CONTROLS)).toEqual([]);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `dating-${name}-${size.width}x${size.height}`);
  });
});
