import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const account = vi.hoisted(() => ({ refresh: null as string | null, renewed: null as { accessToken: string; refreshToken: string } | null, renewals: 0 }));
// The account client renews with the refresh token it keeps; without one there is no renewal.
vi.mock('../account/account_client', () => ({
  refresh_session: vi.fn(async () => {
    if (!account.refresh) return null;
    account.renewals++;
    return account.renewed;
  }),
}));

import { API_BASE } from '../env';
import {
  clamp_max_tokens,
  complete_via_proxy,
  DEFAULT_CLOUD_CONFIG,
  load_cloud_config,
  load_cloud_settings,
  read_event_text,
  retry_after_ms,
  save_cloud_config,
  stream_cloud_proxy,
  stream_hosted_api,
  test_hosted_key,
  type CloudConfig,
} from './cloud';
import { collect, event_lines, FetchFake, on_fake_clock, type FakeReply } from './fetch_fake';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

let net: FetchFake;
let logs: string[];
const PROXY = `${API_BASE}/api/chat/stream`;
const HOSTED = 'https://api.anthropic.com/v1/messages';
const CONFIG: CloudConfig = { apiKey: 'sk-user', model: 'claude-opus-4-6', maxTokens: 2048 };


function body_of(text: string[]): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(c) {
      for (const t of text) c.enqueue(encoder.encode(t));
      c.close();
    },
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  net = new FetchFake();
  vi.stubGlobal('fetch', net.fetch);
  logs = [];
  const keep = (...parts: unknown[]) => void logs.push(parts.map(String).join(' '));
  vi.spyOn(console, 'log').mockImplementation(keep);
  vi.spyOn(console, 'warn').mockImplementation(keep);
  account.refresh = null;
  account.renewed = null;
  account.renewals = 0;
});

afterEach(() => {
  remove_ipc();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('event-stream reader', () => {
  it('yields the text of content deltas only, across chunk borders, and stops at [DONE]', async () => {
    const delta = (text: unknown) => `data: ${JSON.stringify({ type: 'content_block_delta', delta: { type: 'text_delta', text } })}`;
    const stream = [
      'event: message_start\ndata: {"type":"message_start"}\n\n',
      `${delta('Hel')}\n\n${delta('lo')}`.slice(0, 70),
      `${delta('Hel')}\n\n${delta('lo')}\r\n`.slice(70),
      'data: {oops\n',
      `${delta('')}\n${delta(5)}\ndata:{"type":"content_block_delta","delta":{"text":"no blank"}}\n`,
      'data: {"type":"message_stop"}\n',
      'data: [DONE]\n',
      `${delta('after done')}\n`,
    ];
    expect(await collect(read_event_text(body_of(stream)))).toEqual(['Hel', 'lo']);
  });

  it('drops a last line that never ends', async () => {
    expect(await collect(read_event_text(body_of([...event_lines(['a'], false), 'data: {"type":"content_block_delta","delta":{"text":"b"}}'])))).toEqual(['a']);
  });
});

describe('hosted API', () => {
  it('sends the key, the versions and the system prompt as a cacheable block', async () => {
    net.on(HOSTED, { chunks: event_lines(['Hi', '!']) });
    expect(await collect(stream_hosted_api([{ role: 'user', content: 'hello' }], CONFIG, 'Be brief.'))).toEqual(['Hi', '!']);
    const [sent] = net.requests;
    expect(Object.fromEntries(sent!.headers)).toEqual({
      'content-type': 'application/json',
      'x-api-key': 'sk-user',
      'anthropic-version': '2023-06-01',
      'anthropic-beta': 'prompt-caching-2024-07-31',
      'anthropic-dangerous-direct-browser-access': 'true',
    });
    expect(JSON.parse(sent!.body)).toEqual({
      model: 'claude-opus-4-6',
      max_tokens: 2048,
      stream: true,
      system: [{ type: 'text', text: 'Be brief.', cache_control: { type: 'ephemeral' } }],
      messages: [{ role: 'user', content: 'hello' }],
    });
  });

  it('leaves out an empty system prompt and fails on an error status with its body', async () => {
    net.on(HOSTED, { status: 401, body: '{"error":"invalid x-api-key"}' });
    await expect(collect(stream_hosted_api([], { ...CONFIG, model: '', maxTokens: 0 }, ''))).rejects.toThrow('Claude API error (401): {"error":"invalid x-api-key"}');
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ model: 'claude-sonnet-4-6', max_tokens: 4096, stream: true, messages: [] });
  });

  it('tests a key with the same browser-access header as the stream', async () => {
    net.on(HOSTED, { body: '{}' }, { status: 401, body: '' });
    expect(await test_hosted_key('sk-1')).toBe('success');
    expect(await test_hosted_key('sk-1')).toBe('error');
    const sent = net.requests[0]!;
    expect(sent.headers.get('anthropic-dangerous-direct-browser-access')).toBe('true');
    expect(sent.headers.get('x-api-key')).toBe('sk-1');
    expect(JSON.parse(sent.body)).toEqual({ model: 'claude-sonnet-4-6', max_tokens: 10, messages: [{ role: 'user', content: 'Say OK' }] });
    vi.stubGlobal('fetch', new FetchFake().on(HOSTED, { error: new TypeError('Failed to fetch') }).fetch);
    expect(await test_hosted_key('sk-1')).toBe('error');
  });
});

