import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';

const server = vi.hoisted(() => ({ outcomes: [] as Array<{ state: string; message: string }>, checks: 0 }));
vi.mock('../chat/local_model', () => ({
  check_local_server_setup: vi.fn(async (report: (state: string) => void) => {
    server.checks++;
    report('checking');
    return server.outcomes.length > 1 ? server.outcomes.shift()! : server.outcomes[0]!;
  }),
  download_default_models: vi.fn(async () => ({ state: 'installed_no_model', message: 'Download failed. Check your internet connection.' })),
}));

import { CapabilitiesPanel } from './capabilities';
import { Onboarding, onboarding_steps } from './onboarding';
import { PermissionDialog } from './permission_dialog';
import { PRESETS } from './presets';
import { SetupScreen } from './setup';
import { download_default_models } from '../chat/local_model';
import { capability_list } from '../tools/tool_registry';
import { MACOS_ONLY_TOOLS } from '../platform/bridge';
import { install_ipc, remove_ipc, type IpcAnswer, type IpcCall } from '../test_support/fake_ipc';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;
let calls: IpcCall[];
let answers: Record<string, IpcAnswer>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  server.checks = 0;
  ({ calls, answers } = install_ipc());
  root = add_root();
});

afterEach(() => {
  remove_roots();
  remove_ipc();
  vi.useRealTimers();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const button = (name: string) => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === name);
const buttons = () => [...root.querySelectorAll('button')].map((b) => b.textContent?.trim());

async function press(name: string) {
  const found = button(name);
  if (!found) throw new Error(`no button "${name}" among ${JSON.stringify(buttons())}`);
  await act(async () => found.click());
  await settle();
}

describe('the setup screen', () => {
  it('reports ready by itself when the server is ready', async () => {
    server.outcomes = [{ state: 'ready', message: '' }];
    const ready = vi.fn();
    await act(async () => render(<SetupScreen onReady={ready} />, root));
    await settle();
    expect(ready).toHaveBeenCalledTimes(1);
  });

  it('ends the repair with the native refusal and a pointer to the manual download; Skip reaches the assistant', async () => {
    server.outcomes = [{ state: 'not_installed', message: '' }];
    answers.downgrade_ollama = { reject: 'Ollama downgrade is macOS-only. Please manually install v0.20.3 from https://example.invalid/v0.20.3' };
    const ready = vi.fn();
    await act(async () => render(<SetupScreen onReady={ready} />, root));
    await settle();
    expect(root.querySelector('h2')!.textContent).toBe("Set up Kivo's AI engine");
    // The screen opens under the routing switch's "Auto": no promise that nothing leaves.
    expect(root.textContent).toContain('One-time setup. Takes 2 minutes. Kivo runs on your computer; only messages answered by a cloud model leave it.');
    await press('Install AI Engine (one click)');
    expect(root.querySelector('.setup-repair')!.textContent).toBe(
      'Failed: Ollama downgrade is macOS-only. Please manually install v0.20.3 from https://example.invalid/v0.20.3. Try the manual download below.',
    );
    expect(button('Install AI Engine (one click)')).toBeDefined();
    await press("Skip — I'll use Cloud mode");
    expect(ready).toHaveBeenCalledTimes(1);
  });

  it('shows a start failure, and Check again clears it before checking anew', async () => {
    server.outcomes = [
      { state: 'not_installed', message: 'Ollama is installed but could not start. Try opening it manually from your Applications folder.' },
      { state: 'outdated', message: 'Ollama 0.19.1 is too old. Kivo requires 0.20.3 or newer.' },
    ];
    await act(async () => render(<SetupScreen onReady={() => {}} />, root));
    await settle();
    expect(root.querySelector('[role="alert"]')!.textContent).toContain('could not start');
    await press('Check again');
    expect(server.checks).toBe(2);
    expect(root.querySelector('h2')!.textContent).toBe('Update required');
    expect(root.querySelector('[role="alert"]')).toBeNull();
    expect([...root.querySelectorAll('.setup-warning')].map((w) => w.textContent)).toEqual([
      'Ollama 0.19.1 is too old. Kivo requires 0.20.3 or newer.',
      'Ollama 0.19.1 is too old. Kivo requires 0.20.3 or newer.',
    ]);
    expect(buttons()).toContain("Skip — I'll use Cloud mode for now");
  });
});

describe('the keyboard when a screen swaps its content', () => {
  it('is back on the download button when a failed download brings it back', async () => {
    server.outcomes = [{ state: 'installed_no_model', message: '' }];
    let finish = (_outcome: { state: 'installed_no_model'; message: string }) => {};
    vi.mocked(download_default_models).mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    await act(async () => render(<SetupScreen onReady={() => {}} />, root));
    await settle();
    expect(document.activeElement?.textContent?.trim()).toBe('Download language model (9.6 GB)');
    await press('Download language model (9.6 GB)');
    expect(root.querySelector('[data-state]')!.getAttribute('data-state')).toBe('pulling');
    expect(root.contains(document.activeElement)).toBe(true);
    await act(async () => finish({ state: 'installed_no_model', message: 'Download failed. Check your internet connection.' }));
    await settle();
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('Download failed. Check your internet connection.');
    expect(document.activeElement?.textContent?.trim()).toBe('Download language model (9.6 GB)');
  });

  it('stays in the permission dialog when a recheck takes away the focused button', async () => {
    answers.check_permissions = { value: { full_disk_access: true, screen_recording: true, accessibility: true, microphone: false } };
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: async () => ({ getTracks: () => [] }) } });
    try {
      await act(async () => render(<PermissionDialog reason={null} onComplete={() => {}} />, root));
      await settle();
      button('Allow')!.focus();
      answers.check_permissions = { value: { full_disk_access: true, screen_recording: true, accessibility: true, microphone: true } };
      await press('Allow');
      await settle(500);
      expect(button('Allow')).toBeUndefined();
      expect(buttons()).toContain("All set — let's go!");
      expect(document.activeElement?.textContent?.trim()).toBe('Recheck');
    } finally {
      delete (navigator as { mediaDevices?: unknown }).mediaDevices;
    }
  });
});

