import { describe, expect, it } from 'vitest';
import { listing_body, listing_content, price_cents } from './seller_logic';

const FORM = { title: 'Deep work', description: 'Two focus blocks', type: 'preset', price: '0', category: '', content: '' };

describe('new listing body', () => {
  it.each([
    ['12.5', 1250, 'one_time'],
    ['0', 0, 'free'],
    ['', 0, 'free'],
    ['0.29', 29, 'one_time'],
    ['4.999', 500, 'one_time'],
    ['-3', 0, 'free'],
    ['abc', 0, 'free'],
  ])('a price of %j sends %i cents as %s', (price, cents, type) => {
    const body = listing_body({ ...FORM, price });
    expect(body.priceCents).toBe(cents);
    expect(body.priceType).toBe(type);
    expect(price_cents(price)).toBe(cents);
  });

  it('sends the default category until one is chosen', () => {
    expect(listing_body(FORM).category).toBe('productivity');
    expect(listing_body({ ...FORM, category: 'night' }).category).toBe('night');
  });

  it.each([
    ['', {}],
    ['   ', {}],
    ['{"prompt": "Plan my day", "settings": {"tone": "calm"}}', { prompt: 'Plan my day', settings: { tone: 'calm' } }],
    ['[1, 2]', [1, 2]],
    ['{"prompt": "unclosed', { raw: '{"prompt": "unclosed' }],
    ['just words', { raw: 'just words' }],
  ])('content %j arrives as %j', (text, content) => {
    expect(listing_content(text)).toEqual(content);
  });
});
