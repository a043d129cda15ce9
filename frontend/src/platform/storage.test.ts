import { afterEach, describe, expect, it, vi } from 'vitest';
import { read_array, read_merged, write_json } from './storage';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('storage', () => {
  const defaults = { model: 'sonnet', maxTokens: 4096 };

  it.each([
    { stored: '{"maxTokens":8192}', expected: { model: 'sonnet', maxTokens: 8192 } },
    { stored: '{not json', expected: defaults },
    { stored: '[1,2]', expected: defaults },
    { stored: 'null', expected: defaults },
  ])('merges $stored over the defaults', ({ stored, expected }) => {
    localStorage.setItem('kivo_cloud_config', stored);
    expect(read_merged('kivo_cloud_config', defaults)).toEqual(expected);
  });

  it('does not hand out the defaults object itself', () => {
    read_merged('kivo_cloud_config', defaults).model = 'changed';
    expect(defaults.model).toBe('sonnet');
  });

  it('treats a failing storage as empty and skips writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(read_array('kivo_conversations')).toEqual([]);
    expect(() => write_json('kivo_conversations', [])).not.toThrow();
  });
});
