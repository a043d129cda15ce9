// Hosted model settings. The key itself lives in the protected store (desktop) and is never
// written to local storage.
import { read_merged, write_json } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export interface CloudConfig {
  model: string;
  maxTokens: number;
  apiKey?: string;
}

const CLOUD_CONFIG_KEY = STORAGE_KEYS.cloud_config;
const DEFAULT_CLOUD_CONFIG: CloudConfig = { model: 'claude-sonnet-4-6', maxTokens: 4096 };

export function load_cloud_config(): CloudConfig {
  const { model, maxTokens } = read_merged(CLOUD_CONFIG_KEY, DEFAULT_CLOUD_CONFIG);
  return { model, maxTokens };
}

export function save_cloud_config(config: CloudConfig): void {
  write_json(CLOUD_CONFIG_KEY, { model: config.model, maxTokens: config.maxTokens });
}
