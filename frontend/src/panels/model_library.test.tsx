import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, it, vi } from 'vitest';
import { add_root, remove_roots } from '../test_support/roots';

type Progress = (status: string, completed?: number, total?: number) => void;

const pulls: Array<{ name: string; progress: Progress; end: (ok: boolean | Error) => void }> = [];

vi.mock('../chat/local_model', async (original) => ({
  ...(await original<typeof import('../chat/local_model')>()),
  list_local_models: async () => [],
  pull_model: (name: string, progress: Progress) =>
    new Promise<boolean>((resolve, reject) => pulls.push({ name, progress, end: (ok) => (ok instanceof Error ? reject(ok) : resolve(ok)) })),
}));

const { ModelLibrary } = await import('./model_library');

afterEach(remove_roots);

it('shows a custom pull\'s percentage while it runs, and only its outcome once it ends', async () => {
  const root = add_root();
  await act(async () => render(<ModelLibrary />, root));
  await act(async () => root.querySelector<HTMLButtonElement>('[data-tab="custom"]')!.click());
  const field = root.querySelector<HTMLInputElement>('input[aria-label="Ollama model name"]')!;
  const status = () => root.querySelector('[role="status"]')?.textContent;

  for (const [name, ending, shown] of [
    ['mistral:latest', true, 'Done!'],
    ['llama3:8b', false, 'Download failed.'],
    ['qwen3:8b', new Error('connection reset'), 'Download failed.'],
  ] as const) {
    await act(async () => {
      field.value = name;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => void field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    const pull = pulls.at(-1)!;
    expect(pull.name).toBe(name);
    await act(async () => pull.progress('downloading', 37, 100));
    expect(status()).toBe('downloading 37%');
    await act(async () => {
      pull.end(ending);
      await new Promise((settled) => setTimeout(settled, 0));
    });
    expect(status()).toBe(shown);
  }
});
