import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { is_self_directed } from '../agents/autonomous';
import { DEFAULT_CLOUD_CONFIG } from '../chat/cloud';
import { set_forced_target } from '../chat/route_switch';
import { CLOUD_AWARE_TEXTS } from '../platform/privacy';
import { SettingsPanel, type SettingsPanelProps } from './settings_panel';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;

// A socket to a port where nothing listens: it fails once the prober has set its handlers. The
// real one would reach a gateway that happens to run on this machine.
class NoGateway {
  onerror: (() => void) | null = null;
  constructor() {
    queueMicrotask(() => this.onerror?.());
  }
  close() {}
}

beforeEach(() => {
  localStorage.clear();
  // The model server, the internet check and the gateway probe find nothing here.
  vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('offline')));
  vi.stubGlobal('WebSocket', NoGateway);
  root = add_root();
});

afterEach(() => {
  remove_roots();
  set_forced_target('auto');
  vi.unstubAllGlobals();
});

const button = (name: string) => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement;

async function open(change: Partial<SettingsPanelProps> = {}) {
  const props: SettingsPanelProps = {
    cloudConfig: DEFAULT_CLOUD_CONFIG,
    onSaveCloudConfig: () => Promise.resolve(),
    user: { id: 'u1', displayName: 'ada', email: 'ada@example.com' } as SettingsPanelProps['user'],
    initialTab: null,
    ...change,
  };
  await act(async () => render(<SettingsPanel {...props} />, root));
}

describe('the settings panel', () => {
  it('opens a key\'s section and switches groups', async () => {
    await open({ initialTab: 'remote' });
    expect(root.querySelector('[aria-current="page"]')!.textContent).toContain('System');
    expect(button('Advanced').getAttribute('aria-pressed')).toBe('true');
    await act(async () => button('Basic').click());
    expect(root.querySelector('[aria-current="page"]')!.textContent).toContain('Overview');
    expect(root.textContent).toContain('System Health');
  });

  it('shows why a save failed beside the Save button, and clears it on the next save', async () => {
    const save = vi.fn().mockRejectedValueOnce('The secret store is locked').mockResolvedValueOnce(undefined);
    await open({ initialTab: null, onSaveCloudConfig: save });
    await act(async () => [...root.querySelectorAll('button')].find((b) => b.textContent?.includes('Models'))!.click());
    await act(async () => button('Save').click());
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('The secret store is locked');
    await act(async () => button('Save').click());
    expect(root.querySelector('[role="alert"]')).toBeNull();
    expect(save).toHaveBeenCalledWith(DEFAULT_CLOUD_CONFIG);
  });

  it('sets the runner\'s self-directed flag with the switch, as well as the stored choice', async () => {
    await open({ initialTab: 'remote' });
    const toggle = root.querySelector('[role="switch"][aria-label="Self-directed mode"]') as HTMLButtonElement;
    await act(async () => toggle.click());
    expect([is_self_directed(), localStorage.getItem('kivo_self_directed')]).toEqual([true, 'true']);
    await act(async () => toggle.click());
    expect([is_self_directed(), localStorage.getItem('kivo_self_directed')]).toEqual([false, 'false']);
  });

  it.each([
    ['auto', CLOUD_AWARE_TEXTS.privacy_box],
    ['cloud', CLOUD_AWARE_TEXTS.privacy_box],
    ['local', 'Kivo runs entirely on your machine.'],
  ] as const)('the Privacy box under routing %s', async (routing, text) => {
    set_forced_target(routing);
    await open({ initialTab: 'privacy' });
    expect(root.querySelector('[data-claim="privacy_box"]')!.textContent).toContain(text);
  });
});

describe('the dating summary', () => {
  it.each([
    ['no profile yet', { profile: null }, 'No dating profile yet'],
    ['a deactivated profile', { profile: { status: 'deactivated', display_alias: 'Quiet Fox' } }, 'No dating profile yet'],
    ['a refused request', { error: 'Unauthorized' }, 'No dating profile yet'],
    ['an active profile', { profile: { status: 'active', display_alias: 'Quiet Fox', hidden_topics: ['work', 7] } }, 'Quiet Fox'],
  ])('with %s', async (_case, body, text) => {
    localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'a', refreshToken: 'r' }));
    const status = 'error' in body ? 401 : 200;
    vi.stubGlobal('fetch', vi.fn(async (url: string) => (String(url).endsWith('/api/dating/profile') ? new Response(JSON.stringify(body), { status }) : Promise.reject(new TypeError('offline')))));
    await open({ initialTab: 'dating' });
    const card = root.querySelector('[aria-labelledby="dating-title"]')!;
    await vi.waitFor(() => expect(card.textContent).toContain(text));
    expect(!!button('Deactivate profile')).toBe(text === 'Quiet Fox');
  });
});
