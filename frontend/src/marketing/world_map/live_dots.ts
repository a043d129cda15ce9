// Which dots are live (larger, pulsing) and which carry a heart. Unlike the dots themselves this
// differs on every load and changes every 400 ms.

export const LIVE_DOTS = 300;
export const HEART_SHARE = 0.12;
export const LIVE_CYCLE_MS = 400;
export const LIVE_SWAPS = 25;
export const HEART_SWAPS = 4;

export interface LiveDots {
  live: ReadonlySet<number>; // dot indexes
  hearts: ReadonlySet<number>;
}

type Random = () => number;

const draw = (count: number, random: Random) => Math.floor(random() * count);

// Removes `count` members drawn at random (all of them when there are fewer).
function drop_random(members: Set<number>, count: number, random: Random): void {
  const list = [...members];
  for (let i = 0; i < count && list.length > 0; i++) {
    const [dropped] = list.splice(draw(list.length, random), 1);
    members.delete(dropped!);
  }
}

// 300 distinct live dots, and hearts on 12 % of that many draws among them (repeats merge).
export function first_live_dots(dot_count: number, random: Random = Math.random): LiveDots {
  const live = new Set<number>();
  const wanted = Math.min(LIVE_DOTS, dot_count);
  while (live.size < wanted) live.add(draw(dot_count, random));
  const chosen = [...live];
  const hearts = new Set<number>();
  const heart_draws = chosen.length === 0 ? 0 : Math.round(LIVE_DOTS * HEART_SHARE);
  for (let i = 0; i < heart_draws; i++) hearts.add(chosen[draw(chosen.length, random)]!);
  return { live, hearts };
}

// One cycle: 25 live dots drawn at random go, 25 dots not live at that moment come (one just
// dropped may come back); 4 hearts go and 4 come on dots drawn from all dots (repeats merge).
export function next_live_dots(state: LiveDots, dot_count: number, random: Random = Math.random): LiveDots {
  const live = new Set(state.live);
  drop_random(live, LIVE_SWAPS, random);
  const target = Math.min(dot_count, live.size + LIVE_SWAPS);
  while (live.size < target) live.add(draw(dot_count, random));

  const hearts = new Set(state.hearts);
  drop_random(hearts, HEART_SWAPS, random);
  if (dot_count > 0) for (let i = 0; i < HEART_SWAPS; i++) hearts.add(draw(dot_count, random));
  return { live, hearts };
}
