// Stored replies that the message list cannot draw as Markdown, selected when the page starts:
// the page shows them (as text where it must) instead of giving way to its error screen.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot } from './browser';
import { browser_suite } from './harness';
import { serious_accessibility_faults } from './accessibility';

const suite = browser_suite();

const AT = '2026-01-03T10:00:00Z';
// The last conversation saved, so the page selects it on load.
const HOSTILE = {
  id: 'c-hostile',
  title: 'Replies that broke the page',
  createdAt: AT,
  messages: [
    { id: 'm1', role: 'user', content: 'Quote this deeply', timestamp: AT },
    { id: 'm2', role: 'assistant', content: '>'.repeat(2000) + 'deep', timestamp: AT, model: 'local' },
    // Deep enough to exhaust any browser's stack in the renderer.
    { id: 'm3', role: 'assistant', content: '>'.repeat(50000) + 'deeper still', timestamp: AT, model: 'local' },
    {
      id: 'm4',
      role: 'assistant',
      content: 'Three agents **answered**.',
      timestamp: AT,
      model: 'local',
      orchestration: { agentsUsed: 3, durationMs: 4200, subtaskDescriptions: 'Plan, Search, Write' },
    },
  ],
};
const OTHER = { id: 'c-other', title: 'Weekly review notes', createdAt: '2026-01-02T09:00:00Z', messages: [] };

const open = (viewport: { width: number; height: number }) =>
  suite.open('/', { viewport, storage: { kivo_conversations: JSON.stringify([HOSTILE, OTHER]) } });

async function shows_the_conversation(page: Page): Promise<void> {
  await page.locator('.message-assistant strong', { hasText: 'answered' }).waitFor();
  await page.getByText('3 agents · 4.2s').waitFor();
  await page.locator('.message-assistant .markdown', { hasText: /deep\s*$/ }).waitFor();
  await page.locator('.message-assistant .markdown', { hasText: 'deeper still' }).waitFor();
  await page.getByRole('textbox', { name: 'Message Kivo' }).waitFor();
  expect(await page.getByText('Something went wrong').count()).toBe(0);
}

describe('stored replies the renderer cannot handle', () => {
  it('are shown when their conversation is selected on load, and again after a reload', async () => {
    const page = await open({ width: 800, height: 600 });
    await shows_the_conversation(page);
    expect(await page.locator('.message-subtasks').textContent()).toBe('');
    await screenshot(page, 'replies-hostile-800');
    expect(await serious_accessibility_faults(page)).toEqual([]);

    await page.reload();
    await shows_the_conversation(page);
    // The rest of the page still works: another conversation opens.
    await page.getByText('Weekly review notes').click();
    await page.getByText('What can I do for you?').waitFor();
  });

  it('are shown on a phone-sized screen', async () => {
    const page = await open({ width: 390, height: 844 });
    await shows_the_conversation(page);
    await screenshot(page, 'replies-hostile-390');
  });
});
