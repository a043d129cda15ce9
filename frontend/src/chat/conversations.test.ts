import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { delete_conversation, load_conversations, save_conversation, type ChatMessage, type Conversation } from './conversations';
import { install_ipc, remove_ipc, type IpcCall } from '../test_support/fake_ipc';

let calls: IpcCall[];
let errors: string[];

function desktop(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  calls = install_ipc(handlers).calls;
}

const message = (id: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role: 'user',
  content: `text ${id}`,
  timestamp: new Date('2026-03-01T08:30:00.250Z'),
  ...extra,
});

const conversation = (id: string, messages: ChatMessage[] = [], title = `Conversation ${id}`): Conversation => ({
  id,
  title,
  messages,
  createdAt: new Date('2026-03-01T08:00:00Z'),
});

const local = () => JSON.parse(localStorage.getItem('kivo_conversations') ?? 'null') as Array<Record<string, unknown>> | null;

beforeEach(() => {
  localStorage.clear();
  remove_ipc();
  calls = [];
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...parts: unknown[]) => void errors.push(parts.map(String).join(' ')));
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('loading in the desktop program', () => {
  it('asks for each conversation in turn and turns the stored texts into messages with dates', async () => {
    let in_flight = 0;
    let most = 0;
    const stored: Record<string, unknown> = {
      a: { id: 'a', title: 'Trip', createdAt: '2026-01-03T10:00:00.000Z', messages: JSON.stringify([{ ...message('m1'), role: 'assistant', thinking: true, model: 'local' }]) },
      b: { id: 'b', title: 'Empty object', createdAt: '2026-01-02T10:00:00.000Z', messages: '{}' },
      c: { id: 'c', title: 'Broken', createdAt: '2026-01-01T10:00:00.000Z', messages: '[{"id":' },
    };
    desktop({
      conversations_list: () => [
        { id: 'a', title: 'Trip', createdAt: '2026-01-03T10:00:00.000Z', updatedAt: 'x' },
        { id: 'gone', title: 'Gone meanwhile', createdAt: '2025-12-31T10:00:00.000Z', updatedAt: 'x' },
        { id: 'b', title: 'Empty object', createdAt: '2026-01-02T10:00:00.000Z', updatedAt: 'x' },
        { id: 'c', title: 'Broken', createdAt: '2026-01-01T10:00:00.000Z', updatedAt: 'x' },
      ],
      conversations_get: async ({ id }) => {
        most = Math.max(most, ++in_flight);
        await new Promise((ok) => setTimeout(ok, 1));
        in_flight--;
        if (!(String(id) in stored)) throw `Conversation not found: ${String(id)}`;
        return stored[String(id)];
      },
    });
    const list = await load_conversations();
    expect(calls.map((c) => `${c.cmd} ${String(c.args.id ?? '')}`.trim())).toEqual([
      'conversations_list',
      'conversations_get a',
      'conversations_get gone',
      'conversations_get b',
      'conversations_get c',
    ]);
    expect(most).toBe(1);
    expect(list.map((c) => [c.id, c.title, c.messages.length])).toEqual([
      ['a', 'Trip', 1],
      ['gone', 'Gone meanwhile', 0],
      ['b', 'Empty object', 0],
      ['c', 'Broken', 0],
    ]);
    const [first] = list[0]!.messages;
    expect(first!.timestamp).toEqual(new Date('2026-03-01T08:30:00.250Z'));
    expect(first).toMatchObject({ thinking: true, model: 'local', role: 'assistant' });
    expect(list[1]!.createdAt).toEqual(new Date('2025-12-31T10:00:00.000Z'));
    expect(localStorage.getItem('kivo_conversations')).toBeNull();
  });

  it('falls back to local storage when the list cannot be had', async () => {
    localStorage.setItem('kivo_conversations', JSON.stringify([{ id: 'l1', title: 'Local', createdAt: '2026-01-01T00:00:00.000Z', messages: [message('m')] }]));
    desktop({ conversations_list: () => Promise.reject('Conversations DB error: disk I/O error') });
    const list = await load_conversations();
    expect(list.map((c) => c.id)).toEqual(['l1']);
    expect(list[0]!.messages[0]!.timestamp).toBeInstanceOf(Date);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/^\[Kivo\] .*native store failed; using local storage instead/);
  });
});

