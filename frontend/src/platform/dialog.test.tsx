import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { useRef } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { use_dialog } from './dialog';
import { add_root, remove_roots } from '../test_support/roots';

function Dialog(props: { name: string; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  use_dialog(box, props.onClose);
  return (
    <div ref={box} role="dialog" aria-label={props.name} tabIndex={-1}>
      <button type="button">{props.name}</button>
    </div>
  );
}

function Host(props: { confirm: boolean; onPanel: () => void; onConfirm: () => void }) {
  return (
    <>
      <Dialog name="panel" onClose={props.onPanel} />
      {props.confirm && <Dialog name="confirm" onClose={props.onConfirm} />}
    </>
  );
}

let root: HTMLElement;

beforeEach(() => {
  root = add_root();
});

afterEach(remove_roots);

describe('dialogs over dialogs', () => {
  it('one Escape closes only the top one and focus returns to its opener', async () => {
    const close_panel = vi.fn();
    const close_confirm = vi.fn();
    const host = (confirm: boolean) => act(async () => render(<Host confirm={confirm} onPanel={close_panel} onConfirm={close_confirm} />, root));
    await host(false);
    const panel = root.querySelector<HTMLElement>('[aria-label="panel"]')!;
    expect(document.activeElement).toBe(panel);
    await host(true);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect([close_confirm.mock.calls.length, close_panel.mock.calls.length]).toEqual([1, 0]);

    await host(false);
    expect(document.activeElement).toBe(panel);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(close_panel).toHaveBeenCalledTimes(1);
  });
});
