import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { PanelHost, type PanelHostProps } from '../frame/panel_host';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  root = add_root();
});

afterEach(remove_roots);

const tab = (name: string) => [...root.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === name)!;
const view = () => root.querySelector('[role="tabpanel"]')!.textContent;

// In the frame's panel, as the page opens it (the panel's inside loads on first opening).
async function open(seed: Record<string, unknown>) {
  for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, JSON.stringify(value));
  const unused = () => {};
  const props = { panel: 'cognitive', tab: null, onOpen: unused, onClose: unused, onSend: unused, onBriefingCount: unused } as unknown as PanelHostProps;
  await act(async () => render(<PanelHost {...props} />, root));
  await act(async () => vi.dynamicImportSettled());
}

describe('the cognitive panel', () => {
  it('shows the fresh index and stores it', async () => {
    await open({});
    const head = root.querySelector('.panel-head')!;
    expect([head.querySelector('h2')!.textContent, head.querySelector('.cog-stage')?.textContent]).toEqual(['Cognitive Evolution', 'Stage: infant']);
    expect(root.querySelector('.panel-body .cog-stage')).toBeNull();
    expect(view()).toContain('17Cognitive Development Index0 days of development');
    const bars = [...root.querySelectorAll('.cog-bar-row')].map((r) => [r.querySelector('.cog-bar-label')!.textContent, (r.querySelector('.cog-fill') as HTMLElement).style.width, r.querySelector('.cog-bar-value')!.textContent]);
    expect(bars[0]).toEqual(['Attention', '20%', '20']);
    expect(bars[2]).toEqual(['Self-Reflection', '2%', '0']);
    expect(JSON.parse(localStorage.getItem('kivo_growth')!)).toMatchObject({ overall: 17, stage: 'infant' });
  });

  it('moves between tabs with the arrow keys, and resolves a gap', async () => {
    const gap = (entity: string, mentionCount: number, asked = false) => ({ entity, firstMentioned: 1, mentionCount, contexts: [], resolved: false, asked, lastAsked: 0 });
    await open({ kivo_curiosity: { gaps: [gap('Lisbon', 1), gap('Porto', 3, true)] } });
    await act(async () => void tab('Development').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true })));
    expect(tab('Curiosity').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tab('Curiosity'));
    expect(view()).toContain('2 topics Kivo wants to learn about');
    expect([...root.querySelectorAll('.cog-gap-text')].map((g) => g.textContent)).toEqual(['PortoMentioned 3x (asked)', 'LisbonMentioned 1x']);

    await act(async () => root.querySelector<HTMLButtonElement>('button[aria-label="Resolved: Porto"]')!.click());
    expect(view()).toContain('1 topic Kivo wants to learn about');
    await act(async () => root.querySelector<HTMLButtonElement>('button[aria-label="Resolved: Lisbon"]')!.click());
    expect(view()).toContain("No knowledge gaps detected yetKivo tracks topics you mention that it doesn't know about");
  });

  it('lists forming and habitual routines and the most trusted tools', async () => {
    const pattern = (id: string, occurrenceCount: number, status: string) => ({ id, sequence: id.split('→'), occurrenceCount, lastOccurrence: 1, status, timeOfDay: 9 });
    await open({
      kivo_habits: {
        patterns: [pattern('git→shell', 3, 'emerging'), pattern('read_file→write_file', 8, 'forming')],
        trust: { git: { approvalCount: 2, denialCount: 0, autoCount: 0, trustScore: 0.4, policy: 'suggest' } },
      },
    });
    await act(async () => tab('Routines').click());
    expect([...root.querySelectorAll('.cog-pattern')].map((p) => p.textContent)).toEqual(['forming8xread_file → write_file']);
    expect(view()).toContain('Tool Trust');
    expect((root.querySelector('.cog-routines .cog-fill') as HTMLElement).style.width).toBe('40%');
  });
});
