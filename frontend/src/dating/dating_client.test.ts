import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../env';
import * as client from './dating_client';
import { INITIAL_FORM } from './dating_logic';

function stub_fetch(status = 200, body = '{}') {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(body, { status }));
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

beforeEach(() => {
  localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'acc-1', refreshToken: 'ref-1' }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('dating calls', () => {
  it.each([
    { call: () => client.get_profile(), method: 'GET', path: '/api/dating/profile', body: undefined },
    { call: () => client.update_profile_controls({ display_alias: 'a', kivo_bio: 'b', communication_style: 'c', share_level: 'open', match_pace: 'slow' }), method: 'PATCH', path: '/api/dating/profile', body: { display_alias: 'a', kivo_bio: 'b', communication_style: 'c', share_level: 'open', match_pace: 'slow' } },
    { call: () => client.deactivate_profile(), method: 'POST', path: '/api/dating/profile/deactivate', body: undefined },
    { call: () => client.get_discover(), method: 'GET', path: '/api/dating/discover', body: undefined },
    { call: () => client.swipe('cand-9', 'passed'), method: 'POST', path: '/api/dating/swipe', body: { candidateProfileId: 'cand-9', action: 'passed' } },
    { call: () => client.get_matches(), method: 'GET', path: '/api/dating/matches', body: undefined },
    { call: () => client.get_conversations(), method: 'GET', path: '/api/dating/conversations', body: undefined },
    { call: () => client.get_conversation('c-1'), method: 'GET', path: '/api/dating/conversations/c-1', body: undefined },
    { call: () => client.trigger_conversation(), method: 'POST', path: '/api/dating/conversations/trigger', body: undefined },
    { call: () => client.get_stats(), method: 'GET', path: '/api/dating/stats', body: undefined },
    { call: () => client.respond_to_match('m-1', 'declined'), method: 'POST', path: '/api/dating/matches/m-1/respond', body: { response: 'declined' } },
    { call: () => client.get_match_messages('m-1'), method: 'GET', path: '/api/dating/matches/m-1/messages', body: undefined },
    { call: () => client.send_match_message('m-1', ' hi '), method: 'POST', path: '/api/dating/matches/m-1/messages', body: { body: ' hi ' } },
    { call: () => client.reveal_identity('m-1'), method: 'POST', path: '/api/dating/matches/m-1/reveal', body: undefined },
    { call: () => client.get_match_tips('m-1'), method: 'GET', path: '/api/dating/matches/m-1/tips', body: undefined },
    { call: () => client.suggest_replies('m-1', [{ alias: 'A', body: 'x', is_mine: true }]), method: 'POST', path: '/api/dating/matches/m-1/suggest', body: { recent_messages: [{ alias: 'A', body: 'x', is_mine: true }] } },
    { call: () => client.get_sms_status(), method: 'GET', path: '/api/dating/sms/status', body: undefined },
    { call: () => client.enable_sms('+46 70'), method: 'POST', path: '/api/dating/sms/enable', body: { phone: '+46 70' } },
  ])('$method $path', async ({ call, method, path, body }) => {
    const fetch = stub_fetch(200, '{"ok":true}');
    await expect(call()).resolves.toEqual({ ok: true, status: 200, body: { ok: true } });
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe(API_BASE + path);
    expect(init.method).toBe(method);
    expect(init.credentials).toBe('include');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer acc-1' });
    expect(init.body === undefined ? undefined : JSON.parse(init.body as string)).toEqual(body);
  });

  it('sends the whole setup form with onboarding_completed', async () => {
    const fetch = stub_fetch();
    await client.create_profile(INITIAL_FORM);
    expect(JSON.parse(fetch.mock.calls[0]![1].body as string)).toEqual({ ...INITIAL_FORM, onboarding_completed: true });
  });

  it('sends the unread call with the token it is given, and no bearer without a stored token', async () => {
    const fetch = stub_fetch(200, '{"unreadCount":4}');
    await expect(client.get_unread_notifications('renewed')).resolves.toMatchObject({ body: { unreadCount: 4 } });
    expect((fetch.mock.calls[0]![1].headers as Record<string, string>).Authorization).toBe('Bearer renewed');
    localStorage.clear();
    await client.get_matches();
    expect(fetch.mock.calls[1]![1].headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it.each(['../../admin/users', 'a/b', '%2e%2e', '', null, 7.5, { id: 'm-1' }])('makes no request for the id %j', async (bad) => {
    const fetch = stub_fetch();
    const calls = [
      client.get_conversation(bad),
      client.respond_to_match(bad, 'accepted'),
      client.get_match_messages(bad),
      client.send_match_message(bad, 'x'),
      client.reveal_identity(bad),
      client.get_match_tips(bad),
      client.suggest_replies(bad, []),
    ];
    expect(await Promise.all(calls)).toEqual(calls.map(() => null));
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    { status: 200, body: 'not json', reply: { ok: true, status: 200, body: null } },
    { status: 500, body: '[1,2]', reply: { ok: false, status: 500, body: null } },
    { status: 401, body: '{"error":"Unauthorized"}', reply: { ok: false, status: 401, body: { error: 'Unauthorized' } } },
  ])('answers status $status with body $body as $reply', async ({ status, body, reply }) => {
    stub_fetch(status, body);
    await expect(client.get_profile()).resolves.toEqual(reply);
  });

  it('rejects when no reply comes', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await expect(client.get_stats()).rejects.toThrow('Failed to fetch');
  });
});
