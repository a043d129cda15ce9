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

export interface ServiceRequest {
  method?: string; // GET unless given
  body?: unknown; // sent as JSON when given
  json_text?: string; // a body already written as JSON text, sent as it is (a request sent again)
  access_token?: string | null; // sent as a bearer token when given
  // The service's cookies: 'include' sends them, 'omit' never; unset leaves the browser's rule
  // (none to another origin).
  credentials?: RequestCredentials;
  headers?: Record<string, string>; // on top of the content type; the bearer token wins
  // A plain request names its content type only when it has a body, so a bare GET stays a
  // simple request that needs no preflight.
  plain?: boolean;
  signal?: AbortSignal | null;
  time_limit_ms?: number; // the request is aborted when it has not answered by then
}

// The one way pages call the maker's service: every caller states its token, cookies and limit
// here and reads the answer with read_json_body, keeping its own texts for failures.
export function service_fetch(path: string, request: ServiceRequest = {}): Promise<Response> {
  const has_body = request.body !== undefined || request.json_text !== undefined;
  const headers: Record<string, string> = request.plain && !has_body ? {} : { 'Content-Type': 'application/json' };
  Object.assign(headers, request.headers);
  if (request.access_token) headers.Authorization = `Bearer ${request.access_token}`;
  const init: RequestInit = { method: request.method ?? 'GET' };
  if (Object.keys(headers).length > 0) init.headers = headers;
  if (request.credentials) init.credentials = request.credentials;
  if (request.json_text !== undefined) init.body = request.json_text;
  else if (request.body !== undefined) init.body = JSON.stringify(request.body);
  const signals = [request.signal, request.time_limit_ms === undefined ? null : AbortSignal.timeout(request.time_limit_ms)].filter(
    (signal): signal is AbortSignal => !!signal,
  );
  if (signals.length > 0) init.signal = signals.length === 1 ? signals[0] : AbortSignal.any(signals);
  return fetch(service_url(path), init);
}

export type JsonBody = { json: true; value: unknown } | { json: false };

// The one reader of answer bodies: a body that does not parse as JSON is told apart from every
// JSON value (null included) rather than thrown.
export async function read_json_body(response: Response): Promise<JsonBody> {
  const text = await response.text();
  try {
    return { json: true, value: JSON.parse(text) };
  } catch {
    return { json: false };
  }
}

// A JSON object body, or null for any other value or a body that is not JSON.
export async function read_json_object(response: Response): Promise<Record<string, unknown> | null> {
  const body = await read_json_body(response);
  return body.json && body.value !== null && typeof body.value === 'object' && !Array.isArray(body.value)
    ? (body.value as Record<string, unknown>)
    : null;
}

// A failure answer's text: the body's `error`; `otherwise` when a JSON body has none; `not_json`
// when the body is not JSON.
export function failure_text(body: JsonBody, otherwise: string, not_json = 'Request failed'): string {
  return body.json ? (error_field(body.value) ?? otherwise) : not_json;
}

// The text of a request that got no answer: the failure's message, or "Network error".
export function thrown_text(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || 'Network error';
}

// The service's failure message, when the body carries one.
export function error_field(value: unknown): string | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const error = (value as { error?: unknown }).error;
  return typeof error === 'string' && error ? error : undefined;
}
