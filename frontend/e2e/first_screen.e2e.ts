// The first screen's weight as the browser fetches it: the script files the page requested before
// the frame that first shows its first screen (the sign-in form, or the composer once signed in),
// and their size gzipped. What the screen does not need loads after it has been painted, or on first use.
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import type { Request } from 'playwright-core';
import { browser_suite, type OpenOptions } from './harness';

const BUDGET = { files: 12, gzip_bytes: 60 * 1024 };

interface Weight {
  files: string[]; // each as "path (gzip bytes)"
  gzip_bytes: number;
}

declare global {
  interface Window {
    __first_screen_at?: number;
  }
}

describe('the first screen', () => {
  const suite = browser_suite();

  // Opens the main page, notes the start of the frame that first shows an element matching `shown`,
  // and weighs the scripts requested before it.
  async function weigh(shown: string, options: OpenOptions): Promise<Weight> {
    const requests: Request[] = [];
    const page = await suite.open('/', {
      ...options,
      prepare: async (context) => {
        context.on('request', (request) => requests.push(request));
        await context.addInitScript((selector: string) => {
          if (window.top !== window) return;
          // The time it is put on the page, which it shows with the next frame. Not that frame's
          // own start: on a loaded machine the frame may come late enough for the work that waits
          // for a painted screen to give up waiting and start (after a second without frames).
          const seen = () => {
            if (!document.querySelector(selector)) return false;
            window.__first_screen_at = Date.now();
            return true;
          };
          const watcher = new MutationObserver(() => seen() && watcher.disconnect());
          watcher.observe(document, { childList: true, subtree: true });
        }, shown);
      },
    });
    await page.locator(shown).first().waitFor();
    const shown_at = await page.waitForFunction(() => window.__first_screen_at).then((handle) => handle.jsonValue() as Promise<number>);
    const origin = new URL(suite.site.url).origin;
    const files: string[] = [];
    let gzip_bytes = 0;
    for (const request of requests) {
      const url = new URL(request.url());
      if (url.origin !== origin || !url.pathname.endsWith('.js')) continue;
      const response = await request.response();
      if (!response) continue;
      const body = await response.body();
      if (request.timing().startTime > shown_at) continue;
      const packed = gzipSync(body, { level: 9 }).length;
      gzip_bytes += packed;
      files.push(`${url.pathname} (${packed})`);
    }
    console.log(`[first screen] ${shown}: ${files.length} files, ${(gzip_bytes / 1024).toFixed(1)} kB gzip\n  ${files.join('\n  ')}`);
    return { files, gzip_bytes };
  }

  const within_budget = (weight: Weight) => {
    expect(weight.files.length, weight.files.join('\n')).toBeLessThanOrEqual(BUDGET.files);
    expect(weight.gzip_bytes, weight.files.join('\n')).toBeLessThanOrEqual(BUDGET.gzip_bytes);
  };

  it('the sign-in form needs at most 12 script files and 60 kB gzip', async () => {
    within_budget(await weigh('.auth-form', { signed_in: false }));
  });

  it.each([
    ['in a browser', {}],
    [
      'in the desktop window',
      { bridge: { values: { get_system_info: { ramGB: 16, ollamaPorts: [11434] }, check_ollama_warning: null, memory_read: {}, background_peek_briefing: [] } } },
    ],
  ] as Array<[string, OpenOptions]>)('the composer, signed in %s, needs at most 12 script files and 60 kB gzip', async (_where, options) => {
    within_budget(await weigh('.composer textarea', options));
  });
});
