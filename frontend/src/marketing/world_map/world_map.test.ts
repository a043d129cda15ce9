import { describe, expect, it } from 'vitest';
import { CITIES, FEATURED_PROFILES, FEATURED_PROFILES_SV, OUTLINES, PLANE_HEIGHT, PLANE_WIDTH, type City } from './map_data';
import { city_dot_count, map_dots, mulberry32, DOT_COUNT } from './dots';
import { first_live_dots, next_live_dots } from './live_dots';
import { card_placement, heart_point } from './placement';

describe('map data', () => {
  it('has 111 cities weighing 480 in all, 22 outlines and 8 featured profiles at heavy cities', () => {
    expect(CITIES).toHaveLength(111);
    expect(new Set(CITIES.map((c) => c.id)).size).toBe(111);
    expect(CITIES.reduce((sum, c) => sum + c.weight, 0)).toBe(480);
    expect(Math.max(...CITIES.map((c) => c.weight))).toBe(10);
    for (const city of CITIES) {
      expect(city.weight).toBeGreaterThanOrEqual(2);
      expect(city.country).toMatch(/^[A-Z]{2}$/);
      expect(city.x).toBeGreaterThanOrEqual(0);
      expect(city.x).toBeLessThanOrEqual(PLANE_WIDTH);
      expect(city.y).toBeGreaterThanOrEqual(0);
      expect(city.y).toBeLessThanOrEqual(PLANE_HEIGHT);
    }
    expect(OUTLINES).toHaveLength(22);
    expect(FEATURED_PROFILES.map((p) => [p.size, p.offsetY])).toEqual([
      [52, -28],
      [46, -24],
      [46, -24],
      [40, -22],
      [40, -22],
      [40, -22],
      [36, -20],
      [36, -20],
    ]);
    for (const profile of FEATURED_PROFILES) {
      const city = CITIES.find((c) => c.id === profile.cityId);
      expect(city?.weight).toBeGreaterThanOrEqual(7);
      expect(FEATURED_PROFILES_SV[profile.cityId]).toBeDefined();
    }
  });
});

describe('dots', () => {
  it('come from mulberry32 with its known first numbers for the seed', () => {
    const random = mulberry32(424242);
    expect([random(), random(), random()]).toEqual([0.1287079993635416, 0.23631658218801022, 0.18376533640548587]);
  });

  it('are 7874, the same on every run, at fixed places', () => {
    const dots = map_dots(CITIES);
    expect(dots).toHaveLength(DOT_COUNT);
    expect(map_dots(CITIES)).toEqual(dots);
    const at = (i: number) => [dots[i]!.x, dots[i]!.y];
    // The first city's first dots, the second city's first, and the very last dot.
    const expected: Array<[number, number, number]> = [
      [0, 534.9806386873126, 131.5027009969577],
      [1, 550.2721142329276, 138.50342557942494],
      [164, 299.9239887945354, 204.7362125236541],
      [7873, 632.6610481124371, 368.8041811542586],
    ];
    for (const [i, x, y] of expected) {
      expect(at(i)[0]).toBeCloseTo(x, 9);
      expect(at(i)[1]).toBeCloseTo(y, 9);
    }
  });

  it('gives each city its share, at least one, halves rounding up', () => {
    expect(city_dot_count(10, 480, 7874)).toBe(164); // 164.04
    expect(city_dot_count(2, 480, 7874)).toBe(33); // 32.81
    expect(city_dot_count(1, 4, 2)).toBe(1); // 0.5 rounds up
    expect(city_dot_count(1, 1000, 10)).toBe(1); // 0.01, but never none
  });

  it('stops at the total even inside a city', () => {
    // Shares round to 2 + 2 + 2 = 6 for a total of 5: the last city gets only one.
    const cities: City[] = ['a', 'b', 'c'].map((id, i) => ({ id, x: 100 + 300 * i, y: 250, country: 'SE', weight: 5 }));
    const dots = map_dots(cities, 5, 7);
    expect(dots).toHaveLength(5);
    expect(dots.filter((d) => d.x > 600)).toHaveLength(1);
  });

  it('gives the dots still missing to drawn cities, close to them', () => {
    // Ten cities whose shares of 14 round down to one dot each: four dots are still missing.
    const cities: City[] = Array.from({ length: 10 }, (_, i) => ({ id: `c${i}`, x: 50 + 100 * i, y: 100 + 30 * i, country: 'SE', weight: 1 }));
    const dots = map_dots(cities, 14, 11);
    expect(dots).toHaveLength(14);
    for (const dot of dots.slice(10)) {
      const near = cities.some((c) => Math.abs(dot.x - c.x) <= 6 && Math.abs(dot.y - c.y) <= 4);
      expect(near).toBe(true);
    }
  });

  it('stay on the plane for cities at its edges', () => {
    const cities: City[] = [
      { id: 'corner', x: 0, y: 0, country: 'SE', weight: 10 },
      { id: 'far', x: 1000, y: 500, country: 'NZ', weight: 10 },
    ];
    const dots = map_dots(cities, 400, 3);
    expect(dots.every((d) => d.x >= 0 && d.x <= 1000 && d.y >= 0 && d.y <= 500)).toBe(true);
    expect(dots.some((d) => d.x === 0 || d.y === 0)).toBe(true);
    expect(dots.some((d) => d.x === 1000 || d.y === 500)).toBe(true);
  });
});

