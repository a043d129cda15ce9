import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const proxy = vi.hoisted(() => ({ calls: [] as unknown[][], answer: 'from the proxy' as string | Error }));
vi.mock('./cloud', () => ({
  complete_via_proxy: vi.fn(async (...args: unknown[]) => {
    proxy.calls.push(args);
    if (proxy.answer instanceof Error) throw proxy.answer;
    return proxy.answer;
  }),
}));

import { chat_lines, collect, FetchFake, on_fake_clock } from './fetch_fake';
import {
  apply_token_budget,
  check_local_server_setup,
  describe_screen,
  delete_local_model,
  generate_local,
  reachable_local_port,
  list_local_models,
  probe_local_server,
  pull_model,
  read_chat_events,
  set_context_size,
  stream_local_chat,
  stream_local_chat_text,
  test_local_model,
  type ChatRequestMessage,
  type StreamEvent,
} from './local_model';
import { set_forced_target } from './route_switch';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

let net: FetchFake;
let logs: string[];

// Each command answers its value; an Error stands for a failure with its message.
function install_answers(answers: Record<string, unknown>) {
  const table = Object.fromEntries(Object.entries(answers).map(([cmd, answer]) => [cmd, answer instanceof Error ? { reject: answer.message } : { value: answer }]));
  return install_ipc(table).calls;
}

function body_of(chunks: Array<string | Uint8Array>): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(c) {
      for (const chunk of chunks) c.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk);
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
  proxy.calls = [];
  proxy.answer = 'from the proxy';
  set_context_size(4096);
  set_forced_target('auto');
});

