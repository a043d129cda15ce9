import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../env';
import { FetchFake } from './fetch_fake';
import { MODEL_TIERS, model_for_role, port_for_tier, tier_for_mode, tier_of_model } from './model_tiers';
import { cloud_score, ensure_tier_model, is_cloud_reachable, resolve_local_target, route_message, type RoutingChecks } from './routing';

const LONG = 'x'.repeat(600);
const MID = 'x'.repeat(250);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('cloud score', () => {
  it.each([
    ['analyze and compare ' + MID, 3],
    ['analyze and compare, research ' + MID, 4],
    ['analyze compare ' + LONG, 4],
    ['Analyze ANALYZE analyze', 1],
    ['why does it fail? debug this', 2],
    ['hello', 0],
  ])('%# scores %j', (text, score) => {
    expect(cloud_score(text)).toBe(score);
  });
});

describe('routing', () => {
  interface Case {
    name: string;
    text?: string;
    mode?: string;
    key?: boolean;
    signed_in?: boolean;
    reachable?: boolean;
    forced?: 'auto' | 'local' | 'cloud';
    warning?: boolean;
    expect: string; // "target model"
    asked?: string[]; // the checks asked, in order
  }
  const cases: Case[] = [
    { name: 'ask stays on the mode model', expect: 'local gemma4:e4b', asked: ['warning'] },
    { name: 'score 3 is not escalated', text: 'analyze and compare ' + MID, key: true, expect: 'local gemma4:e4b' },
    { name: 'score 4 with a key goes to the cloud', text: 'analyze, compare and research ' + MID, key: true, expect: 'cloud claude-opus-4-6', asked: ['warning', 'reachable'] },
    { name: 'score 4 with a session goes to the cloud', text: 'analyze compare ' + LONG, signed_in: true, expect: 'cloud claude-opus-4-6' },
    { name: 'score 4 without key or session stays local', text: 'analyze compare ' + LONG, expect: 'local gemma4:e4b', asked: ['warning'] },
    { name: 'score 4 with the cloud unreachable stays local', text: 'analyze compare ' + LONG, key: true, reachable: false, expect: 'local gemma4:e4b' },
    { name: 'plan takes the power model', mode: 'plan', expect: 'local gemma4:26b' },
    { name: 'autopilot with score 2 takes the power model', mode: 'autopilot', text: 'deep dive, thorough', expect: 'local gemma4:26b' },
    { name: 'autopilot with score 1 takes the balanced model', mode: 'autopilot', text: 'deep dive', expect: 'local gemma4:e4b' },
    { name: 'an unknown mode counts as balanced', mode: 'sideways', expect: 'local gemma4:e4b' },
    { name: 'forced local asks nothing', forced: 'local', warning: true, key: true, text: 'analyze compare ' + LONG, expect: 'local gemma4:e4b', asked: [] },
    { name: 'forced local keeps the mode model', forced: 'local', mode: 'plan', expect: 'local gemma4:26b' },
    { name: 'forced cloud while offline stays local', forced: 'cloud', reachable: false, key: true, expect: 'local gemma4:e4b' },
    { name: 'forced cloud without key or session goes to the cloud anyway', forced: 'cloud', expect: 'cloud claude-opus-4-6', asked: ['warning', 'reachable'] },
    { name: 'a crash warning sends everything to the cloud', warning: true, signed_in: true, expect: 'cloud claude-opus-4-6', asked: ['warning', 'reachable'] },
    { name: 'a crash warning while offline leaves it to the later rules', warning: true, key: true, reachable: false, mode: 'plan', expect: 'local gemma4:26b' },
    { name: 'a crash warning without key or session asks no reachability', warning: true, expect: 'local gemma4:e4b', asked: ['warning'] },
  ];

  it.each(cases)('$name', async (c) => {
    const asked: string[] = [];
    const checks: RoutingChecks = {
      server_warning: async () => (asked.push('warning'), c.warning ?? false),
      cloud_reachable: async () => (asked.push('reachable'), c.reachable ?? true),
    };
    const decision = await route_message(c.text ?? 'hello there', c.mode ?? 'ask', { apiKey: c.key ? 'sk' : '', model: 'claude-opus-4-6' }, c.signed_in ?? false, c.forced ?? 'auto', checks);
    expect(`${decision.target} ${decision.model}`).toBe(c.expect);
    if (c.asked) expect(asked).toEqual(c.asked);
  });

  it('falls back to the default hosted model', async () => {
    const checks: RoutingChecks = { server_warning: async () => false, cloud_reachable: async () => true };
    expect(await route_message('x', 'ask', { apiKey: 'k', model: '' }, false, 'cloud', checks)).toEqual({ target: 'cloud', model: 'claude-sonnet-4-6' });
  });
});

describe('cloud reachability', () => {
  it.each([
    { name: 'any reply, even an error status', reply: { status: 503 }, online: true, expected: true },
    { name: 'a failed request while online', reply: { error: new TypeError('Failed to fetch') }, online: true, expected: true },
    { name: 'a failed request while offline', reply: { error: new TypeError('Failed to fetch') }, online: false, expected: false },
  ])('$name', async ({ reply, online, expected }) => {
    const net = new FetchFake().on('/health', reply);
    vi.stubGlobal('fetch', net.fetch);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValueOnce(true).mockReturnValue(online);
    expect(await is_cloud_reachable()).toBe(expected);
    expect(net.requests[0]!.url).toBe(`${API_BASE}/health`);
  });

  it('asks nothing while the web view is offline', async () => {
    const net = new FetchFake();
    vi.stubGlobal('fetch', net.fetch);
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(await is_cloud_reachable()).toBe(false);
    expect(net.requests).toEqual([]);
  });
});

