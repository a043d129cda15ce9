// Where a featured profile's heart sits and where its card opens, in percent of the map's width
// and height.
import { PLANE_HEIGHT, PLANE_WIDTH, type City, type FeaturedProfile } from './map_data';

export interface Point {
  x: number; // percent of the width
  y: number; // percent of the height
}

// The heart floats above its city by the profile's offset.
export function heart_point(profile: Pick<FeaturedProfile, 'offsetY'>, city: Pick<City, 'x' | 'y'>): Point {
  return { x: (city.x / PLANE_WIDTH) * 100, y: ((city.y + profile.offsetY) / PLANE_HEIGHT) * 100 };
}

export type CardPlacement = { left: number } & ({ above: true; bottom: number } | { above: false; top: number });

// The card starts a little left of the heart, kept between 5 % and 72 % of the width; below a
// heart in the upper 35 % of the map, above any other (its lower edge 2 % above the heart, or its
// upper edge 6 % below it).
export function card_placement(heart: Point): CardPlacement {
  const left = Math.min(72, Math.max(5, heart.x - 8));
  if (heart.y > 35) return { left, above: true, bottom: 100 - (heart.y - 2) };
  return { left, above: false, top: heart.y + 6 };
}
