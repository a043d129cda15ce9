// The page's local storage. Every failure (storage disabled, quota, bad JSON) counts as an
// absent value or a skipped write: storage is a convenience, never a reason to fail.

export function read_text(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

// True when the value was stored; a caller that must make room can act on false.
export function write_text(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false; // the value lives on in page memory
  }
}

export function remove_key(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // ignored
  }
}

export function read_json(key: string): unknown {
  const text = read_text(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function is_plain_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// A stored object merged over the defaults, so a value written by an older page that lacks a
// newer field still gets that field's default.
export function read_merged<T extends object>(key: string, defaults: T): T {
  const stored = read_json(key);
  return is_plain_object(stored) ? { ...defaults, ...stored } : { ...defaults };
}

export function read_array<T>(key: string): T[] {
  const stored = read_json(key);
  return Array.isArray(stored) ? (stored as T[]) : [];
}

export function write_json(key: string, value: unknown): boolean {
  return write_text(key, JSON.stringify(value));
}

export function read_flag(key: string): boolean {
  return read_text(key) === 'true';
}
