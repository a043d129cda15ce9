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

it('shows a row without a label for each task whose schedule is missing, unreadable or at no time of day, and deletes it', async () => {
  let tasks: Array<Record<string, unknown> | null> = [
    { id: 'none', name: 'No schedule', description: '', actions: [], enabled: true },
    null,
    { id: 'null', name: 'Null schedule', schedule: null, actions: [], enabled: true },
    { id: 'text', name: 'Text schedule', schedule: 'hourly', actions: [], enabled: false },
    { id: 'part', name: 'Daily without minute', schedule: { type: 'daily', hour: 14 }, actions: [], enabled: true },
    { id: 'late', name: 'At hour 25', schedule: { type: 'daily', hour: 25, minute: 0 }, actions: [], enabled: true },
    { id: 'odd', name: 'At minute 99', schedule: { type: 'daily', hour: 15, minute: 99 }, actions: [], enabled: true },
    { id: 'ok', name: 'Hourly', schedule: { type: 'interval', minutes: 60 }, actions: [], enabled: true, last_run: null, last_result: null },
  ];
  const ipc = install_ipc({
    background_list_tasks: () => tasks,
    background_peek_briefing: { value: [] },
    background_remove_task: ({ id }) => void (tasks = tasks.filter((t) => t?.id !== id)),
  });
  const root = add_root();
  await act(async () => render(<BackgroundPanel onBriefingCount={() => {}} onClose={() => {}} />, root));
  await settle();
  const rows = () => [...root.querySelectorAll<HTMLElement>('[data-task]')].map((row) => row.dataset.task);
  const labels = () => [...root.querySelectorAll('[data-task] .pn-bg-card-schedule')].map((label) => label.textContent);
  expect(rows()).toEqual(['No schedule', 'Null schedule', 'Text schedule', 'Daily without minute', 'At hour 25', 'At minute 99', 'Hourly']);
  expect(labels()).toEqual(['', '', '', '', '', '', 'Every hour']);

  for (const name of ['No schedule', 'Daily without minute', 'At hour 25']) {
    await act(async () => root.querySelector<HTMLButtonElement>(`[aria-label="Delete ${name}"]`)!.click());
    await settle();
  }
  expect(ipc.args_of('background_remove_task')).toEqual([{ id: 'none' }, { id: 'part' }, { id: 'late' }]);
  expect(rows()).toEqual(['Null schedule', 'Text schedule', 'At minute 99', 'Hourly']);
});

it('calls a task without a name by its id', async () => {
  const tasks = [
    { id: 'task-7', description: 'd', schedule: { type: 'interval', minutes: 5 }, actions: [], enabled: true },
    { id: 'task-8', name: '', schedule: { type: 'interval', minutes: 5 }, actions: [], enabled: false },
  ];
  const ipc = install_ipc({ background_list_tasks: () => tasks, background_peek_briefing: { value: [] }, background_run_task: { value: null } });
  const root = add_root();
  await act(async () => render(<BackgroundPanel onBriefingCount={() => {}} onClose={() => {}} />, root));
  await settle();
  expect([...root.querySelectorAll('.pn-bg-card-name')].map((name) => name.textContent)).toEqual(['task-7', 'task-8']);
  const names = [...root.querySelectorAll('[data-task] button')].map((button) => button.getAttribute('aria-label'));
  expect(names).toEqual(['Disable task-7', 'Run now: task-7', 'Delete task-7', 'Enable task-8', 'Run now: task-8', 'Delete task-8']);
  await act(async () => root.querySelector<HTMLButtonElement>('[aria-label="Run now: task-7"]')!.click());
  await settle();
  expect(ipc.args_of('background_run_task')).toEqual([{ id: 'task-7' }]);
});
