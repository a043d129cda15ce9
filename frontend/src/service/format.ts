// How the service pages show prices, dates and ages.

export function price_text(cents: number, price_type: unknown, free_word = 'Free'): string {
  if (!cents) return free_word;
  return `$${(cents / 100).toFixed(2)}${price_type === 'subscription' ? '/mo' : ''}`;
}

export function dollars(cents: number): string {
  return `$${(cents / 100).toFixed(2)}`;
}

function parsed(text: unknown): Date | null {
  if (typeof text !== 'string' || !text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

// A date the service sent, in the visitor's locale; a text that is no date is shown as it came.
export function local_date(text: unknown): string {
  const date = parsed(text);
  return date ? date.toLocaleDateString() : typeof text === 'string' ? text : '';
}

export function local_date_time(text: unknown): string {
  const date = parsed(text);
  return date ? date.toLocaleString() : typeof text === 'string' ? text : '';
}

export function local_time(text: unknown): string {
  const date = parsed(text);
  return date ? date.toLocaleTimeString() : typeof text === 'string' ? text : '';
}

export function relative_time(text: unknown, now = Date.now()): string {
  const date = parsed(text);
  if (!date) return '';
  const seconds = Math.max(0, Math.floor((now - date.getTime()) / 1000));
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  return `${Math.floor(seconds / 86400)}d ago`;
}

export function grouped(value: number): string {
  return value.toLocaleString();
}