describe('chat proxy', () => {
  const ok: FakeReply = { chunks: event_lines(['fine']) };
  const status = (code: number, headers: Record<string, string> = {}): FakeReply => ({ status: code, body: `said ${code}`, headers });

  it.each([
    { name: '503 then success', replies: [status(503), ok], waits: [1000], error: null, log: '[Kivo Cloud] Server error (503). Retrying in 1s (attempt 1/3)' },
    { name: '500, 502, 500', replies: [status(500), status(502), status(500)], waits: [1000, 2000], error: 'Cloud proxy error (500): said 500', log: null },
    { name: 'retry-after 3', replies: [status(429, { 'retry-after': '3' }), ok], waits: [3000], error: null, log: '[Kivo Cloud] Rate limited (429). Retrying in 3s (attempt 1/3)' },
    { name: 'retry-after as a date', replies: [status(429, { 'retry-after': 'Wed, 21 Oct 2026 07:28:00 GMT' }), status(429), ok], waits: [2000, 4000], error: null, log: null },
    { name: 'retry-after of an hour', replies: [status(429, { 'retry-after': '3600' }), ok], waits: [60000], error: null, log: null },
    { name: '429 three times', replies: [status(429), status(429), status(429)], waits: [2000, 4000], error: 'Cloud proxy error (429): said 429', log: null },
    { name: '400', replies: [status(400)], waits: [], error: 'Cloud proxy error (400): said 400', log: null },
    { name: '401 without a refresh token', replies: [status(401)], waits: [], error: 'Cloud proxy error (401): said 401', log: null },
  ])('$name', async ({ replies, waits, error, log }) => {
    net.on(PROXY, ...replies);
    const run = collect(stream_cloud_proxy([{ role: 'user', content: 'q' }], 'tok', { model: '', maxTokens: 0 }, 'sys'));
    if (error) await expect(on_fake_clock(run, 200000)).rejects.toThrow(error);
    else expect(await on_fake_clock(run, 200000)).toEqual(['fine']);
    const times = net.requests.map((r) => r.at);
    expect(times.slice(1).map((t, i) => t - times[i]!)).toEqual(waits);
    if (log) expect(logs).toContain(log);
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ model: 'claude-sonnet-4-6', max_tokens: 4096, system: 'sys', messages: [{ role: 'user', content: 'q' }] });
    expect(net.requests[0]!.headers.get('authorization')).toBe('Bearer tok');
  });

  it('renews the session once on the first 401 and sends the same request again within the try', async () => {
    account.refresh = 'r-1';
    account.renewed = { accessToken: 'fresh', refreshToken: 'r-2' };
    net.on(PROXY, status(401), status(503), ok);
    expect(await on_fake_clock(collect(stream_cloud_proxy([], 'stale', DEFAULT_CLOUD_CONFIG)), 120000)).toEqual(['fine']);
    expect(net.requests.map((r) => r.headers.get('authorization'))).toEqual(['Bearer stale', 'Bearer fresh', 'Bearer fresh']);
    expect(account.renewals).toBe(1);
    expect(net.requests[1]!.body).toBe(net.requests[0]!.body);
  });

  it('fails a second 401 at once, and refuses to start once cancelled', async () => {
    account.refresh = 'r-1';
    account.renewed = { accessToken: 'fresh', refreshToken: 'r-2' };
    net.on(PROXY, status(401), status(401));
    await expect(collect(stream_cloud_proxy([], 'stale', DEFAULT_CLOUD_CONFIG))).rejects.toThrow('Cloud proxy error (401): said 401');
    expect(net.requests).toHaveLength(2);

    const controller = new AbortController();
    controller.abort();
    await expect(collect(stream_cloud_proxy([], 'tok', DEFAULT_CLOUD_CONFIG, '', controller.signal))).rejects.toThrow('Aborted');
    expect(net.requests).toHaveLength(2);
  });

  it('reads retry-after as whole seconds up to a minute', () => {
    expect([null, '', '0', '-2', 'soon', '3', '1.5', '61', '0x10', '1e2', ' 4 ', 'Infinity'].map(retry_after_ms)).toEqual([
      null,
      null,
      null,
      null,
      null,
      3000,
      1500,
      60000,
      null,
      null,
      4000,
      null,
    ]);
  });
});