describe('onboarding', () => {
  it('has three steps outside macOS and moves in thirds; a step with a prompt runs it and moves on', async () => {
    expect(onboarding_steps(false).map((s) => s.id)).toEqual(['welcome', 'system', 'pillars']);
    expect(onboarding_steps(true).map((s) => s.id)).toEqual(['welcome', 'messages', 'system', 'observer', 'pillars']);
    expect(onboarding_steps(false, 'local')[0]!.body[0]).toBe("I'm your personal AI. I run entirely on this PC — your conversations, messages, and data never leave your machine.");
    expect(onboarding_steps(false, 'auto')[0]!.body[0]).toBe('Kivo runs on your computer; only messages answered by a cloud model leave it.');

    const sent: string[] = [];
    await act(async () => render(<Onboarding onComplete={() => {}} onSendPrompt={(text) => sent.push(text)} />, root));
    const bar = () => root.querySelector('[role="progressbar"]')!;
    const fill = () => (root.querySelector('.onboarding-bar-fill') as HTMLElement).style.width;
    expect([bar().getAttribute('aria-valuenow'), bar().getAttribute('aria-valuemax')]).toEqual(['1', '3']);
    expect(parseFloat(fill())).toBeCloseTo(100 / 3);
    await press('Show me what you can do');
    expect(root.querySelector('h2')!.textContent).toBe('I control your Mac');
    await press('Check my Mac');
    expect(sent).toEqual(["Quick system check: battery status, current Wi-Fi network, and what's playing on Spotify. Keep it to 2-3 sentences."]);
    expect(buttons()).toContain('Running...');
    await settle(1499);
    expect(root.querySelector('h2')!.textContent).toBe('I control your Mac');
    await settle(1);
    expect(root.querySelector('h2')!.textContent).toBe('Pick your style');
    expect(parseFloat(fill())).toBe(100);
  });

  it('"Skip intro" completes at once without storing life modes', async () => {
    const done = vi.fn();
    await act(async () => render(<Onboarding onComplete={done} onSendPrompt={() => {}} />, root));
    await press('Skip intro');
    expect(done).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('kivo_onboarding_complete')).toBe('true');
    expect(localStorage.getItem('kivo_active_pillars')).toBeNull();
  });

  it('activates the chosen life modes and stores their ids', async () => {
    const done = vi.fn();
    await act(async () => render(<Onboarding onComplete={done} onSendPrompt={() => {}} />, root));
    await press('Show me what you can do');
    await press('Skip');
    expect(buttons()).toContain("Skip — I'll explore on my own");
    expect(root.textContent).toContain('Pick at least one to get started faster');
    const pillar = (name: string) => [...root.querySelectorAll('.pillar')].find((p) => p.textContent?.includes(name)) as HTMLButtonElement;
    for (const name of ['Second Brain', 'Morning Command Center', 'Vacation Mode']) await act(async () => pillar(name).click());
    await act(async () => pillar('Vacation Mode').click());
    expect(root.textContent).toContain('Selected: ☀️ 🧠');
    expect(pillar('Second Brain').getAttribute('aria-pressed')).toBe('true');
    await press('Activate 2 modes');
    expect(JSON.parse(localStorage.getItem('kivo_active_pillars')!)).toEqual(['morning', 'brain']);
    expect(localStorage.getItem('kivo_onboarding_complete')).toBe('true');
    expect(done).toHaveBeenCalledTimes(1);
  });
});

// What has the keyboard at the moment a step is first on screen, before anything scheduled after
// the render runs: a key pressed then goes there.
function focus_when_shown(title: string): Promise<string> {
  return new Promise((resolve) => {
    const watch = new MutationObserver(() => {
      if (root.querySelector('h2')?.textContent !== title) return;
      watch.disconnect();
      const active = document.activeElement;
      resolve(active && root.contains(active) ? active.textContent!.trim() : (active?.tagName ?? 'none'));
    });
    watch.observe(root, { childList: true, subtree: true, characterData: true });
  });
}