describe('outside the desktop program', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{oops'],
    ['a value that is not a list', '{"id":"x"}'],
  ])('loads an empty list from %s', async (_case, text) => {
    if (text !== null) localStorage.setItem('kivo_conversations', text);
    expect(await load_conversations()).toEqual([]);
  });

  it('puts a new conversation first and replaces a saved one where it stands', async () => {
    await save_conversation(conversation('one'));
    await save_conversation(conversation('two'));
    await save_conversation(conversation('one', [message('m1')], 'Renamed'));
    expect(local()!.map((c) => [c.id, c.title])).toEqual([
      ['two', 'Conversation two'],
      ['one', 'Renamed'],
    ]);
    expect(local()![1]).toEqual({
      id: 'one',
      title: 'Renamed',
      createdAt: '2026-03-01T08:00:00.000Z',
      messages: [{ id: 'm1', role: 'user', content: 'text m1', timestamp: '2026-03-01T08:30:00.250Z' }],
    });
    const loaded = await load_conversations();
    expect(loaded[1]!.messages[0]!.timestamp).toEqual(new Date('2026-03-01T08:30:00.250Z'));
  });

  it('leaves the stored list exactly as it was when deleting an id it does not hold', async () => {
    const text = '[{"id":"x","title":"Kept","createdAt":"2026-01-01T00:00:00Z","messages":[],"extra":1}]';
    localStorage.setItem('kivo_conversations', text);
    await delete_conversation('not-there');
    expect(localStorage.getItem('kivo_conversations')).toBe(text);
    await delete_conversation('x');
    expect(local()).toEqual([]);
  });

  it('goes on when local storage refuses to write, and answers that the save did not land', async () => {
    expect(await save_conversation(conversation('one'))).toBe(true);
    const refuse = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await expect(save_conversation(conversation('two'))).resolves.toBe(false);
    await expect(delete_conversation('one')).resolves.toBeUndefined();
    refuse.mockRestore();
    expect(await save_conversation(conversation('two'))).toBe(true);
  });
});

describe('saving and deleting in the desktop program', () => {
  it('sends the native form: messages as one JSON text with ISO times, every field kept', async () => {
    desktop({ conversations_save: () => 'saved' });
    const orchestration = { agentsUsed: 3, durationMs: 4200, subtaskDescriptions: ['a', 'b'] };
    await save_conversation(conversation('c1', [message('m1'), message('m2', { role: 'assistant', thinking: true, model: 'cloud', orchestration })]));
    expect(calls).toHaveLength(1);
    const args = calls[0]!.args;
    expect(Object.keys(args)).toEqual(['id', 'title', 'messages', 'createdAt']);
    expect(args.createdAt).toBe('2026-03-01T08:00:00.000Z');
    expect(JSON.parse(args.messages as string)).toEqual([
      { id: 'm1', role: 'user', content: 'text m1', timestamp: '2026-03-01T08:30:00.250Z' },
      { id: 'm2', role: 'assistant', content: 'text m2', timestamp: '2026-03-01T08:30:00.250Z', thinking: true, model: 'cloud', orchestration },
    ]);
    expect(localStorage.getItem('kivo_conversations')).toBeNull();
  });

  it('keeps one local copy when the native save keeps failing', async () => {
    desktop({ conversations_save: () => Promise.reject('Save error: database is locked') });
    await save_conversation(conversation('c1', [message('m1')]));
    await save_conversation(conversation('c1', [message('m1'), message('m2')]));
    expect(local()!.map((c) => [c.id, (c.messages as unknown[]).length])).toEqual([['c1', 2]]);
    expect(errors).toHaveLength(2);
  });

  it('lands every save of one conversation in the order it was made', async () => {
    const saved: number[] = [];
    const held: Array<() => void> = [];
    desktop({
      conversations_save: async ({ messages }) => {
        const count = JSON.parse(messages as string).length;
        // The first save is slow, the second fast: the second still lands last.
        if (count === 1) await new Promise<void>((ok) => held.push(ok));
        saved.push(count);
        return 'saved';
      },
      conversations_delete: () => {
        saved.push(-1);
        return 'deleted';
      },
    });
    const first = save_conversation(conversation('c1', [message('m1')]));
    const second = save_conversation(conversation('c1', [message('m1'), message('m2')]));
    const gone = delete_conversation('c1');
    const other = save_conversation(conversation('c2', [message('x'), message('y'), message('z')]));
    await other;
    expect(saved).toEqual([3]);
    await vi.waitFor(() => expect(held).toHaveLength(1));
    held[0]!();
    await Promise.all([first, second, gone]);
    expect(saved).toEqual([3, 1, 2, -1]);
  });

  it('saves what the conversation held when the save was asked for', async () => {
    const bodies: string[] = [];
    desktop({ conversations_save: ({ messages }) => void bodies.push(messages as string) });
    const c = conversation('c1', [message('m1')]);
    const saving = save_conversation(c);
    c.messages.push(message('late'));
    c.messages[0]!.content = 'changed';
    await saving;
    expect(JSON.parse(bodies[0]!)).toEqual([{ id: 'm1', role: 'user', content: 'text m1', timestamp: '2026-03-01T08:30:00.250Z' }]);
  });

  it.each(['deleted', 'not_found'])('leaves local storage alone when the store answers %s', async (answer) => {
    localStorage.setItem('kivo_conversations', '[{"id":"c1","title":"t","createdAt":"","messages":[]}]');
    desktop({ conversations_delete: () => answer });
    await delete_conversation('c1');
    expect(local()).toHaveLength(1);
  });

  it('deletes from local storage when the native delete fails', async () => {
    localStorage.setItem('kivo_conversations', '[{"id":"c1","title":"t","createdAt":"","messages":[]},{"id":"c2","title":"u","createdAt":"","messages":[]}]');
    desktop({ conversations_delete: () => Promise.reject('Delete error: disk full') });
    await delete_conversation('c1');
    expect(local()!.map((c) => c.id)).toEqual(['c2']);
    expect(errors[0]).toMatch(/native delete|Deleting the conversation from the native store failed/);
  });
});
