// What every page relies on when it talks to the maker's API service: one base address,
// JSON bodies, bearer tokens from the stored session, and failure texts from `error`.
import { API_BASE } from '../env';
import { read_text } from './storage';
import { STORAGE_KEYS } from './storage_keys';

export { API_BASE };

export const AUTH_TOKENS_KEY = STORAGE_KEYS.auth_tokens;

export interface AuthTokens {
  accessToken: string;
  refreshToken: string;
}

export function service_url(path: string): string {
  return API_BASE + path;
}

// The stored session's access token, unchecked; callers other than the account client use it
// as it is and never renew it themselves.
export function stored_access_token(): string | null {
  const text = read_text(AUTH_TOKENS_KEY);
  if (text === null) return null;
  try {
    const tokens = JSON.parse(text) as Partial<AuthTokens> | null;
    return tokens && typeof tokens.accessToken === 'string' && tokens.accessToken ? tokens.accessToken : null;
  } catch {
    return null;
  }
}

export function service_headers(access_token?: string | null): Record<string, string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (access_token) headers.Authorization = `Bearer ${access_token}`;
  return headers;
}

export interface ServiceRequest {
  method?: string;
  body?: unknown; // sent as JSON when given
  access_token?: string | null;
  signal?: AbortSignal;
}

export function service_fetch(path: string, request: ServiceRequest = {}): Promise<Response> {
  const init: RequestInit = { method: request.method ?? 'GET', headers: service_headers(request.access_token) };
  if (request.body !== undefined) init.body = JSON.stringify(request.body);
  if (request.signal) init.signal = request.signal;
  return fetch(service_url(path), init);
}

export type JsonBody = { json: true; value: unknown } | { json: false };

export async function read_json_body(response: Response): Promise<JsonBody> {
  const text = await response.text();
  try {
    return { json: true, value: JSON.parse(text) };
  } catch {
    return { json: false };
  }
}

// The service's failure message, when the body carries one.
export function error_field(value: unknown): string | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const error = (value as { error?: unknown }).error;
  return typeof error === 'string' && error ? error : undefined;
}
