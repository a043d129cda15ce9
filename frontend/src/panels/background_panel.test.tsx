import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, it } from 'vitest';
import { BackgroundPanel } from './background_panel';
import { install_ipc, remove_ipc } from '../test_support/fake_ipc';
import { add_root, remove_roots } from '../test_support/roots';

// Lets the answers of the fake bridge reach the panel.
const settle = () => act(() => new Promise<void>((done) => setTimeout(done, 0)));

afterEach(() => {
  remove_roots();
  remove_ipc();
});

it('shows a row without a label for each task whose schedule is missing or unreadable, and deletes it', async () => {
  let tasks: Array<Record<string, unknown>> = [
    { id: 'none', name: 'No schedule', description: '', actions: [], enabled: true },
    { id: 'null', name: 'Null schedule', schedule: null, actions: [], enabled: true },
    { id: 'text', name: 'Text schedule', schedule: 'hourly', actions: [], enabled: false },
    { id: 'part', name: 'Daily without minute', schedule: { type: 'daily', hour: 14 }, actions: [], enabled: true },
    { id: 'ok', name: 'Hourly', schedule: { type: 'interval', minutes: 60 }, actions: [], enabled: true, last_run: null, last_result: null },
  ];
  const ipc = install_ipc({
    background_list_tasks: () => tasks,
    background_peek_briefing: { value: [] },
    background_remove_task: ({ id }) => void (tasks = tasks.filter((t) => t.id !== id)),
  });
  const root = add_root();
  await act(async () => render(<BackgroundPanel onBriefingCount={() => {}} onClose={() => {}} />, root));
  await settle();
  const rows = () => [...root.querySelectorAll<HTMLElement>('[data-task]')].map((row) => row.dataset.task);
  const labels = () => [...root.querySelectorAll('[data-task] .pn-bg-card-schedule')].map((label) => label.textContent);
  expect(rows()).toEqual(['No schedule', 'Null schedule', 'Text schedule', 'Daily without minute', 'Hourly']);
  expect(labels()).toEqual(['', '', '', '', 'Every hour']);

  for (const name of ['No schedule', 'Daily without minute']) {
    await act(async () => root.querySelector<HTMLButtonElement>(`[aria-label="Delete ${name}"]`)!.click());
    await settle();
  }
  expect(ipc.args_of('background_remove_task')).toEqual([{ id: 'none' }, { id: 'part' }]);
  expect(rows()).toEqual(['Null schedule', 'Text schedule', 'Hourly']);
});
