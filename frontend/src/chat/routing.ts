// Routing: for every chat message, whether it goes to a local tier or to the cloud, and with
// which model and server port.
import { service_url } from '../platform/service';
import type { CloudConfig } from './cloud';
import { DEFAULT_CLOUD_MODEL } from './cloud';
import { list_local_models, pull_model, read_server_warning } from './local_model';
import { deadline } from './net';
import { MODEL_TIERS, port_for_tier, tier_for_mode, tier_of_model, type ModelTier, type TierName } from './model_tiers';
import type { ForcedTarget } from './route_switch';

export interface RouteDecision {
  target: 'local' | 'cloud';
  model: string;
}

export const CLOUD_WORDS: readonly string[] = [
  'analyze',
  'compare',
  'research',
  'explain in depth',
  'write a detailed',
  'architecture',
  'design pattern',
  'trade-off',
  'pros and cons',
  'review this code',
  'security audit',
  'optimize',
  'refactor strategy',
  'summarize this paper',
  'synthesize',
  'best approach',
  'complex',
  'advanced',
  'deep dive',
  'thorough',
  'debug this',
  'why does',
  'how should i architect',
];

// Each cloud word found counts once; a long text counts more.
export function cloud_score(text: string): number {
  const lower = text.toLowerCase();
  const words = CLOUD_WORDS.filter((word) => lower.includes(word)).length;
  return words + (text.length > 500 ? 2 : text.length > 200 ? 1 : 0);
}

// What routing asks of the world; the page's own answers by default, a table in tests.
export interface RoutingChecks {
  cloud_reachable: () => Promise<boolean>;
  server_warning: () => Promise<boolean>;
}

function online(): boolean {
  return typeof navigator === 'undefined' ? true : navigator.onLine;
}

// The maker's service answers at all (whatever its status) within 3 s; a failed request falls
// back to the web view's own idea of being online.
export async function is_cloud_reachable(): Promise<boolean> {
  if (!online()) return false;
  const limit = deadline(3000);
  try {
    await fetch(service_url('/health'), { signal: limit.signal });
    return true;
  } catch {
    return online();
  } finally {
    limit.clear();
  }
}

let warning: Promise<boolean> | null = null;

// The model server's crash warning, asked once per page life.
export function has_model_server_warning(): Promise<boolean> {
  warning ??= read_server_warning().then((text) => text !== '');
  return warning;
}

export const DEFAULT_CHECKS: RoutingChecks = { cloud_reachable: is_cloud_reachable, server_warning: has_model_server_warning };

export async function route_message(
  text: string,
  mode: string,
  cloud: Pick<CloudConfig, 'apiKey' | 'model'>,
  signed_in: boolean,
  forced: ForcedTarget,
  checks: RoutingChecks = DEFAULT_CHECKS,
): Promise<RouteDecision> {
  const cloud_available = !!cloud.apiKey || signed_in;
  const cloud_model = cloud.model || DEFAULT_CLOUD_MODEL;
  const mode_model = tier_for_mode(mode).ollamaName;
  const to_cloud: RouteDecision = { target: 'cloud', model: cloud_model };
  const local = (model: string): RouteDecision => ({ target: 'local', model });

  if (forced !== 'local' && (await checks.server_warning()) && cloud_available && (await checks.cloud_reachable())) return to_cloud;
  if (forced === 'local') return local(mode_model);
  if (forced === 'cloud') return (await checks.cloud_reachable()) ? to_cloud : local(mode_model);
  const score = cloud_score(text);
  if (score > 3 && cloud_available && (await checks.cloud_reachable())) return to_cloud;
  if (mode === 'ask') return local(mode_model);
  if (mode === 'plan') return local(MODEL_TIERS.power.ollamaName);
  if (mode === 'autopilot') return local(score > 1 ? MODEL_TIERS.power.ollamaName : mode_model);
  return local(mode_model);
}

// ---------------------------------------------------------------- tier models

export async function is_tier_installed(tier: ModelTier): Promise<boolean> {
  if (tier.isCloud) return true;
  return (await list_local_models()).some((m) => m.name === tier.ollamaName);
}

export type DownloadReport = (status: string, percent: number) => void;

// Makes sure a tier's model is on the server, downloading it when missing; false when that fails.
// A raised signal ends the download and rejects with the abort error.
export async function ensure_tier_model(tier: ModelTier, progress: DownloadReport, signal?: AbortSignal | null): Promise<boolean> {
  if (tier.isCloud || (await is_tier_installed(tier))) return true;
  console.log(`[Kivo Models] Pulling ${tier.displayName} (${tier.ollamaName})...`);
  try {
    return await pull_model(
      tier.ollamaName,
      (status, completed, total) => {
        progress(status, total ? Math.round(((completed ?? 0) / total) * 100) : 0);
      },
      signal,
    );
  } catch (error) {
    if (signal?.aborted) throw error;
    return false;
  }
}

export interface LocalTarget {
  decision: RouteDecision;
  port: number;
}

export interface TargetChecks {
  ensure: (tier: ModelTier, progress: DownloadReport, signal?: AbortSignal | null) => Promise<boolean>;
}

// The final model and port of a routed message. A model or tier picked in the composer replaces a
// local decision's model; a tier's model is downloaded when missing (the balanced model stands in
// when that fails); the port is the model's tier's when it answers, else the first that does.
export async function resolve_local_target(
  decision: RouteDecision,
  picked_model: string | null,
  picked_tier: TierName | null,
  ports: readonly number[],
  on_download: (display_name: string, percent: number) => void,
  checks: TargetChecks = { ensure: ensure_tier_model },
  signal?: AbortSignal | null,
): Promise<LocalTarget> {
  let model = decision.model;
  if (decision.target === 'local') {
    if (picked_model) model = picked_model;
    else if (picked_tier) model = MODEL_TIERS[picked_tier].ollamaName;
    const tier = tier_of_model(model);
    if (tier) {
      const ready = await checks.ensure(tier, (_status, percent) => on_download(tier.displayName, percent), signal);
      if (!ready) model = MODEL_TIERS.balanced.ollamaName;
    }
  }
  const tier = tier_of_model(model);
  const wanted = tier ? port_for_tier(tier.tier) : 11434;
  let port = wanted;
  if (!ports.includes(wanted)) port = [11435, 11434, 11436].find((p) => ports.includes(p)) ?? wanted;
  return { decision: { ...decision, model }, port };
}
