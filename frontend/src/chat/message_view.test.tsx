import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { MessageView, message_time, split_tool_markers } from './message_view';
import type { ChatMessage } from './conversations';

let root: HTMLElement;

const AT = new Date(2026, 2, 1, 9, 5);
const TIME = AT.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });

function show(message: Partial<ChatMessage>) {
  act(() => render(<MessageView message={{ id: 'm', role: 'assistant', content: '', timestamp: AT, ...message }} />, root));
}

const q = <E extends Element = Element>(selector: string) => root.querySelector<E>(selector);
const text = (selector: string) => q(selector)?.textContent ?? null;

beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.useRealTimers();
});

describe('split_tool_markers', () => {
  it.each([
    ['Let me look.\n__TOOL_CALL__read_file__\nDone.', 'Let me look.Done.', ['read_file']],
    ['__TOOL_CALL__git_status__\n\n__TOOL_CALL__list_files__', '', ['git_status', 'list_files']],
    ['__TOOL_CALL__a____TOOL_CALL__b__ text', 'text', ['a', 'b']],
    ['\n\n__TOOL_CALL__run_command__\n\nOutput', 'Output', ['run_command']],
    ['No markers, __TOOL_CALL__ alone or __TOOL_CALL__bad-name__', 'No markers, __TOOL_CALL__ alone or __TOOL_CALL__bad-name__', []],
  ])('%j → %j using %j', (content, text, tools) => {
    expect(split_tool_markers(content)).toEqual({ text, tools });
  });
});

describe('message_time', () => {
  it.each([
    [AT, TIME],
    [AT.toISOString(), TIME],
    ['not a time', ''],
    [undefined, ''],
  ])('%j → %j', (value, shown) => {
    expect(message_time(value)).toBe(shown);
  });
});

describe('MessageView', () => {
  it('puts a user message on the right as plain text with its time', () => {
    show({ role: 'user', content: 'Line one\n**not bold** <b>x</b>' });
    expect(q('.message')?.className).toContain('message-user');
    expect(text('.message-text')).toBe('Line one\n**not bold** <b>x</b>');
    expect(q('.message-text strong, .message-text b')).toBeNull();
    expect(text('.message-meta')).toBe(TIME);
  });

  it('draws nothing for a system message', () => {
    show({ role: 'system', content: 'You are Kivo.' });
    expect(root.innerHTML).toBe('');
  });

  it('shows a pending answer without content as three dots and "Thinking..."', () => {
    show({ thinking: true, content: '' });
    expect(text('.message-thinking')).toBe('Thinking...');
    expect(root.querySelectorAll('.thinking-dots span')).toHaveLength(3);
    expect(q('.message-copy')).toBeNull();
  });

  it('renders assistant Markdown with the tool line above it, and no footer while thinking', () => {
    show({ thinking: true, model: 'local', content: '__TOOL_CALL__read_file__\nThe file has **three** lines.' });
    expect(text('.message-tools')).toBe(' Using: read_file');
    expect(q('.markdown strong')?.textContent).toBe('three');
    expect(q('.message-meta')).toBeNull();
    expect(q('.message-copy')).toBeNull();
  });

  it('shows only the tool line for a message of markers alone', () => {
    show({ content: '__TOOL_CALL__git_status__\n__TOOL_CALL__search_code__', model: 'local' });
    expect(text('.message-tools')).toBe(' Using: git_status, search_code');
    expect(q('.markdown')).toBeNull();
  });

  it.each([
    [{ model: 'local' as const }, `Processed locally${TIME}`],
    [{ model: 'cloud' as const }, `Via Claude${TIME}`],
    [{}, null],
  ])('labels a finished answer by its route: %j', (extra, footer) => {
    show({ content: 'Done.', ...extra });
    expect(text('.message-meta')?.trim() ?? null).toBe(footer);
  });

  it.each([
    [{ agentsUsed: 3, durationMs: 12345, subtaskDescriptions: ['Plan', 'Search', 'Write', 'Check'] }, '3 agents · 12.3s', 'Plan | Search | Write'],
    [{ agentsUsed: 1, durationMs: 900, subtaskDescriptions: ['Only one'] }, null, null],
  ])('shows the agent badge only for more than one agent: %j', (orchestration, badge, subtasks) => {
    show({ content: 'Result', model: 'local', orchestration });
    expect(text('.message-agents .tag')?.trim() ?? null).toBe(badge);
    expect(text('.message-subtasks')).toBe(subtasks);
  });

  it('renders a reply with hostile markup inert', () => {
    show({ content: '<img src=x onerror="window.__pwned = 1"> <script>window.__pwned = 2</script> [x](javascript:window.__pwned=3)', model: 'cloud' });
    const body = q('.markdown')!;
    expect(body.querySelector('img, script')).toBeNull();
    expect(body.querySelector('a')?.hasAttribute('href')).toBe(false);
    expect(body.textContent).toContain('<img src=x onerror="window.__pwned = 1">');
  });

  it('copies the raw content, markers included, and shows the check mark for two seconds', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const content = '__TOOL_CALL__read_file__\nHere is **it**.';
    show({ content, model: 'local' });
    const copy = q<HTMLButtonElement>('.message-copy')!;
    expect(copy.getAttribute('aria-label')).toBe('Copy message');
    await act(async () => copy.click());
    expect(writeText).toHaveBeenCalledWith(content);
    expect(copy.getAttribute('aria-label')).toBe('Copied');
    await act(async () => {
      vi.advanceTimersByTime(1999);
    });
    expect(copy.getAttribute('aria-label')).toBe('Copied');
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(copy.getAttribute('aria-label')).toBe('Copy message');
  });
});
