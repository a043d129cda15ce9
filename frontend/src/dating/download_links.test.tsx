import { describe, expect, it, vi } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { DatingLanding } from './landing';
import { DatingMarketing } from './dating_marketing';

// A build whose installers live somewhere other than below the public site.
vi.mock('../env', async (original) => ({ ...(await original<typeof import('../env')>()), DOWNLOAD_URL: 'https://files.example.test/kivo' }));

describe('dating download links', () => {
  it.each([
    ['the dating landing', () => <DatingLanding lang="en" start={null} />],
    ['a language copy', () => <DatingMarketing lang="de" />],
  ])('%s follows the download-address build setting', (_name, Page) => {
    const hrefs = [...renderToString(<Page />).matchAll(/href="([^"]*\.dmg)"/g)].map((m) => m[1]);
    expect(hrefs.length).toBeGreaterThan(0);
    for (const href of hrefs) expect(href).toBe('https://files.example.test/kivo/Kivo_Mac.dmg');
  });
});
