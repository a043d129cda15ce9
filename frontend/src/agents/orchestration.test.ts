import { afterEach, describe, expect, it, vi } from 'vitest';
import { FetchFake } from '../chat/fetch_fake';
import { is_complex_request, orchestrate_request, read_outcome, until_aborted } from './orchestration';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';

// The text made up to a length with a filler that holds no listed word.
const pad = (text: string, length: number) => `${text} ${'z'.repeat(length - text.length - 1)}`;

describe('is_complex_request', () => {
  it.each([
    ['too short, however many complex words', 'analyze and compare it', false],
    ['small talk under 100 characters wins over two complex words', pad('thanks, please analyze and compare these', 90), false],
    ['the same request over 100 characters counts its two complex words', pad('thanks, please analyze and compare these', 150), true],
    ['one complex word with a numbered item', pad('Please review these: 1. the parser', 150), true],
    ['one complex word and nothing else', pad('Please review the parser code', 150), false],
    ['one complex word with "and then"', pad('Please review the parser and   then the lexer', 150), true],
    ['one complex word with a ";" before a word', pad('Please review the parser;lexer', 150), true],
    ['one complex word with a whole word "Moreover"', pad('Please review the parser. Moreover the lexer', 150), true],
    ['"also" inside a word is no list sign', pad('Please review the parser, lexer, calsoft', 150), false],
    ['"know" holds "no" and counts as small talk', pad('Do you know how to refactor and debug this', 80), false],
    ['any text over 200 characters', 'z'.repeat(201), true],
  ])('%s', (_name, text, complex) => {
    expect(is_complex_request(text)).toBe(complex);
  });
});

describe('reading the answer of orchestrate', () => {
  it('takes both spellings of every key and defaults the rest', () => {
    expect(
      read_outcome({
        task_id: 't1',
        subtask_results: [{ id: 's1', description: 'a', tools: ['read_file', 3], requires_cloud: true, status: 'COMPLETED', result: 'r' }],
        final_response: 'done',
        agents_used: 2,
        duration_ms: 1500,
      }),
    ).toEqual({
      taskId: 't1',
      subtaskResults: [{ id: 's1', description: 'a', tools: ['read_file'], requiresCloud: true, status: 'completed', result: 'r' }],
      finalResponse: 'done',
      agentsUsed: 2,
      durationMs: 1500,
    });
    expect(read_outcome({ taskId: 't2', subtaskResults: [{ requiresCloud: true, result: null }], finalResponse: 'x', agentsUsed: 3, durationMs: 9 })).toEqual({
      taskId: 't2',
      subtaskResults: [{ id: '', description: '', tools: [], requiresCloud: true, status: 'pending' }],
      finalResponse: 'x',
      agentsUsed: 3,
      durationMs: 9,
    });
    for (const wrong of [null, 'text', [1], { subtask_results: 'no list', agents_used: '2' }]) {
      expect(read_outcome(wrong)).toEqual({ taskId: '', subtaskResults: [], finalResponse: '', agentsUsed: 0, durationMs: 0 });
    }
  });

  it.each([
    ['Failed', 'failed'],
    ['running', 'running'],
    ['done', 'pending'],
    [{ Completed: null }, 'completed'],
    [{ FAILED: { reason: 'x' }, running: 1 }, 'failed'],
    [{ waiting: true }, 'pending'],
    [{}, 'pending'],
    [7, 'pending'],
    [['completed'], 'pending'],
  ])('reads the status %j as %s', (status, read) => {
    expect(read_outcome({ subtask_results: [{ status }] }).subtaskResults[0]!.status).toBe(read);
  });
});

describe('orchestrate_request', () => {
  afterEach(() => {
    remove_ipc();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('in the desktop fails with the command error, or a fixed text when it has none', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reject = { value: 'Ollama is offline' as unknown };
    install_ipc({}, { otherwise: () => Promise.reject(reject.value) });
    await expect(orchestrate_request('x')).rejects.toThrow('Ollama is offline');
    reject.value = {};
    await expect(orchestrate_request('x')).rejects.toThrow('Orchestration failed — is Ollama running?');
  });

  it('outside the desktop asks the local model once and answers as one agent', async () => {
    const net = new FetchFake().on('/api/chat', { body: JSON.stringify({ message: { content: '' } }) });
    vi.stubGlobal('fetch', net.fetch);
    const outcome = await orchestrate_request('plan my week');
    expect(outcome).toMatchObject({
      finalResponse: 'No response generated.',
      agentsUsed: 1,
      subtaskResults: [{ id: 'single-agent', description: 'plan my week', status: 'completed', result: 'No response generated.' }],
    });
    expect(outcome.taskId).toMatch(/^browser-\d+$/);
    expect(JSON.parse(net.sent('/api/chat')[0]!.body)).toEqual({
      model: 'gemma4',
      messages: [
        { role: 'system', content: 'You are Kivo, a helpful AI assistant. Provide a thorough, well-structured response.' },
        { role: 'user', content: 'plan my week' },
      ],
      stream: false,
      options: { temperature: 0.7, num_ctx: 8192 },
    });
    net.on('/api/chat', { status: 503, body: 'busy' });
    await expect(orchestrate_request('plan my week')).rejects.toThrow('Ollama error (503)');
  });

  it('lets Stop end the wait while the work goes on', async () => {
    let finish: (v: string) => void = () => {};
    const work = new Promise<string>((resolve) => (finish = resolve));
    const stop = new AbortController();
    const waiting = until_aborted(work, stop.signal);
    stop.abort(new DOMException('stopped', 'AbortError'));
    await expect(waiting).rejects.toThrow('stopped');
    finish('late');
    expect(await work).toBe('late');
  });
});
