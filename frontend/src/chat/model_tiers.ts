// Model vocabulary: tiers with their ports, chat modes, feature roles with the user's overrides,
// and the catalog of models offered for download.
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

// The tier a model name belongs to: the first row, in table order, that serves it (so the
// nano tier owns "gemma4:e2b").
export function tier_of_model(name: string): ModelTier | null {
  return name ? (Object.values(MODEL_TIERS).find((t) => t.ollamaName === name) ?? null) : null;
}

// Each local tier may have a server instance of its own; the cloud tiers (and anything else)
// count as the default port.
export function port_for_tier(tier: TierName | string): number {
  if (tier === 'balanced') return 11435;
  if (tier === 'nano' || tier === 'fast') return 11436;
  return 11434;
}

export interface ChatMode {
  id: ChatModeId;
  name: string;
  description: string;
  badge: string;
  title: string; // the mode's line in the header and the model menu
  defaultTier: TierName;
}

export const CHAT_MODES: readonly ChatMode[] = [
  { id: 'ask', name: 'Ask', description: 'Quick answers, fast', badge: 'FAST', title: 'Direct answers — fastest response', defaultTier: 'balanced' },
  { id: 'plan', name: 'Plan', description: 'Think, then act', badge: 'SMART', title: 'Step-by-step reasoning — more thorough', defaultTier: 'power' },
  { id: 'autopilot', name: 'Autopilot', description: 'Full autonomous', badge: 'AUTO', title: 'Full autonomy — executes multi-step tasks', defaultTier: 'balanced' },
];

// Loop never reaches routing; any id outside the table counts as balanced.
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

// The tier of a feature role: the user's override when it names a tier, else the role's default.
// Read from storage on every call, so a change in the model picker counts at once.
export function model_for_role(role: ModelRole): ModelTier {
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

// ---------------------------------------------------------------- download catalog

export type CatalogCategory = 'default' | 'coding' | 'general' | 'small';

export interface CatalogModel {
  name: string;
  displayName: string;
  params: string;
  size: string;
  tier?: TierName;
  category: CatalogCategory;
  description: string;
}

export const CATALOG_MODELS: readonly CatalogModel[] = [
  { name: 'gemma4:e2b', displayName: 'Gemma 4 Nano', params: '2.3B', size: '1.8 GB', tier: 'fast', category: 'default', description: 'Ultra-fast for quick tasks and background agents' },
  { name: 'gemma4:e4b', displayName: 'Gemma 4', params: '4.5B', size: '9.6 GB', tier: 'balanced', category: 'default', description: "Best balance of speed and quality — Kivo's default" },
  { name: 'gemma4:26b', displayName: 'Gemma 4 Pro', params: '26B MoE', size: '16 GB', tier: 'power', category: 'default', description: 'Complex reasoning and multi-step planning' },
  { name: 'qwen3:8b', displayName: 'Qwen 3', params: '8B', size: '5.2 GB', category: 'coding', description: 'Strong coding and technical reasoning' },
  { name: 'devstral:24b', displayName: 'Devstral', params: '24B', size: '14 GB', category: 'coding', description: "Mistral's dedicated coding model" },
  { name: 'codellama:7b', displayName: 'Code Llama', params: '7B', size: '3.8 GB', category: 'coding', description: "Meta's code-specialized model" },
  { name: 'llama4:scout', displayName: 'Llama 4 Scout', params: '17B MoE', size: '12 GB', category: 'general', description: "Meta's latest general-purpose model" },
  { name: 'phi4:14b', displayName: 'Phi 4', params: '14B', size: '9 GB', category: 'general', description: "Microsoft's efficient reasoning model" },
  { name: 'mistral:7b', displayName: 'Mistral 7B', params: '7B', size: '4.1 GB', category: 'general', description: 'Fast European model — good for chat' },
  { name: 'gemma3:1b', displayName: 'Gemma 3 1B', params: '1B', size: '815 MB', category: 'small', description: 'Ultra-small for low-RAM devices' },
  { name: 'smollm2:1.7b', displayName: 'SmolLM 2', params: '1.7B', size: '1 GB', category: 'small', description: "HuggingFace's tiny but capable model" },
  { name: 'tinyllama:1.1b', displayName: 'TinyLlama', params: '1.1B', size: '637 MB', category: 'small', description: 'Smallest viable chat model' },
];

export const CATALOG_CATEGORIES: ReadonlyArray<{ id: CatalogCategory; label: string; emoji: string }> = [
  { id: 'default', label: 'Kivo Defaults', emoji: '\u2B50' },
  { id: 'coding', label: 'Coding', emoji: '\u{1F4BB}' },
  { id: 'general', label: 'General', emoji: '\u{1F9E0}' },
  { id: 'small', label: 'Small / Edge', emoji: '\u{1FAB6}' },
];