describe('one-shot completion', () => {
  it('joins the pieces, with the stored token and the small model', async () => {
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'stored', refreshToken: 'r' }));
    net.on(PROXY, { chunks: event_lines(['4', '2']) });
    expect(await complete_via_proxy('q', 's')).toBe('42');
    expect(net.requests[0]!.headers.get('authorization')).toBe('Bearer stored');
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ model: 'claude-haiku-4-5-20251001', max_tokens: 512, system: 's', messages: [{ role: 'user', content: 'q' }] });
    expect(logs).toContain('[Kivo Ollama] Cloud fallback succeeded (2 chars)');
  });

  it.each([
    { name: 'without a token', token: null, reply: null, cause: 'No auth token — cannot fallback to cloud' },
    { name: 'on an error status', token: 't', reply: { status: 502, body: '' }, cause: 'Cloud error: 502' },
  ])('fails $name with one text', async ({ token, reply, cause }) => {
    if (token) localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: token, refreshToken: 'r' }));
    if (reply) net.on(PROXY, reply);
    await expect(complete_via_proxy('q')).rejects.toThrow('Local Ollama and cloud fallback both failed');
    expect(logs).toContain(`[Kivo Ollama] Cloud fallback also failed: ${cause}`);
  });
});

describe('cloud settings', () => {
  function install_secret_store(fail = false) {
    const secrets = new Map<string, string>();
    const { calls } = install_ipc(
      {},
      {
        otherwise: (cmd, args) => {
          if (fail) throw 'Secret store unavailable: no session bus';
          const { key, value } = args as { key: string; value?: string | null };
          if (cmd === 'secret_get') return secrets.get(key) ?? null;
          if (cmd === 'secret_set') value ? secrets.set(key, value) : secrets.delete(key);
          return null;
        },
      },
    );
    return { secrets, calls };
  }

  it('keeps the key in the protected store and the rest in local storage', async () => {
    const { secrets } = install_secret_store();
    const saved = await save_cloud_config({ apiKey: ' sk-secret ', model: 'claude-opus-4-6', maxTokens: 100000 });
    expect(saved).toEqual({ apiKey: 'sk-secret', model: 'claude-opus-4-6', maxTokens: 32768 });
    expect(secrets.get('hosted_api_key')).toBe('sk-secret');
    expect(JSON.parse(localStorage.getItem('kivo_cloud_config')!)).toEqual({ model: 'claude-opus-4-6', maxTokens: 32768 });
    expect(JSON.stringify({ ...localStorage })).not.toContain('sk-secret');
    expect(await load_cloud_config()).toEqual(saved);

    await save_cloud_config({ ...saved, apiKey: '' });
    expect(secrets.has('hosted_api_key')).toBe(false);
  });

  it('refuses to save a key the store cannot take, changes nothing, and loads none from it', async () => {
    localStorage.setItem('kivo_cloud_config', JSON.stringify({ model: 'claude-haiku-4-5-20251001', maxTokens: 1024 }));
    install_secret_store(true);
    await expect(save_cloud_config({ apiKey: 'sk-secret', model: 'claude-opus-4-6', maxTokens: 8192 })).rejects.toBe('Secret store unavailable: no session bus');
    expect(JSON.parse(localStorage.getItem('kivo_cloud_config')!)).toEqual({ model: 'claude-haiku-4-5-20251001', maxTokens: 1024 });
    expect(JSON.stringify({ ...localStorage })).not.toContain('sk-secret');
    expect((await load_cloud_config()).apiKey).toBe('');
  });

  it('reports a save that local storage refuses, and changes nothing', async () => {
    localStorage.setItem('kivo_cloud_config', JSON.stringify({ model: 'claude-haiku-4-5-20251001', maxTokens: 1024 }));
    const { secrets } = install_secret_store();
    const real_set = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    try {
      await expect(save_cloud_config({ apiKey: 'sk-secret', model: 'claude-opus-4-6', maxTokens: 8192 })).rejects.toThrow(
        'Could not save: the page storage is full or turned off.',
      );
    } finally {
      Storage.prototype.setItem = real_set;
    }
    expect(secrets.has('hosted_api_key')).toBe(false);
    expect(load_cloud_settings()).toMatchObject({ model: 'claude-haiku-4-5-20251001', maxTokens: 1024 });
  });

  it('outside the desktop keeps the key for this page only', async () => {
    await save_cloud_config({ apiKey: 'sk-page', model: 'm', maxTokens: 512 });
    expect(load_cloud_settings()).toEqual({ apiKey: 'sk-page', model: 'm', maxTokens: 512 });
    expect(JSON.stringify({ ...localStorage })).not.toContain('sk-page');
    await save_cloud_config({ apiKey: '', model: 'm', maxTokens: 512 });
  });

  it('reads an unreadable stored value as the defaults', () => {
    localStorage.setItem('kivo_cloud_config', '{not json');
    expect(load_cloud_settings()).toEqual(DEFAULT_CLOUD_CONFIG);
  });

  it.each([
    [4096, 4096],
    [100, 256],
    [40000, 32768],
    ['', 4096],
    ['  ', 4096],
    ['1000', 1000],
    ['abc', 4096],
    [Number.NaN, 4096],
    [300.6, 301],
  ])('clamps max tokens %j to %j', (given, expected) => {
    expect(clamp_max_tokens(given)).toBe(expected);
  });
});