describe('onboarding by keyboard', () => {
  // The step is reached by a button the pillars replace: the keyboard must already be on the first
  // life mode when they show, or an Enter pressed at once is lost on the page body.
  it.each([
    ['Skip', 0],
    ['Check my Mac', 1500],
  ])('has the keyboard on the first life mode as soon as "%s" brings the pillars', async (name, wait) => {
    await act(async () => render(<Onboarding onComplete={() => {}} onSendPrompt={() => {}} />, root));
    expect(document.activeElement?.textContent).toBe('Show me what you can do');
    const system = focus_when_shown('I control your Mac');
    button('Show me what you can do')!.click();
    expect(await system).toBe('Check my Mac');
    await settle(100);

    const pillars = focus_when_shown('Pick your style');
    button(name)!.click();
    await vi.advanceTimersByTimeAsync(wait);
    expect(await pillars).toBe('☀️Morning Command CenterYour day, briefed before coffee');
    await settle(100);
    // Nothing after the render takes the keyboard away, and a press toggles the mode once.
    const first = root.querySelector<HTMLButtonElement>('.pillar')!;
    expect(document.activeElement).toBe(first);
    await act(async () => first.click());
    expect(first.getAttribute('aria-pressed')).toBe('true');
    expect(document.activeElement).toBe(first);
  });
});

describe('the permission dialog', () => {
  it('completes without showing when everything is granted', async () => {
    answers.check_permissions = { value: { full_disk_access: true, screen_recording: true, accessibility: true, microphone: true } };
    const done = vi.fn();
    await act(async () => render(<PermissionDialog reason={null} onComplete={done} />, root));
    await settle();
    expect(done).toHaveBeenCalledTimes(1);
    expect(root.innerHTML).toBe('');
  });

  it('takes a refused check as all four missing, with the main button held back', async () => {
    const done = vi.fn();
    await act(async () => render(<PermissionDialog reason="Screen Recording is needed to see your screen." onComplete={done} />, root));
    await settle();
    expect(root.querySelector('h2')!.textContent).toBe('Missing permissions');
    expect(root.querySelectorAll('.permission-required')).toHaveLength(3);
    const main = button('4 required') as HTMLButtonElement;
    expect(main.disabled).toBe(true);
    await press('Open Settings');
    expect(calls.at(-1)).toEqual({ cmd: 'open_permission_settings', args: { permission: 'full_disk_access' } });
    expect(done).not.toHaveBeenCalled();
    await press('Continue without (limited)');
    expect(done).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ full_disk_access: true, screen_recording: true, accessibility: true }, 'Continue', 'Skip optional'],
    [{ full_disk_access: true, screen_recording: 'yes', accessibility: true, microphone: true }, '1 required', 'Continue without (limited)'],
  ])('reads %j as main button %j and secondary %j', async (status, main, secondary) => {
    answers.check_permissions = { value: status };
    await act(async () => render(<PermissionDialog reason={null} onComplete={() => {}} />, root));
    await settle();
    expect(root.querySelector('h2')!.textContent).toBe('Set up Kivo');
    expect(buttons()).toContain(main);
    expect(buttons()).toContain(secondary);
  });
});

describe('the capabilities panel', () => {
  it('offers 37 presets under 13 category chips, and the Developer chip narrows them', async () => {
    await act(async () => render(<CapabilitiesPanel onSendPrompt={() => {}} onClose={() => {}} />, root));
    const chips = () => [...root.querySelectorAll('.capabilities-chips button')].map((b) => b.textContent!.trim());
    const cards = () => [...root.querySelectorAll('[data-preset]')].map((c) => c.getAttribute('data-preset'));
    expect(chips()).toHaveLength(14);
    expect(chips()[0]).toBe('All');
    expect(cards()).toEqual(PRESETS.map((p) => p.id));
    expect(cards()).toHaveLength(37);
    await press('🛠️ Developer');
    expect(cards()).toEqual(['dev-status', 'kill-port']);
    await press('🛠️ Developer');
    expect(cards()).toHaveLength(37);
  });

  it('lists the tools this platform offers, and a preset sends its prompt and closes the panel', async () => {
    const sent: string[] = [];
    const close = vi.fn();
    await act(async () => render(<CapabilitiesPanel onSendPrompt={(text) => sent.push(text)} onClose={close} />, root));
    const count = capability_list().length;
    await press(`All Tools (${count})`);
    const names = [...root.querySelectorAll('.tool-catalog code')].map((c) => c.textContent!);
    expect(names).toHaveLength(count);
    expect(names.filter((n) => MACOS_ONLY_TOOLS.includes(n))).toEqual([]);
    await press('Presets');
    await act(async () => (root.querySelector('[data-preset="kill-port"]') as HTMLButtonElement).click());
    expect(sent).toEqual(["Check what's running on port 3000 using `lsof -i :3000`. Tell me what it is and offer to kill it."]);
    expect(close).toHaveBeenCalledTimes(1);
  });
});