describe('local target', () => {
  interface Case {
    name: string;
    model?: string;
    target?: 'local' | 'cloud';
    picked_model?: string | null;
    picked_tier?: 'nano' | 'fast' | 'balanced' | 'power' | null;
    ports?: number[];
    installed?: boolean;
    expect: [string, number];
    downloads?: string[];
  }
  const cases: Case[] = [
    { name: 'the balanced model on its own port', ports: [11434, 11435], expect: ['gemma4:e4b', 11435] },
    { name: 'the balanced model where only nano answers', ports: [11436], expect: ['gemma4:e4b', 11436] },
    { name: 'the balanced model where only the default answers', expect: ['gemma4:e4b', 11434] },
    { name: 'the tier port when no port answers', ports: [], model: 'gemma4:e2b', expect: ['gemma4:e2b', 11436] },
    { name: 'a picked model outside the tiers', picked_model: 'qwen3:8b', ports: [11434, 11436], expect: ['qwen3:8b', 11434], downloads: [] },
    { name: 'a picked model where the default does not answer', picked_model: 'qwen3:8b', ports: [11436, 11435], expect: ['qwen3:8b', 11435] },
    { name: 'a picked tier', picked_tier: 'power', ports: [11434, 11435], expect: ['gemma4:26b', 11434] },
    { name: 'a picked model wins over a picked tier', picked_model: 'mistral:7b', picked_tier: 'power', expect: ['mistral:7b', 11434] },
    { name: 'a missing tier model that cannot be downloaded', model: 'gemma4:26b', installed: false, ports: [11434, 11435], expect: ['gemma4:e4b', 11435], downloads: ['Gemma 4 Pro 40'] },
    { name: 'a cloud decision keeps its model', target: 'cloud', model: 'claude-sonnet-4-6', picked_tier: 'power', expect: ['claude-sonnet-4-6', 11434], downloads: [] },
  ];

  it.each(cases)('$name', async (c) => {
    const downloads: string[] = [];
    const ensure = vi.fn(async (_tier: unknown, progress: (status: string, percent: number) => void) => {
      if (c.installed === false) {
        progress('pulling', 40);
        return false;
      }
      return true;
    });
    const { decision, port } = await resolve_local_target(
      { target: c.target ?? 'local', model: c.model ?? 'gemma4:e4b' },
      c.picked_model ?? null,
      c.picked_tier ?? null,
      c.ports ?? [11434],
      (name, percent) => downloads.push(`${name} ${percent}`),
      { ensure },
    );
    expect([decision.model, port]).toEqual(c.expect);
    if (c.downloads) expect(downloads).toEqual(c.downloads);
    if (c.picked_model && !tier_of_model(c.picked_model)) expect(ensure).not.toHaveBeenCalled();
  });

  it('downloads a missing tier model with a percentage, and not an installed one', async () => {
    const net = new FetchFake()
      .on('/api/tags', { body: JSON.stringify({ models: [{ name: 'gemma4:e4b' }] }) })
      .on('/api/pull', { chunks: ['{"status":"pulling"}\n{"status":"pulling","total":200,"completed":50}\n{"status":"pulling","total":0,"completed":0}\n'] });
    vi.stubGlobal('fetch', net.fetch);
    const seen: number[] = [];
    expect(await ensure_tier_model(MODEL_TIERS.balanced, (_s, p) => seen.push(p))).toBe(true);
    expect(net.sent('/api/pull')).toHaveLength(0);
    expect(await ensure_tier_model(MODEL_TIERS.power, (_s, p) => seen.push(p))).toBe(true);
    expect(seen).toEqual([0, 25, 0]);
    expect(JSON.parse(net.sent('/api/pull')[0]!.body).name).toBe('gemma4:26b');
    expect(await ensure_tier_model(MODEL_TIERS.cloud, () => {})).toBe(true);
  });

  it('counts a download that gets no reply as failed', async () => {
    vi.stubGlobal('fetch', new FetchFake().on('/api/tags', { body: '{"models":[]}' }).fetch);
    expect(await ensure_tier_model(MODEL_TIERS.nano, () => {})).toBe(false);
  });
});

describe('tiers and roles', () => {
  it('maps tiers to ports and names to their first tier', () => {
    expect(['power', 'balanced', 'nano', 'fast', 'cloud', 'cloud_fast', 'other'].map(port_for_tier)).toEqual([11434, 11435, 11436, 11436, 11434, 11434, 11434]);
    expect(tier_of_model('gemma4:e2b')?.tier).toBe('nano');
    expect(tier_of_model('qwen3:8b')).toBeNull();
    expect(tier_for_mode('plan').tier).toBe('power');
    expect(tier_for_mode('loop').tier).toBe('balanced');
  });

  it.each([
    { stored: undefined, role: 'observer', tier: 'nano' },
    { stored: '{"chat":"power"}', role: 'chat', tier: 'power' },
    { stored: '{"chat":"turbo"}', role: 'chat', tier: 'balanced' },
    { stored: '{"chat":"power"}', role: 'tools', tier: 'fast' },
    { stored: 'not json', role: 'orchestrator', tier: 'balanced' },
    { stored: '["power"]', role: 'background', tier: 'nano' },
  ] as const)('role $role with $stored → $tier', ({ stored, role, tier }) => {
    if (stored !== undefined) localStorage.setItem('kivo_model_overrides', stored);
    expect(model_for_role(role).tier).toBe(tier);
  });
});
