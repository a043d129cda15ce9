import { afterEach, describe, expect, it, vi } from 'vitest';
import { failure_text, read_json_body, read_json_object, service_fetch, thrown_text, type ServiceRequest } from './service';
import { API_BASE } from '../env';

interface Sent {
  url: string;
  init: RequestInit;
}

function stub_fetch(answer: (init: RequestInit) => Promise<Response> = async () => new Response('{}')): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return answer(init);
    }),
  );
  return sent;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('service_fetch', () => {
  const JSON_TYPE = { 'Content-Type': 'application/json' };
  it.each<{ name: string; request: ServiceRequest; method: string; headers: Record<string, string> | undefined; credentials?: RequestCredentials; body?: string }>([
    { name: 'a bare request', request: {}, method: 'GET', headers: JSON_TYPE },
    { name: 'a plain GET stays a simple request', request: { plain: true }, method: 'GET', headers: undefined },
    { name: 'a plain POST names its JSON', request: { plain: true, method: 'POST', body: { a: 1 } }, method: 'POST', headers: JSON_TYPE, body: '{"a":1}' },
    {
      name: 'the bearer token and the cookies',
      request: { access_token: 'tok', credentials: 'include' },
      method: 'GET',
      headers: { ...JSON_TYPE, Authorization: 'Bearer tok' },
      credentials: 'include',
    },
    { name: 'no token, no bearer', request: { access_token: null, credentials: 'omit' }, method: 'GET', headers: JSON_TYPE, credentials: 'omit' },
    {
      name: "the caller's headers under the token",
      request: { headers: { 'X-Extra': 'yes', Authorization: 'Basic x' }, access_token: 'tok' },
      method: 'GET',
      headers: { ...JSON_TYPE, 'X-Extra': 'yes', Authorization: 'Bearer tok' },
    },
    { name: 'a falsy JSON body is still sent', request: { method: 'PUT', body: 0 }, method: 'PUT', headers: JSON_TYPE, body: '0' },
    { name: 'JSON text goes as it is', request: { method: 'POST', json_text: '{"b": 2}' }, method: 'POST', headers: JSON_TYPE, body: '{"b": 2}' },
  ])('$name', async ({ request, method, headers, credentials, body }) => {
    const sent = stub_fetch();
    await service_fetch('/api/x?y=1', request);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.url).toBe(`${API_BASE}/api/x?y=1`);
    expect(sent[0]!.init.method).toBe(method);
    expect(sent[0]!.init.headers).toEqual(headers);
    expect(sent[0]!.init.credentials).toBe(credentials);
    expect(sent[0]!.init.body).toBe(body);
  });

  // A request that never answers ends by its signal.
  const hanging = (init: RequestInit) =>
    new Promise<Response>((_resolve, reject) => {
      const signal = init.signal!;
      signal.addEventListener('abort', () => reject(signal.reason));
    });

  it('abandons a request that outlives its time limit', async () => {
    stub_fetch(hanging);
    await expect(service_fetch('/api/slow', { time_limit_ms: 1 })).rejects.toMatchObject({ name: 'TimeoutError' });
  });

  it("ends at the caller's signal while a time limit is also set", async () => {
    stub_fetch(hanging);
    const caller = new AbortController();
    const request = service_fetch('/api/slow', { signal: caller.signal, time_limit_ms: 3_600_000 });
    caller.abort(new Error('closed'));
    await expect(request).rejects.toThrow('closed');
  });

  it('passes the caller signal itself when there is no time limit', async () => {
    const sent = stub_fetch();
    const caller = new AbortController();
    await service_fetch('/api/x', { signal: caller.signal });
    expect(sent[0]!.init.signal).toBe(caller.signal);
  });
});

describe('reading answers', () => {
  it.each([
    { text: '{"user":{"id":"u"}}', body: { json: true, value: { user: { id: 'u' } } }, object: { user: { id: 'u' } } },
    { text: 'null', body: { json: true, value: null }, object: null },
    { text: '[1,2]', body: { json: true, value: [1, 2] }, object: null },
    { text: '"text"', body: { json: true, value: 'text' }, object: null },
    { text: '', body: { json: false }, object: null },
    { text: '<html>Bad gateway</html>', body: { json: false }, object: null },
  ])('reads $text', async ({ text, body, object }) => {
    expect(await read_json_body(new Response(text))).toEqual(body);
    expect(await read_json_object(new Response(text))).toEqual(object);
  });

  it.each([
    { body: { json: true as const, value: { error: 'Email taken' } }, text: 'Email taken' },
    { body: { json: true as const, value: { error: '' } }, text: 'HTTP 409' },
    { body: { json: true as const, value: { error: 42 } }, text: 'HTTP 409' },
    { body: { json: true as const, value: null }, text: 'HTTP 409' },
    { body: { json: false as const }, text: 'Not JSON' },
  ])('a failure answer $body.value reads as "$text"', ({ body, text }) => {
    expect(failure_text(body, 'HTTP 409', 'Not JSON')).toBe(text);
  });

  it.each([
    { error: new TypeError('Failed to fetch'), text: 'Failed to fetch' },
    { error: new Error(''), text: 'Network error' },
    { error: 'offline', text: 'offline' },
    { error: undefined, text: 'Network error' },
  ])('a request without an answer ($error) reads as "$text"', ({ error, text }) => {
    expect(thrown_text(error)).toBe(text);
  });
});
