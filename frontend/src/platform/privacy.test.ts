import { describe, expect, it } from 'vitest';
import { CLOUD_AWARE_TEXTS, privacy_claim } from './privacy';

describe('privacy_claim', () => {
  it.each([
    { routing: 'local', kind: 'composer', text: 'own words' },
    { routing: 'auto', kind: 'composer', text: CLOUD_AWARE_TEXTS.composer },
    { routing: 'cloud', kind: 'privacy_box', text: CLOUD_AWARE_TEXTS.privacy_box },
    { routing: 'auto', kind: 'screen', text: CLOUD_AWARE_TEXTS.screen },
  ] as const)('under $routing the $kind reads its text', ({ routing, kind, text }) => {
    expect(privacy_claim(routing, 'own words', kind)).toBe(text);
  });
});
