// A reply drawn before the Markdown renderer has loaded, or when it cannot be loaded at all (a
// file missing from the page table): its text shows as it is, and nothing throws.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';

vi.mock('../platform/markdown', () => {
  throw new Error('Failed to fetch dynamically imported module');
});

import { MessageView } from './message_view';
import { MessageArea } from '../frame/chat_area';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

beforeEach(() => {
  root = add_root();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  remove_roots();
  vi.restoreAllMocks();
});

const REPLY = { id: 'r', role: 'assistant' as const, content: '**Bold** <b>not markup</b>\nsecond line', timestamp: new Date(), model: 'local' as const };

describe('a reply without its renderer', () => {
  it('shows the text as plain text while the renderer loads and after it failed', async () => {
    act(() => render(<MessageView message={REPLY} />, root));
    const shown = () => root.querySelector('.message-bubble .message-text');
    expect(shown()?.textContent).toBe(REPLY.content);
    await act(async () => {
      await vi.dynamicImportSettled();
    });
    expect(shown()?.textContent).toBe(REPLY.content);
    expect(root.querySelector('strong, b')).toBeNull();
  });

  it('lays out only the start of a long reply while the renderer loads, and all of it once the load has failed', async () => {
    const content = Array.from({ length: 4000 }, (_, n) => `Line ${n} of a long reply.`).join('\n');
    act(() => render(<MessageView message={{ ...REPLY, content }} />, root));
    const shown = () => root.querySelector('.message-bubble .message-text')!.textContent!;
    expect(content.startsWith(shown())).toBe(true);
    expect(shown().length).toBeLessThan(content.length / 2);
    await act(async () => {
      await vi.dynamicImportSettled();
    });
    expect(shown()).toBe(content);
  });

  it('shows the message list once the load has failed, instead of waiting on it', async () => {
    const conversation = { id: 'c', title: 'Chat', messages: [REPLY], createdAt: new Date() };
    act(() =>
      render(<MessageArea conversation={conversation} conversationCount={1} running={false} suggestions={[]} onSend={() => {}} onCapabilities={() => {}} />, root),
    );
    const list = () => root.querySelector('.message-list')!;
    expect(list().getAttribute('aria-busy')).toBe('true');
    await vi.waitFor(() => expect(list().getAttribute('aria-busy')).toBe('false'), { timeout: 30_000 });
    expect(list().className).not.toContain('message-list-waiting');
    expect(list().textContent).toContain('not markup');
  });
});
