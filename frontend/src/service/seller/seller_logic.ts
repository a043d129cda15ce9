// What the seller dashboard sends for a new listing.

export const SELLER_CATEGORIES = [
  'morning',
  'focus',
  'communication',
  'social',
  'parent',
  'hustle',
  'brain',
  'night',
  'wellness',
  'vacation',
  'system',
  'dev',
  'creative',
] as const;

// Sent until the seller picks a category.
export const DEFAULT_CATEGORY = 'productivity';

export interface ListingForm {
  title: string;
  description: string;
  type: string;
  price: string; // the price field's text, in dollars
  category: string; // empty until chosen
  content: string;
}

// The content field as JSON: empty means {}, text that does not parse travels as `raw`.
export function listing_content(text: string): unknown {
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return { raw: text };
  }
}

export function price_cents(price: string): number {
  const dollars = Number.parseFloat(price);
  return Number.isFinite(dollars) && dollars > 0 ? Math.round(dollars * 100) : 0;
}

export function listing_body(form: ListingForm) {
  const cents = price_cents(form.price);
  return {
    title: form.title,
    description: form.description,
    type: form.type,
    priceCents: cents,
    priceType: cents > 0 ? 'one_time' : 'free',
    category: form.category || DEFAULT_CATEGORY,
    content: listing_content(form.content),
  };
}