describe('live dots and hearts', () => {
  it('start as 300 distinct live dots with hearts among them', () => {
    const state = first_live_dots(DOT_COUNT, mulberry32(1));
    expect(state.live.size).toBe(300);
    expect(state.hearts.size).toBeGreaterThan(20);
    expect(state.hearts.size).toBeLessThanOrEqual(36);
    for (const heart of state.hearts) expect(state.live.has(heart)).toBe(true);
  });

  it('swap 25 live dots and 4 hearts a cycle, keeping 300 live', () => {
    const random = mulberry32(2);
    let state = first_live_dots(DOT_COUNT, random);
    for (let cycle = 0; cycle < 50; cycle++) {
      const next = next_live_dots(state, DOT_COUNT, random);
      expect(next.live.size).toBe(300);
      const kept = [...next.live].filter((dot) => state.live.has(dot)).length;
      expect(kept).toBeGreaterThanOrEqual(275);
      const hearts_kept = [...next.hearts].filter((dot) => state.hearts.has(dot)).length;
      expect(hearts_kept).toBe(Math.max(0, state.hearts.size - 4));
      expect(next.hearts.size).toBeLessThanOrEqual(hearts_kept + 4);
      for (const dot of next.live) expect(dot).toBeLessThan(DOT_COUNT);
      state = next;
    }
  });

  it('differ between loads', () => {
    const one = first_live_dots(DOT_COUNT, mulberry32(3));
    const two = first_live_dots(DOT_COUNT, mulberry32(4));
    expect([...one.live]).not.toEqual([...two.live]);
  });
});

describe('profile cards', () => {
  it.each([
    { name: 'a heart in the lower part opens its card above it', heart: { x: 85, y: 64 }, card: { left: 72, above: true, bottom: 38 } },
    { name: 'a heart near the left edge starts its card at 5 %', heart: { x: 9, y: 20 }, card: { left: 5, above: false, top: 26 } },
    { name: 'a heart at exactly 35 % opens below', heart: { x: 50, y: 35 }, card: { left: 42, above: false, top: 41 } },
    { name: 'a heart just below 35 % opens above', heart: { x: 50, y: 35.2 }, card: { left: 42, above: true, bottom: 66.8 } },
  ])('$name', ({ heart, card }) => {
    const placed = card_placement(heart);
    expect(placed.left).toBeCloseTo(card.left, 9);
    expect(placed.above).toBe(card.above);
    if (placed.above) expect(placed.bottom).toBeCloseTo(card.bottom!, 9);
    else expect(placed.top).toBeCloseTo(card.top!, 9);
  });

  it('floats each heart above its city by its offset', () => {
    const sydney = CITIES.find((c) => c.id === 'sydney')!;
    const profile = FEATURED_PROFILES.find((p) => p.cityId === 'sydney')!;
    const point = heart_point(profile, sydney);
    expect(point.x).toBeCloseTo(sydney.x / 10, 9);
    expect(point.y).toBeCloseTo((sydney.y - 22) / 5, 9);
    // Sydney lies in the lower part of the map: its card opens above the heart.
    expect(card_placement(point).above).toBe(true);
  });
});
