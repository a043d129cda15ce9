// Model vocabulary: tiers, chat modes and feature roles with the user's overrides.
import { read_json, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export type TierName = 'nano' | 'fast' | 'balanced' | 'power' | 'cloud' | 'cloud_fast';

export interface ModelTier {
  tier: TierName;
  ollamaName: string;
  displayName: string;
  paramSize: string;
  speed: string;
  isCloud: boolean;
}

export const MODEL_TIERS: Record<TierName, ModelTier> = {
  nano: { tier: 'nano', ollamaName: 'gemma4:e2b', displayName: 'Gemma 4 Nano', paramSize: '2.3B', speed: 'Instant', isCloud: false },
  fast: { tier: 'fast', ollamaName: 'gemma4:e2b', displayName: 'Gemma 4 Nano', paramSize: '2.3B', speed: 'Very fast', isCloud: false },
  balanced: { tier: 'balanced', ollamaName: 'gemma4:e4b', displayName: 'Gemma 4', paramSize: '4.5B', speed: 'Fast', isCloud: false },
  power: { tier: 'power', ollamaName: 'gemma4:26b', displayName: 'Gemma 4 Pro', paramSize: '26B MoE', speed: 'Moderate', isCloud: false },
  cloud: { tier: 'cloud', ollamaName: '', displayName: 'Claude Sonnet 4.6', paramSize: 'Cloud', speed: 'Fast', isCloud: true },
  cloud_fast: { tier: 'cloud_fast', ollamaName: '', displayName: 'Claude Haiku', paramSize: 'Cloud', speed: 'Very fast', isCloud: true },
};

export type ChatModeId = 'ask' | 'plan' | 'autopilot';
export type ComposerMode = ChatModeId | 'loop';

export const CHAT_MODES: ReadonlyArray<{ id: ChatModeId; name: string; title: string; defaultTier: TierName }> = [
  { id: 'ask', name: 'Ask', title: 'Direct answers — fastest response', defaultTier: 'balanced' },
  { id: 'plan', name: 'Plan', title: 'Step-by-step reasoning — more thorough', defaultTier: 'power' },
  { id: 'autopilot', name: 'Autopilot', title: 'Full autonomy — executes multi-step tasks', defaultTier: 'balanced' },
];

export function tier_for_mode(mode: string): ModelTier {
  const found = CHAT_MODES.find((m) => m.id === mode);
  return MODEL_TIERS[found ? found.defaultTier : 'balanced'];
}

export type ModelRole = 'chat' | 'observer' | 'autoreply' | 'tools' | 'orchestrator' | 'background';

const ROLE_DEFAULTS: Record<ModelRole, TierName> = {
  chat: 'balanced',
  observer: 'nano',
  autoreply: 'nano',
  tools: 'fast',
  orchestrator: 'balanced',
  background: 'nano',
};

const MODEL_OVERRIDES_KEY = STORAGE_KEYS.model_overrides;

function overrides(): Record<string, unknown> {
  const stored = read_json(MODEL_OVERRIDES_KEY);
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
}

export function role_tier(role: ModelRole): ModelTier {
  const chosen = overrides()[role];
  return typeof chosen === 'string' && chosen in MODEL_TIERS ? MODEL_TIERS[chosen as TierName] : MODEL_TIERS[ROLE_DEFAULTS[role]];
}

export function set_chat_override(tier: TierName): void {
  write_json(MODEL_OVERRIDES_KEY, { ...overrides(), chat: tier });
}

// Model names of the built-in family; the model menu lists everything else as "other models".
export function is_builtin_model(name: string): boolean {
  return name.startsWith('gemma4:');
}
