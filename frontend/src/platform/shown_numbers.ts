// Figures from the service as a page can show them: a hostile or broken answer must not become a
// negative count, a counter that never stops growing, or a percentage in the thousands.

export const MAX_SHOWN_COUNT = 999_999_999;

// A whole number from 0 to `limit`; anything that is not a finite number counts as 0.
export function whole_in(value: unknown, limit: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(limit, Math.max(0, Math.floor(value))) : 0;
}

export const shown_count = (value: unknown): number => whole_in(value, MAX_SHOWN_COUNT);

// A score of 0…1 as a whole percentage from 0 to 100.
export function shown_percent(score: unknown): number {
  return typeof score === 'number' && Number.isFinite(score) ? Math.min(100, Math.max(0, Math.round(score * 100))) : 0;
}
