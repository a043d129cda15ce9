import { describe, expect, it } from 'vitest';
import { browsing, listings_query, market_query, MARKET_DEFAULTS, parse_market_state } from './market_state';

describe('marketplace address', () => {
  it('holds no parameter for the defaults', () => {
    expect(market_query(MARKET_DEFAULTS)).toBe('');
    expect(market_query(parse_market_state(''))).toBe('');
    expect(market_query(parse_market_state('?type=all&sort=popular&search='))).toBe('');
  });

  it.each([
    ['?search=inbox+zero&type=agent', { search: 'inbox zero', type: 'agent' }],
    ['?category=focus&sort=price', { category: 'focus', sort: 'price' }],
    ['?view=purchases', { view: 'purchases' }],
    ['?listing=l-1', { listing: 'l-1' }],
    ['?purchased=l-2', { purchased: 'l-2' }],
  ])('reads and writes %s', (query, changed) => {
    const state = parse_market_state(query);
    expect(state).toEqual({ ...MARKET_DEFAULTS, ...changed });
    expect(market_query(state)).toBe(query);
  });

  it('writes its values in a fixed order whatever the address had', () => {
    expect(market_query(parse_market_state('?sort=newest&listing=x&search=a&type=preset'))).toBe('?search=a&type=preset&sort=newest&listing=x');
  });

  it('takes unknown types, sorts and views as their defaults', () => {
    expect(parse_market_state('?type=routine&sort=cheapest&view=admin')).toEqual(MARKET_DEFAULTS);
  });

  it('keeps a crafted listing id as text; the request path decides whether it is usable', () => {
    expect(parse_market_state('?listing=..%2F..%2Fadmin%2Fusers').listing).toBe('../../admin/users');
  });

  it('leaves the open listing for browsing with the same filters', () => {
    expect(browsing(parse_market_state('?type=agent&listing=l-1&purchased=l-1&view=purchases'))).toEqual({ ...MARKET_DEFAULTS, type: 'agent' });
  });
});

describe('listings request', () => {
  it.each([
    ['', 'sort=popular'],
    ['?type=workflow', 'sort=popular&type=workflow'],
    ['?search=a%26b&category=dev&sort=newest&type=agent', 'sort=newest&type=agent&category=dev&search=a%26b'],
  ])('for %s asks %s', (query, request) => {
    expect(listings_query(parse_market_state(query))).toBe(request);
  });
});
