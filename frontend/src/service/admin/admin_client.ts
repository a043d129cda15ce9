// The administration dashboard's calls. Every call carries the stored access token as it is;
// a refusal (401 or 403) fails with "Not authorized", and so does any other failure, which
// leaves the tab as it was. The service checks the administrator right on every call.
import { clear_session, get_session, store_session } from '../../account/account_client';
import { api_path, id } from '../../platform/api_path';
import { failure_text, read_json_body, service_fetch } from '../../platform/service';
import { list_of, number_of, text_of } from '../service_request';
import type { KeywordEntry } from './admin_logic';

async function admin_request(path: string, init: { method?: string; body?: unknown } = {}): Promise<Record<string, unknown>> {
  const response = await service_fetch(path, { ...init, access_token: get_session(), credentials: 'omit' });
  if (response.status === 401 || response.status === 403) throw new Error('Not authorized');
  const body = await read_json_body(response);
  if (!response.ok || !body.json || body.value === null || typeof body.value !== 'object') throw new Error(`HTTP ${response.status}`);
  return body.value as Record<string, unknown>;
}

export interface AdminUser {
  id: string;
  displayName: string;
  email: string;
  isAdmin: boolean;
}

function to_user(value: unknown): AdminUser | null {
  if (value === null || typeof value !== 'object') return null;
  const raw = value as Record<string, unknown>;
  return { id: text_of(raw.id), displayName: text_of(raw.displayName), email: text_of(raw.email), isAdmin: raw.isAdmin === true };
}

// The signed-in account, when the stored token still names one.
export async function fetch_admin_user(): Promise<AdminUser | null> {
  return to_user((await admin_request('/api/auth/me')).user);
}

export type LoginOutcome = { kind: 'admin' } | { kind: 'error'; message: string };

// Signs in without any stored token and without renewal; only an administrator's session stays
// stored afterwards.
export async function admin_sign_in(email: string, password: string): Promise<LoginOutcome> {
  let stored = false;
  try {
    const response = await service_fetch('/api/auth/login', { method: 'POST', body: { email, password }, credentials: 'omit' });
    const answer = await read_json_body(response);
    if (!response.ok) return { kind: 'error', message: failure_text(answer, 'Login failed', 'Login failed') };
    // A success whose body is not JSON fails as an unreadable answer does: the connection's fault.
    if (!answer.json) return { kind: 'error', message: 'Connection failed' };
    const body = answer.value as Record<string, unknown> | null;
    if (!body || typeof body.accessToken !== 'string' || typeof body.refreshToken !== 'string') return { kind: 'error', message: 'Login failed' };
    store_session({ accessToken: body.accessToken, refreshToken: body.refreshToken });
    stored = true;
    const user = await fetch_admin_user();
    if (user?.isAdmin) return { kind: 'admin' };
    clear_session();
    return { kind: 'error', message: 'This account does not have admin access.' };
  } catch {
    if (stored) clear_session();
    return { kind: 'error', message: 'Connection failed' };
  }
}

export interface OverviewStats {
  totalUsers: number;
  active7d: number;
  totalDownloads: number;
  totalLeads: number;
  eventsToday: number;
}

export async function fetch_overview(): Promise<OverviewStats> {
  const body = await admin_request('/api/admin/stats');
  return {
    totalUsers: number_of(body.totalUsers),
    active7d: number_of(body.active7d),
    totalDownloads: number_of(body.totalDownloads),
    totalLeads: number_of(body.totalLeads),
    eventsToday: number_of(body.eventsToday),
  };
}

export interface UserRow {
  id: string;
  displayName: string;
  email: string;
  createdAt: string;
  lastActive: string;
}

export async function fetch_users(search: string): Promise<{ users: UserRow[]; total: number }> {
  const body = await admin_request(`/api/admin/users?search=${encodeURIComponent(search)}&limit=50`);
  const users = list_of(body.users).map((raw) => ({
    id: text_of(raw.id),
    displayName: text_of(raw.displayName),
    email: text_of(raw.email),
    createdAt: text_of(raw.createdAt),
    lastActive: text_of(raw.lastActive),
  }));
  return { users, total: number_of(body.total, users.length) };
}

export const LEAD_STATES = ['new', 'contacted', 'converted', 'lost'] as const;

export interface Lead {
  id: string;
  email: string;
  source: string;
  status: string;
  created_at: string;
}

export async function fetch_leads(filter: string): Promise<Lead[]> {
  const body = await admin_request(`/api/admin/leads?status=${encodeURIComponent(filter)}`);
  return list_of(body.leads).map((raw) => ({
    id: text_of(raw.id),
    email: text_of(raw.email),
    source: text_of(raw.source),
    status: text_of(raw.status),
    created_at: text_of(raw.created_at),
  }));
}

// True once the service has taken the new state; a lead id that is not a plain id is never sent.
export async function set_lead_status(lead_id: string, status: string): Promise<boolean> {
  const path = api_path('/api/admin/leads', id(lead_id));
  if (!path) return false;
  await admin_request(path, { method: 'PATCH', body: { status } });
  return true;
}

export interface Analytics {
  byDay: Array<{ date: string; count: unknown }>;
  referrers: Array<{ referrer: string; count: number }>;
  recent: Array<{ event: string; page: string; created_at: string }>;
}

export async function fetch_analytics(): Promise<Analytics> {
  const body = await admin_request('/api/admin/analytics?days=30');
  return {
    byDay: list_of(body.byDay).map((raw) => ({ date: text_of(raw.date), count: raw.count })),
    referrers: list_of(body.referrers).map((raw) => ({ referrer: text_of(raw.referrer), count: number_of(Number(raw.count)) })),
    recent: list_of(body.recent).map((raw) => ({ event: text_of(raw.event), page: text_of(raw.page), created_at: text_of(raw.created_at) })),
  };
}

export interface SeoSnapshot {
  id: string;
  url: string;
  created_at: string;
  keywords: KeywordEntry[];
  notes: string;
}

export async function fetch_seo(): Promise<SeoSnapshot[]> {
  const body = await admin_request('/api/admin/seo');
  return list_of(body.snapshots).map((raw) => ({
    id: text_of(raw.id),
    url: text_of(raw.url),
    created_at: text_of(raw.created_at),
    keywords: list_of(raw.keywords).map((k) => ({ keyword: text_of(k.keyword), position: number_of(k.position), volume: number_of(k.volume) })),
    notes: text_of(raw.notes),
  }));
}

export async function save_seo(url: string, keywords: KeywordEntry[], notes: string): Promise<void> {
  await admin_request('/api/admin/seo', { method: 'POST', body: { url, keywords, notes } });
}
