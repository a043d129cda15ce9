// Requests of the service pages to the maker's API service. An "auth" request carries the
// stored access token as it is (these pages never renew it) and the service's cookies; a plain
// request carries neither.
import { get_session } from '../account/account_client';
import { service_url } from '../platform/service';

export interface RequestOptions {
  method?: string;
  body?: unknown; // sent as JSON text when given
  signal?: AbortSignal;
}

export function auth_fetch(path: string, options: RequestOptions = {}): Promise<Response> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  const token = get_session();
  if (token) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method: options.method ?? 'GET', headers, credentials: 'include' };
  if (options.body !== undefined) init.body = JSON.stringify(options.body);
  if (options.signal) init.signal = options.signal;
  return fetch(service_url(path), init);
}

export function plain_fetch(path: string, options: RequestOptions = {}): Promise<Response> {
  const init: RequestInit = { method: options.method ?? 'GET' };
  if (options.body !== undefined) {
    init.body = JSON.stringify(options.body);
    init.headers = { 'Content-Type': 'application/json' };
  }
  if (options.signal) init.signal = options.signal;
  return fetch(service_url(path), init);
}

// An answer read whatever its status: the parsed body, or null when it is not JSON.
export interface Answer {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

export async function read_answer(response: Response): Promise<Answer> {
  let body: Record<string, unknown> | null = null;
  try {
    const value: unknown = JSON.parse(await response.text());
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) body = value as Record<string, unknown>;
  } catch {
    body = null;
  }
  return { ok: response.ok, status: response.status, body };
}

// The successful answer's body, or null for a failure status, a body that is not a JSON object
// or a request that could not be made.
export async function get_json(request: Promise<Response>): Promise<Record<string, unknown> | null> {
  try {
    const answer = await read_answer(await request);
    return answer.ok ? answer.body : null;
  } catch {
    return null;
  }
}

export function signed_in(): boolean {
  return get_session() !== null;
}

// Field readers for service answers: a value of the wrong kind counts as absent.
export const text_of = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
export const number_of = (value: unknown, fallback = 0): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
export const list_of = <T = Record<string, unknown>>(value: unknown): T[] =>
  Array.isArray(value) ? (value.filter((item) => item !== null && typeof item === 'object') as T[]) : [];
