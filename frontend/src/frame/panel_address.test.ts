import { describe, expect, it } from 'vitest';
import { panel_search, read_panel_address } from './panel_address';

describe('read_panel_address', () => {
  it.each([
    ['?panel=settings&settings=remote', { panel: 'settings', tab: 'remote' }],
    ['?panel=settings', { panel: 'settings', tab: null }],
    ['?panel=background&settings=remote', { panel: 'background', tab: null }],
    ['?panel=unknown', { panel: null, tab: null }],
    ['?panel=Settings', { panel: null, tab: null }],
    ['', { panel: null, tab: null }],
  ])('%s', (search, expected) => {
    expect(read_panel_address(search)).toEqual(expected);
  });
});

describe('panel_search', () => {
  it.each([
    { from: '?x=1', to: { panel: 'settings', tab: 'voice' }, expected: '?x=1&panel=settings&settings=voice' },
    { from: '?panel=settings&settings=voice&x=1', to: { panel: 'dating', tab: 'voice' }, expected: '?x=1&panel=dating' },
    { from: '?panel=settings&settings=voice&x=1', to: { panel: null, tab: null }, expected: '?x=1' },
    { from: '?panel=cognitive', to: { panel: null, tab: null }, expected: '' },
  ] as const)('$from → $expected', ({ from, to, expected }) => {
    expect(panel_search(from, to)).toBe(expected);
  });
});
