// Figures the administration dashboard works out from the service's answers.

export interface DayCount {
  date: string;
  count: unknown; // the service sends counts as texts
}

export interface DayBar {
  date: string;
  label: string; // month and day of a year-month-day date
  total: number;
  height: number; // 0..1 of the tallest bar
}

const as_integer = (value: unknown): number => {
  const n = Number.parseInt(String(value), 10);
  return Number.isNaN(n) ? 0 : n;
};

// One bar per date, summed over every row of that date, in the order the dates first appear;
// the last 14 of them.
export function day_bars(rows: readonly DayCount[]): DayBar[] {
  const sums = new Map<string, number>();
  for (const row of rows) {
    const date = String(row.date ?? '');
    sums.set(date, (sums.get(date) ?? 0) + as_integer(row.count));
  }
  const last = [...sums].slice(-14);
  const largest = Math.max(1, ...last.map(([, total]) => total));
  return last.map(([date, total]) => ({ date, label: date.slice(5), total, height: total / largest }));
}

export interface KeywordEntry {
  keyword: string;
  position: number;
  volume: number;
}

// "keyword, position, volume" per line; blank lines are skipped, missing numbers are 0.
export function parse_keywords(text: string): KeywordEntry[] {
  return text
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const parts = line.split(',').map((part) => part.trim());
      return { keyword: parts[0] ?? '', position: as_integer(parts[1]), volume: as_integer(parts[2]) };
    });
}