afterEach(() => {
  remove_ipc();
  delete window.__KIVO_OLLAMA_URL__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('token budget', () => {
  const msg = (role: ChatRequestMessage['role'], n: number, size = 400): ChatRequestMessage => ({ role, content: `${n}`.padEnd(size, '.') });
  const others = (count: number, size = 400) => Array.from({ length: count }, (_, i) => msg(i % 2 ? 'assistant' : 'user', i + 1, size));

  it.each([
    { name: 'under the cap', list: [msg('system', 0), ...others(10, 10)], ctx: 4096, kept: null },
    { name: 'six others over the cap', list: [msg('system', 0), ...others(6, 4000)], ctx: 2048, kept: null },
    { name: 'ten others over the cap', list: [...others(3), msg('system', 0), ...others(7).map((m, i) => ({ ...m, content: `${i + 4}`.padEnd(4000, '.') }))], ctx: 2048, kept: ['0', '1', '2', '7', '8', '9', '10'] },
  ])('$name', ({ list, ctx, kept }) => {
    const out = apply_token_budget(list, ctx);
    if (kept === null) {
      expect(out).toBe(list);
      expect(logs).toEqual([]);
    } else {
      expect(out.map((m) => m.content.replace(/\.+$/, ''))).toEqual(kept);
      expect(out[0]!.role).toBe('system');
      expect(logs[0]).toMatch(/^\[Kivo\] Token budget: est\. \d+ tokens > 1740 cap\. Trimming history\.$/);
    }
  });

  it('counts characters / 4 rounded up against 85 % of the window, rounded down', () => {
    const list = [...others(6), { role: 'user' as const, content: 'x'.repeat(3481 * 4 - 6 * 400) }];
    expect(apply_token_budget(list, 4096)).toHaveLength(7); // 3481 = floor(0.85 × 4096): not above
    list[6]!.content += 'x';
    expect(apply_token_budget(list, 4096)).toHaveLength(6);
  });
});

describe('NDJSON reader', () => {
  const line = (value: unknown) => JSON.stringify(value) + '\n';

  it('yields tool calls before the text of the same line, and ends at done', async () => {
    const events = await collect(
      read_chat_events(
        body_of([
          line({ message: { content: 'Let me look.', tool_calls: [{ id: 'c1', function: { name: 'read_file', arguments: { path: 'a' } } }, { function: {} }] } }),
          '\n',
          'not json\n',
          line({ message: { content: '' }, done: true }),
          line({ message: { content: 'after done' } }),
        ]),
      ),
    );
    expect(events).toEqual<StreamEvent[]>([
      { type: 'tool_call', toolCall: { id: 'c1', function: { name: 'read_file', arguments: { path: 'a' } } } },
      { type: 'tool_call', toolCall: { function: { name: '', arguments: {} } } },
      { type: 'text', content: 'Let me look.' },
      { type: 'done' },
    ]);
  });

  it.each([
    ['an object', { a: 1 }, { a: 1 }],
    ['a text holding an object', '{"a":1}', { a: 1 }],
    ['a text holding a list', '[1,2]', {}],
    ['a text that is no JSON', '{oops', {}],
    ['a list', [1], {}],
    ['a number', 7, {}],
    ['nothing', undefined, {}],
  ])('takes tool arguments given as %s', async (_name, given, expected) => {
    const [event] = await collect(read_chat_events(body_of([line({ message: { tool_calls: [{ id: 5, function: { name: 'x', arguments: given } }] } })])));
    expect(event).toEqual({ type: 'tool_call', toolCall: { function: { name: 'x', arguments: expected } } });
  });

  it('joins pieces cut inside lines and inside characters, and never parses an unfinished last line', async () => {
    const text = line({ message: { content: 'héllo 🌍' } }) + line({ message: { content: 'lost' }, done: true }).slice(0, -1);
    const bytes = new TextEncoder().encode(text);
    const cut = [5, text.indexOf('é') + 1, text.indexOf('🌍') + 2, 60];
    const chunks = [0, ...cut].map((start, i) => bytes.slice(start, cut[i] ?? bytes.length));
    expect(await collect(read_chat_events(body_of(chunks)))).toEqual([{ type: 'text', content: 'héllo 🌍' }]);
  });
});

describe('streaming chat', () => {
  const url = 'http://localhost:11434/api/chat';

  it('sends the system prompt first with the window and keep-alive, and tools only when there are some', async () => {
    net.on('/api/chat', { chunks: chat_lines(['Hi', ' there']) });
    const text = await collect(stream_local_chat_text([{ role: 'user', content: 'hello' }], { system: 'Be kind.', tools: [] }));
    expect(text).toEqual(['Hi', ' there']);
    const sent = JSON.parse(net.requests[0]!.body);
    expect(net.requests[0]!.url).toBe(url);
    expect(net.requests[0]!.headers.get('content-type')).toBe('application/json');
    expect(sent).toEqual({
      model: 'gemma4:e4b',
      messages: [
        { role: 'system', content: 'Be kind.' },
        { role: 'user', content: 'hello' },
      ],
      stream: true,
      keep_alive: -1,
      options: { temperature: 0.7, num_ctx: 4096 },
    });
  });

  it('keeps a background request small, and goes to the given port', async () => {
    set_context_size(16384);
    net.on('/api/chat', { chunks: chat_lines(['ok']) });
    await collect(stream_local_chat([{ role: 'user', content: 'x' }], { isBackground: true, port: 11436, tools: [{ type: 'function' }], temperature: 0.4 }));
    expect(net.requests[0]!.url).toBe('http://localhost:11436/api/chat');
    const sent = JSON.parse(net.requests[0]!.body);
    expect(sent.options).toEqual({ temperature: 0.4, num_ctx: 2048, num_batch: 256, num_predict: 1024 });
    expect(sent.tools).toEqual([{ type: 'function' }]);
  });

  it('shows a tool call in text as a marker line', async () => {
    net.on('/api/chat', { chunks: [JSON.stringify({ message: { content: '', tool_calls: [{ function: { name: 'git_status', arguments: {} } }] } }) + '\n', ...chat_lines(['done'])] });
    expect((await collect(stream_local_chat_text([]))).join('')).toBe('\n__TOOL_CALL__git_status__\ndone');
  });

  it.each([
    { name: '500 three times', replies: [500, 500, 500], sent: 3, waits: [8000, 16000], error: 'Ollama error (500): boom' },
    { name: '500 then an answer', replies: [500, 200], sent: 2, waits: [8000], error: null },
    { name: '404', replies: [404], sent: 1, waits: [], error: 'Ollama error (404): boom' },
  ])('$name', async ({ replies, sent, waits, error }) => {
    net.on('/api/chat', ...replies.map((status) => (status === 200 ? { chunks: chat_lines(['fine']) } : { status, body: 'boom' })));
    const run = collect(stream_local_chat_text([{ role: 'user', content: 'x' }]));
    if (error) await expect(on_fake_clock(run)).rejects.toThrow(error);
    else expect(await on_fake_clock(run)).toEqual(['fine']);
    expect(net.requests).toHaveLength(sent);
    const times = net.requests.map((r) => r.at);
    expect(times.slice(1).map((t, i) => t - times[i]!)).toEqual(waits);
    expect(logs.filter((l) => l.startsWith('[Kivo Ollama]'))).toEqual(
      waits.map((ms, i) => `[Kivo Ollama] /api/chat 500 — retrying (${i + 1}/2, waiting ${ms / 1000}s)...`),
    );
  });

  it('fails at once on a refused connection, and on a reply without a body', async () => {
    net.on('/api/chat', { error: new TypeError('Failed to fetch') });
    await expect(collect(stream_local_chat([]))).rejects.toThrow('Failed to fetch');
    expect(net.requests).toHaveLength(1);
    vi.stubGlobal('fetch', async () => ({ ok: true, status: 200, body: null }) as unknown as Response);
    await expect(collect(stream_local_chat([]))).rejects.toThrow('No response stream');
  });

  it('gives up a try after 300 s and stops at once when cancelled, also during a wait', async () => {
    net.on('/api/chat', { hang: true });
    const timed = collect(stream_local_chat([]));
    await expect(on_fake_clock(timed, 300000)).rejects.toThrow(/aborted due to timeout/);
    expect(net.requests).toHaveLength(1);

    net = new FetchFake().on('/api/chat', { status: 500, body: 'x' });
    vi.stubGlobal('fetch', net.fetch);
    const controller = new AbortController();
    const cancelled = collect(stream_local_chat([], { signal: controller.signal }));
    const settled = cancelled.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(1000);
    controller.abort();
    expect(((await settled) as Error).name).toBe('AbortError');
    expect(net.requests).toHaveLength(1);
  });
});

describe('the time limit of a streaming answer', () => {
  it('lets an answer stream for longer than 300 s while chunks keep coming', async () => {
    net.on('/api/chat', { chunks: chat_lines(['a', 'b', 'c', 'd']), interval_ms: 250000 });
    expect(await on_fake_clock(collect(stream_local_chat_text([])), 1500000)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('ends it as a time-out after a gap of more than 300 s, keeping what came', async () => {
    net.on('/api/chat', { chunks: chat_lines(['a'], false), stay_open: true });
    const pieces: string[] = [];
    let failure: unknown = null;
    const reading = (async () => {
      for await (const piece of stream_local_chat_text([])) pieces.push(piece);
    })().catch((error: unknown) => (failure = error));
    await vi.advanceTimersByTimeAsync(299000);
    expect(pieces).toEqual(['a']);
    expect(failure).toBeNull();
    await vi.advanceTimersByTimeAsync(2000);
    await reading;
    expect(failure).toMatchObject({ name: 'TimeoutError' });
    expect(net.requests).toHaveLength(1);
  });
});

describe('generation', () => {
  it('answers the response text and leaves out a system prompt that was not given', async () => {
    net.on('/api/generate', { body: JSON.stringify({ response: 'forty-two' }) });
    expect(await generate_local('q', { model: 'm', port: 11435 })).toBe('forty-two');
    expect(net.requests[0]!.url).toBe('http://localhost:11435/api/generate');
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ model: 'm', prompt: 'q', stream: false, options: { temperature: 0.7 } });
  });

  it.each([
    { name: 'a stopped server', reply: { error: new TypeError('Failed to fetch') }, flag: null },
    { name: 'a crashing server', reply: { status: 500, body: 'model failed to load' }, flag: 'generate:Ollama error (500): model failed to load' },
  ])('against $name: three tries, then the proxy', async ({ reply, flag }) => {
    const calls = install_answers({ flag_ollama_crash: null });
    net.on('/api/generate', reply);
    expect(await on_fake_clock(generate_local('q', { system: 's' }))).toBe('from the proxy');
    const times = net.requests.map((r) => r.at);
    expect([times[1]! - times[0]!, times[2]! - times[1]!]).toEqual([8000, 16000]);
    expect(calls.filter((c) => c.cmd === 'flag_ollama_crash').map((c) => (c.args as { errorHint: string }).errorHint)).toEqual(flag ? [flag] : []);
    expect(proxy.calls).toEqual([['q', 's', undefined]]);
    expect(logs).toContain('[Kivo Ollama] generate() local exhausted, trying cloud fallback...');
  });

  it('keeps to the local failure when the routing switch says local', async () => {
    set_forced_target('local');
    net.on('/api/generate', { status: 500, body: 'boom' });
    await expect(on_fake_clock(generate_local('q'))).rejects.toThrow('Ollama error (500): boom');
    expect(proxy.calls).toEqual([]);
  });

  it('keeps to the local failure when the caller forbids the cloud', async () => {
    net.on('/api/generate', { error: new TypeError('Failed to fetch') });
    await expect(on_fake_clock(generate_local('q', { allowCloudFallback: false }))).rejects.toThrow('Failed to fetch');
    expect(net.requests).toHaveLength(3);
    expect(proxy.calls).toEqual([]);
  });

  it('fails only when the proxy fails too', async () => {
    proxy.answer = new Error('Local Ollama and cloud fallback both failed');
    net.on('/api/generate', { status: 503, body: '' });
    await expect(on_fake_clock(generate_local('q'))).rejects.toThrow('Local Ollama and cloud fallback both failed');
  });
});

describe('reachable_local_port', () => {
  it.each([
    { wanted: 11436, answering: [11434, 11436], port: 11436 },
    { wanted: 11436, answering: [11434], port: 11434 },
    { wanted: 11434, answering: [11435, 11434], port: 11434 },
    { wanted: 11436, answering: [11434, 11435], port: 11435 },
    { wanted: 11436, answering: [], port: 11436 },
  ])('wants $wanted with servers on $answering: $port', async ({ wanted, answering, port }) => {
    expect(await reachable_local_port(wanted, async (p) => answering.includes(p))).toBe(port);
  });
});

describe('probe, list and model test', () => {
  it.each([
    { reply: { body: JSON.stringify({ models: [{ name: 'a' }] }) }, probe: { serverOnline: true, modelReady: true } },
    { reply: { body: JSON.stringify({ models: [] }) }, probe: { serverOnline: true, modelReady: false, error: 'No models installed' } },
    { reply: { body: '{}' }, probe: { serverOnline: true, modelReady: false, error: 'No models installed' } },
    { reply: { status: 500, body: '' }, probe: { serverOnline: false, modelReady: false } },
    { reply: { error: new TypeError('Failed to fetch') }, probe: { serverOnline: false, modelReady: false } },
  ])('probes $probe', async ({ reply, probe }) => {
    window.__KIVO_OLLAMA_URL__ = 'http://localhost:9999/';
    net.on('/api/tags', reply);
    expect(await probe_local_server()).toEqual(probe);
    expect(net.requests[0]!.url).toBe('http://localhost:9999/api/tags');
  });

  it('lists the installed models, or none', async () => {
    net.on('/api/tags', { body: JSON.stringify({ models: [{ name: 'qwen3:8b', size: 5, details: { parameter_size: '8B' } }, { size: 1 }] }) }, { status: 500 });
    expect(await list_local_models()).toEqual([{ name: 'qwen3:8b', size: 5, details: { parameter_size: '8B' } }]);
    expect(await list_local_models()).toEqual([]);
  });

  it.each([
    { name: 'a failed load', reply: { status: 500, body: '{"error":"model failed to load"}' }, error: /^Model failed to load — .* check https:\/\/ollama\.com for updates\.$/ },
    { name: 'another status', reply: { status: 404, body: 'nope' }, error: /^Ollama error: 404$/ },
    { name: 'a time-out', reply: { hang: true }, error: /^Model loading timed out — Ollama may still be starting\. Will retry automatically\.$/ },
    { name: 'a refused connection', reply: { error: new TypeError('Failed to fetch') }, error: /^Failed to fetch$/ },
  ])('fails the model test on $name after three tries 5 s and 10 s apart', async ({ reply, error }) => {
    net.on('/api/chat', reply);
    const result = await on_fake_clock(test_local_model('gemma4:e4b'), 400000);
    expect(result.ok).toBe(false);
    expect(result.error).toMatch(error);
    const times = net.requests.map((r) => r.at);
    const gaps = times.slice(1).map((t, i) => t - times[i]!);
    const own = reply.hang ? 120000 : 0;
    expect(gaps).toEqual([own + 5000, own + 10000]);
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ model: 'gemma4:e4b', messages: [{ role: 'user', content: 'hi' }], stream: false, options: { num_ctx: 2048, num_predict: 1 } });
  });

  it('passes with the first installed model, and skips the test on a crash warning', async () => {
    net.on('/api/tags', { body: JSON.stringify({ models: [{ name: 'first' }, { name: 'second' }] }) });
    net.on('/api/chat', { body: '{}' });
    expect(await test_local_model()).toEqual({ ok: true, workingModel: 'first' });

    install_answers({ check_ollama_warning: '0.20.5' });
    expect(await test_local_model('x')).toEqual({ ok: false, error: 'metal_compat' });
    expect(logs).toContain('[Kivo] Model test skipped — M5 Metal bug detected, using cloud fallback');

    install_answers({ check_ollama_warning: '' });
    net = new FetchFake().on('/api/tags', { body: '{"models":[]}' });
    vi.stubGlobal('fetch', net.fetch);
    expect(await test_local_model()).toEqual({ ok: false, error: 'No models installed' });
  });
});

describe('download and removal', () => {
  it('hands each progress line on and answers whether the stream ran to its end without an error', async () => {
    net.on(
      '/api/pull',
      { chunks: ['{"status":"pulling manifest"}\n{"status":"pulling', ' abc","total":10,"completed":4}\nbad\n{}\n{"status":"success"}\n'] },
      { chunks: ['{"status":"pulling manifest"}\n{"error":"pull model manifest: file does not exist"}\n{"status":"x"}\n'] },
      { chunks: ['{"status":"x"}\n'], break_after: true },
      { status: 500, body: '' },
    );
    const seen: unknown[] = [];
    expect(await pull_model('m', (...args) => seen.push(args))).toBe(true);
    expect(seen).toEqual([
      ['pulling manifest', undefined, undefined],
      ['pulling abc', 4, 10],
      ['', undefined, undefined],
      ['success', undefined, undefined],
    ]);
    expect(JSON.parse(net.requests[0]!.body)).toEqual({ name: 'm', stream: true });
    seen.length = 0;
    expect(await pull_model('m', (...args) => seen.push(args))).toBe(false);
    expect(seen).toEqual([['pulling manifest', undefined, undefined]]);
    expect(await pull_model('m', () => {})).toBe(false);
    expect(await pull_model('m', () => {})).toBe(false);
  });

  it('removes a model on the default port without a content type', async () => {
    net.on('/api/delete', { body: '' });
    await delete_local_model('qwen3:8b');
    const [sent] = net.requests;
    expect(sent!.url).toBe('http://localhost:11434/api/delete');
    expect(sent!.method).toBe('DELETE');
    expect(sent!.body).toBe('{"name":"qwen3:8b"}');
    // What fetch would add for this body: nothing, as a Blob without a type carries none.
    expect(new Request('http://x/', { method: 'POST', body: sent!.raw_body ?? null }).headers.get('content-type')).toBeNull();
  });
});

describe('screen description', () => {
  it('asks the observer model for a short line, and says "same" when it cannot', async () => {
    localStorage.setItem('kivo_model_overrides', '{"observer":"cloud"}');
    net.on('/api/chat', { body: JSON.stringify({ message: { content: `  ${'w'.repeat(250)}  ` } }) }, { body: '{"message":{"content":" "}}' }, { status: 500, body: '' });
    expect(await describe_screen('Describe.', 'Mail', 42, 'BASE64')).toBe('w'.repeat(200));
    expect(JSON.parse(net.requests[0]!.body)).toEqual({
      model: 'gemma4:e2b',
      messages: [
        { role: 'system', content: 'Describe.' },
        { role: 'user', content: 'App: Mail, idle: 42s', images: ['BASE64'] },
      ],
      stream: false,
      think: false,
      options: { num_predict: 60, temperature: 0.3, num_ctx: 2048 },
    });
    expect(await describe_screen('s', 'a', 1, 'i')).toBe('same');
    expect(await describe_screen('s', 'a', 1, 'i')).toBe('same');
    localStorage.clear();
  });
});

describe('setup check', () => {
  const tags = (models: unknown[]) => ({ body: JSON.stringify({ models }) });

  it.each([
    { version: '0.20.3', state: 'ready', message: '' },
    { version: '0.20.2', state: 'outdated', message: 'Ollama 0.20.2 is too old. Kivo requires 0.20.3 or newer.' },
    { version: '0.19.9', state: 'outdated', message: 'Ollama 0.19.9 is too old. Kivo requires 0.20.3 or newer.' },
    { version: '0.21.0', state: 'ready', message: '' },
    { version: '1.0.0', state: 'ready', message: '' },
    { version: '7', state: 'ready', message: '' },
  ])('version $version → $state', async ({ version, state, message }) => {
    net.on('/api/tags', tags([{ name: 'a' }]));
    net.on('/api/version', { body: JSON.stringify({ version }) });
    expect(await check_local_server_setup()).toEqual({ state, message, heard: 'answered' });
  });

  it('finds a crashing 0.20.4 by the machine or by a probe, and flags the crash', async () => {
    net.on('/api/tags', tags([]));
    net.on('/api/version', { body: '{"version":"0.20.4"}' });
    install_answers({ get_system_info: { metalStrict: true, chipGen: 'M5' } });
    expect(await check_local_server_setup()).toEqual({
      state: 'crashing',
      message: 'Ollama 0.20.4 crashes on your M5 Mac (Metal 4 bug). Local models will auto-fallback to cloud. Fix it with one click below.',
      heard: 'answered',
    });

    const calls = install_answers({ get_system_info: { metalStrict: false }, flag_ollama_crash: null });
    net.on('/api/chat', { status: 500, body: 'x'.repeat(150) });
    expect((await check_local_server_setup()).state).toBe('crashing');
    expect(calls.find((c) => c.cmd === 'flag_ollama_crash')?.args).toEqual({ errorHint: `500:${'x'.repeat(100)}` });
  });

  it('is not installed when nothing answers outside the desktop, without a model when the list is empty', async () => {
    net.on('/api/tags', { error: new TypeError('Failed to fetch') });
    expect(await check_local_server_setup()).toEqual({ state: 'not_installed', message: '', heard: 'unreachable' });
    net = new FetchFake().on('/api/tags', tags([])).on('/api/version', { status: 404 });
    vi.stubGlobal('fetch', net.fetch);
    expect(await check_local_server_setup()).toEqual({ state: 'installed_no_model', message: '', heard: 'answered' });
    net = new FetchFake().on('/api/tags', { status: 500, body: '' });
    vi.stubGlobal('fetch', net.fetch);
    expect(await check_local_server_setup()).toEqual({ state: 'not_installed', message: '', heard: 'answered' });
  });

  it('says the check heard no answer when the model list does not come within 3 s', async () => {
    vi.useFakeTimers();
    try {
      net.on('/api/tags', { hang: true });
      const outcome = check_local_server_setup();
      await vi.advanceTimersByTimeAsync(3000);
      expect(await outcome).toEqual({ state: 'not_installed', message: '', heard: 'timed_out' });
    } finally {
      vi.useRealTimers();
    }
  });
});
