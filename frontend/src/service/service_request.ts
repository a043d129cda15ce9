// Requests of the service pages to the maker's API service. An "auth" request carries the
// stored access token as it is (these pages never renew it) and the service's cookies; a plain
// request carries neither.
import { get_session } from '../account/account_client';
import { read_json_object, service_fetch } from '../platform/service';

export interface RequestOptions {
  method?: string;
  body?: unknown; // sent as JSON text when given
  signal?: AbortSignal;
}

export function auth_fetch(path: string, options: RequestOptions = {}): Promise<Response> {
  return service_fetch(path, { ...options, access_token: get_session(), credentials: 'include' });
}

export function plain_fetch(path: string, options: RequestOptions = {}): Promise<Response> {
  return service_fetch(path, { ...options, plain: true });
}

// An answer read whatever its status: the parsed body, or null when it is not JSON.
export interface Answer {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

export async function read_answer(response: Response): Promise<Answer> {
  return { ok: response.ok, status: response.status, body: await read_json_object(response) };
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
