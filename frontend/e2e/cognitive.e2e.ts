// The cognitive panel in the main page: opened by its header button or by its address, used by
// keyboard alone, at 800×600 and on a narrow screen.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot } from './browser';
import { browser_suite } from './harness';
import { serious_accessibility_faults } from './accessibility';

const suite = browser_suite();

const gap = (entity: string, mentionCount: number, asked = false) => ({ entity, firstMentioned: 1, mentionCount, contexts: [], resolved: false, asked, lastAsked: 0 });
const pattern = (sequence: string[], occurrenceCount: number, status: string) => ({
  id: sequence.join('→'),
  sequence,
  occurrenceCount,
  lastOccurrence: 1,
  status,
  timeOfDay: 9,
});

// A user with some history: learnt hours, two open gaps, routines and trusted tools.
const STATE = {
  kivo_circadian: JSON.stringify({ interactionsByHour: new Array(24).fill(2), daysTracked: 3 }),
  kivo_curiosity: JSON.stringify({ gaps: [gap('Lisbon', 2), gap('Project Nightingale', 5, true)] }),
  kivo_habits: JSON.stringify({
    patterns: [pattern(['read_file', 'write_file'], 9, 'forming'), pattern(['git_status', 'run_command', 'git_commit_and_push_everything'], 16, 'habitual'), pattern(['shell', 'git'], 3, 'emerging')],
    trust: {
      read_file: { approvalCount: 12, denialCount: 0, autoCount: 0, trustScore: 1, policy: 'auto' },
      shell: { approvalCount: 2, denialCount: 0, autoCount: 0, trustScore: 0.4, policy: 'suggest' },
    },
  }),
};

const open = (path: string, viewport: { width: number; height: number }) => suite.open_app(path, { viewport, storage: STATE });

// Controls of the panel that stick out of the window or have no size.
const off_screen = (page: Page, width: number) =>
  page.evaluate((width) => {
    const boxes = [...document.querySelectorAll<HTMLElement>('.panel button, .cog-bar-row, .cog-gap, .cog-pattern')].map((e) => ({
      name: e.getAttribute('aria-label') || e.textContent?.trim() || e.tagName,
      rect: e.getBoundingClientRect(),
    }));
    return boxes.filter((b) => b.rect.width === 0 || b.rect.left < 0 || b.rect.right > width).map((b) => b.name);
  }, width);

describe('the cognitive panel', () => {
  it('opens from the header by keyboard, switches tabs with the arrows, resolves a gap and closes with Escape', async () => {
    const page = await open('/', { width: 800, height: 600 });
    const button = page.getByRole('button', { name: 'Open cognitive panel' });
    await button.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Cognitive Evolution' });
    await dialog.getByText('Cognitive Development Index').waitFor();
    expect(new URL(page.url()).search).toBe('?panel=cognitive');
    expect(await dialog.locator('.cog-stage-badge').textContent()).toBe('child');
    expect(await dialog.getByText('3 days of development').count()).toBe(1);

    await dialog.getByRole('tab', { name: 'Development' }).focus();
    await page.keyboard.press('ArrowRight');
    const curiosity = dialog.getByRole('tab', { name: 'Curiosity' });
    expect(await curiosity.getAttribute('aria-selected')).toBe('true');
    expect(await curiosity.evaluate((e) => e === document.activeElement)).toBe(true);
    await dialog.getByText('2 topics Kivo wants to learn about').waitFor();
    await dialog.getByText('Mentioned 5x (asked)').waitFor();

    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Resolved: Project Nightingale');
    await page.keyboard.press('Enter');
    await dialog.getByText('1 topic Kivo wants to learn about').waitFor();
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('kivo_curiosity')))!).gaps[1].resolved).toBe(true);

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(new URL(page.url()).search).toBe('');
    expect(await button.evaluate((e) => e === document.activeElement)).toBe(true);
  });

  it.each([
    { width: 800, height: 600 },
    { width: 390, height: 844 },
  ])('fits a window of $width×$height, from its address, with every tab readable', async (size) => {
    const page = await open('/?panel=cognitive', size);
    const dialog = page.getByRole('dialog', { name: 'Cognitive Evolution' });
    await dialog.getByText('Cognitive Development Index').waitFor();
    expect(await off_screen(page, size.width)).toEqual([]);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `cognitive-development-${size.width}x${size.height}`);

    await dialog.getByRole('tab', { name: 'Routines' }).click();
    await dialog.getByText('Detected Patterns').waitFor();
    expect(await dialog.locator('.cog-pattern').allTextContents()).toEqual([
      'forming9xread_file → write_file',
      'habitual16xgit_status → run_command → git_commit_and_push_everything',
    ]);
    expect(await dialog.locator('.cog-routines .cog-policy').allTextContents()).toEqual(['auto', 'suggest']);
    expect(await off_screen(page, size.width)).toEqual([]);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `cognitive-routines-${size.width}x${size.height}`);

    await dialog.getByRole('tab', { name: 'Curiosity' }).click();
    await dialog.getByText('Project Nightingale').waitFor();
    expect(await off_screen(page, size.width)).toEqual([]);
    expect(await serious_accessibility_faults(page)).toEqual([]);
    await screenshot(page, `cognitive-curiosity-${size.width}x${size.height}`);
  });
});
