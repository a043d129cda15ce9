import { describe, expect, it } from 'vitest';
import { cloud_text, device_text, EventLines, read_event_stream } from './event_stream';

function stream_of(pieces: Array<string | Uint8Array>): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const piece of pieces) controller.enqueue(typeof piece === 'string' ? encoder.encode(piece) : piece);
      controller.close();
    },
  });
}

async function texts(pieces: Array<string | Uint8Array>): Promise<string> {
  let reply = '';
  await read_event_stream(stream_of(pieces), (payload) => (reply += device_text(payload)));
  return reply;
}

describe('event lines', () => {
  it('joins lines split across pieces and ignores other lines', async () => {
    expect(await texts(['data: {"te', 'xt":"Hel"}\n', ': comment\nevent: x\n\ndata: {"text":"lo"}\n\n'])).toBe('Hello');
  });

  it('stops at [DONE] and ignores what follows', async () => {
    expect(await texts(['data: {"text":"a"}\ndata: [DONE]\ndata: {"text":"late"}\n'])).toBe('a');
  });

  it('completes a reply that ends without [DONE], last line included', async () => {
    expect(await texts(['data: {"text":"a"}\n', 'data: {"text":"b"}'])).toBe('ab');
  });

  it('skips payloads that are not JSON and lines without the exact prefix', async () => {
    expect(await texts(['data: not json\ndata:{"text":"x"}\ndata: {"text":"ok"}\r\n'])).toBe('ok');
  });

  it('decodes characters split between pieces', async () => {
    const bytes = new TextEncoder().encode('data: {"text":"héllo ✓"}\n');
    expect(await texts([bytes.slice(0, 17), bytes.slice(17, 26), bytes.slice(26)])).toBe('héllo ✓');
  });

  it('answers nothing more once done', () => {
    const lines = new EventLines();
    expect(lines.push('data: [DONE]\n')).toEqual([]);
    expect(lines.push('data: {"text":"x"}\n')).toEqual([]);
    expect(lines.finish()).toEqual([]);
  });
});

describe('event texts', () => {
  it.each([
    [{ type: 'content_block_delta', delta: { type: 'text_delta', text: 'Hi' } }, 'Hi'],
    [{ type: 'message_start', delta: { text: 'no' } }, ''],
    [{ type: 'content_block_delta', delta: { text: 5 } }, ''],
    [null, ''],
  ])('cloud event %j adds %j', (event, text) => {
    expect(cloud_text(event)).toBe(text);
  });

  it.each([
    [{ text: 'Hi' }, 'Hi'],
    [{ text: null }, ''],
    ['text', ''],
  ])('device event %j adds %j', (event, text) => {
    expect(device_text(event)).toBe(text);
  });
});
