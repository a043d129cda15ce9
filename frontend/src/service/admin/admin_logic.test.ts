import { describe, expect, it } from 'vitest';
import { day_bars, parse_keywords } from './admin_logic';

describe('events by day', () => {
  it('adds up the rows of one date, counts given as texts', () => {
    expect(day_bars([{ date: '2026-11-30', count: '5' }, { date: '2026-11-30', count: '7' }])).toEqual([
      { date: '2026-11-30', label: '11-30', total: 12, height: 1 },
    ]);
  });

  it('keeps the order in which dates first appear and sizes bars by the largest', () => {
    const bars = day_bars([
      { date: '2026-12-02', count: '2' },
      { date: '2026-12-01', count: '8' },
      { date: '2026-12-02', count: '2' },
      { date: '2026-12-03', count: 'many' },
    ]);
    expect(bars.map((b) => [b.label, b.total, b.height])).toEqual([
      ['12-02', 4, 0.5],
      ['12-01', 8, 1],
      ['12-03', 0, 0],
    ]);
  });

  it('shows the last fourteen dates', () => {
    const rows = Array.from({ length: 20 }, (_, i) => ({ date: `2026-11-${String(i + 1).padStart(2, '0')}`, count: String(i) }));
    const bars = day_bars(rows);
    expect(bars).toHaveLength(14);
    expect(bars[0]!.label).toBe('11-07');
    expect(bars.at(-1)!.label).toBe('11-20');
  });

  it('draws flat bars when every count is 0', () => {
    expect(day_bars([{ date: '2026-12-01', count: '0' }])[0]!.height).toBe(0);
    expect(day_bars([])).toEqual([]);
  });
});

describe('SEO keywords', () => {
  it.each([
    ['local ai, 3', [{ keyword: 'local ai', position: 3, volume: 0 }]],
    ['local ai,3,1200', [{ keyword: 'local ai', position: 3, volume: 1200 }]],
    [' private assistant , 12th , 880 searches ', [{ keyword: 'private assistant', position: 12, volume: 880 }]],
    ['kivo', [{ keyword: 'kivo', position: 0, volume: 0 }]],
    ['a, x, y', [{ keyword: 'a', position: 0, volume: 0 }]],
    ['one, 1\n\n   \ntwo, 2, 20', [{ keyword: 'one', position: 1, volume: 0 }, { keyword: 'two', position: 2, volume: 20 }]],
  ])('%j gives %j', (text, entries) => {
    expect(parse_keywords(text)).toEqual(entries);
  });
});
