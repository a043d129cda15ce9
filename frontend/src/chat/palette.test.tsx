import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { CommandPalette, PALETTE_ENTRIES, filter_palette } from './palette';
import { add_root, remove_roots } from '../test_support/roots';

describe('filter_palette', () => {
  it('lists all 18 entries for an empty query, actions first, then navigation, then settings', () => {
    const all = filter_palette('');
    expect(all).toHaveLength(18);
    expect(all.map((e) => e.id)).toEqual(PALETTE_ENTRIES.map((e) => e.id));
    expect(all.map((e) => e.category)).toEqual([...Array(6).fill('actions'), ...Array(5).fill('navigation'), ...Array(7).fill('settings')]);
  });

  it.each([
    ['cloud', ['Configure cloud']],
    ['KIVO', ['Explore capabilities', 'Improvement dashboard', 'View memory']],
    ['settings', ['Settings', 'Messages settings', 'Voice settings']],
    ['file', ['Edit code', 'Read file']],
    ['  ', []],
    ['no such thing', []],
  ])('%j shows %j', (query, labels) => {
    expect(filter_palette(query).map((e) => e.label)).toEqual(labels);
  });
});

describe('CommandPalette', () => {
  let root: HTMLElement;
  let opener: HTMLButtonElement;
  let actions: string[];
  let closes: number;

  const input = () => root.querySelector<HTMLInputElement>('input')!;
  const highlighted = () => root.querySelector('[aria-selected="true"] .palette-label')?.textContent;
  const labels = () => [...root.querySelectorAll('.palette-label')].map((e) => e.textContent);
  const key = (name: string) => act(() => void input().dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
  const type = (text: string) =>
    act(() => {
      input().value = text;
      input().dispatchEvent(new Event('input', { bubbles: true }));
    });

  beforeEach(() => {
    actions = [];
    closes = 0;
    opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    root = add_root();
    act(() => render(<CommandPalette onAction={(id) => actions.push(id)} onClose={() => closes++} />, root));
  });

  afterEach(() => {
    remove_roots();
    opener.remove();
  });

  it('opens with an empty query, the first entry highlighted and the field focused', () => {
    expect(document.activeElement).toBe(input());
    expect(input().value).toBe('');
    expect(input().placeholder).toBe('Type a command…');
    expect(highlighted()).toBe('New conversation');
    expect([...root.querySelectorAll('.palette-group')].map((g) => g.textContent)).toEqual(['Actions', 'Navigation', 'Settings']);
    expect([...root.querySelectorAll('.palette-foot > span')].map((s) => s.textContent)).toEqual(['↑↓ navigate', '↵ select', 'esc close']);
  });

  it('moves the highlight with Down and Up within the list, and runs it with Enter', async () => {
    await key('ArrowUp');
    expect(highlighted()).toBe('New conversation');
    await key('ArrowDown');
    await key('ArrowDown');
    expect(highlighted()).toBe('Run command');
    expect(input().getAttribute('aria-activedescendant')).toBe('palette-run-command');
    for (let i = 0; i < 30; i++) await key('ArrowDown');
    expect(highlighted()).toBe('Channels');
    await key('Enter');
    expect(actions).toEqual(['channel-settings']);
    expect(closes).toBe(1);
  });

  it('puts the highlight back on the first entry when the query changes', async () => {
    await key('ArrowDown');
    await type('setting');
    expect(labels()).toEqual(['Settings', 'Messages settings', 'Voice settings']);
    expect(highlighted()).toBe('Settings');
    await key('ArrowDown');
    await key('Enter');
    expect(actions).toEqual(['messages-settings']);
  });

  it('says so when nothing matches, and Enter then does nothing', async () => {
    await type('zebra');
    expect(root.querySelector('.palette-empty')?.textContent).toBe('No commands found');
    await key('Enter');
    expect(actions).toEqual([]);
  });

  it('runs a clicked entry, and closes on Escape or a click outside', async () => {
    await act(() => (root.querySelector('#palette-dating') as HTMLElement).click());
    expect(actions).toEqual(['dating']);
    expect(closes).toBe(1);
    await act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closes).toBe(2);
    await act(() => (root.querySelector('.overlay') as HTMLElement).click());
    expect(closes).toBe(3);
    await act(() => (root.querySelector('.palette') as HTMLElement).click());
    expect(closes).toBe(3);
  });
});
