// axe-core run in the page (through the driver, so the page's script policy does not apply).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Waits until every transition, and every animation that ends, has finished: colours and
// opacity are measured as they stand, so a fade still under way would read as poor contrast.
// Animations that loop for ever (spinners, pulses, the map) never finish and are not waited for.
// One that finishes may start another (a step fading in after the one before it), so the page is
// looked at again until a frame passes with nothing left to wait for.
export async function animations_settled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const next_frame = () => new Promise<void>((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok())));
    for (;;) {
      await next_frame();
      const ending = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
      if (ending.length === 0) return;
      await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
    }
  });
}

// The serious and critical findings on the page as it stands once its animations have settled,
// as "rule: target" lines.
export async function serious_accessibility_faults(page: Page): Promise<string[]> {
  await animations_settled(page);
  await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (context: Document) => Promise<{ violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: unknown[] }> }> }> } }).axe;
    const result = await axe.run(document);
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`));
  });
}
