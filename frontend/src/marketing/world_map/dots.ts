// The map's dots: made the same on every machine from a fixed seed, gathered around the cities in
// proportion to their weight.
import { PLANE_HEIGHT, PLANE_WIDTH, type City } from './map_data';

export const DOT_COUNT = 7874;
export const DOT_SEED = 424242;

export interface Dot {
  x: number;
  y: number;
}

// mulberry32: a small 32-bit generator; numbers in [0, 1).
export function mulberry32(seed: number): () => number {
  let state = seed | 0;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// A city's share of `total`, at least one dot; halves round up.
export function city_dot_count(weight: number, weight_sum: number, total: number): number {
  return Math.max(1, Math.floor((weight / weight_sum) * total + 0.5));
}

// Each city in list order gets its share, spread around it by a sum of three draws per axis (so
// most dots sit close, a few stray further); generation stops at `total` even inside a city, and
// any dots still missing go to uniformly drawn cities with a small offset.
export function map_dots(cities: readonly City[], total = DOT_COUNT, seed = DOT_SEED): Dot[] {
  const random = mulberry32(seed);
  const weight_sum = cities.reduce((sum, city) => sum + city.weight, 0);
  const spread = () => random() + random() + random() - 1.5;
  const place = (x: number, y: number): Dot => ({ x: clamp(x, 0, PLANE_WIDTH), y: clamp(y, 0, PLANE_HEIGHT) });
  const dots: Dot[] = [];

  for (const city of cities) {
    const count = city_dot_count(city.weight, weight_sum, total);
    for (let i = 0; i < count && dots.length < total; i++) {
      const dx = spread() * (6 + city.weight);
      const dy = spread() * (4 + 0.6 * city.weight);
      dots.push(place(city.x + dx, city.y + dy));
    }
    if (dots.length >= total) break;
  }
  while (dots.length < total && cities.length > 0) {
    const city = cities[Math.floor(random() * cities.length)]!;
    dots.push(place(city.x + (random() * 2 - 1) * 6, city.y + (random() * 2 - 1) * 4));
  }
  return dots;
}
