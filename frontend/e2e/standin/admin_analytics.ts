// The administration view and the site analytics. Every administration call is refused without
// a token (401) and for an account that is not an administrator (403), as the real service does;
// analytics events are recorded for tests to read.
import { randomBytes } from 'node:crypto';
import type { RouteRequest, Standin } from './core';
import { HOSTILE_TEXTS } from './marketplace_community';

export interface AdminAnalyticsState {
  events: unknown[]; // the bodies of POST /api/analytics/event, parsed
  geo_summary: Record<string, unknown>;
  dashboard: AdminDashboardState;
}

type Json = Record<string, unknown>;

// What the administration dashboard reads; the texts include hostile ones on purpose.
export interface AdminDashboardState {
  stats: Json;
  users: Json[];
  leads: Json[];
  analytics: Json;
  snapshots: Json[];
}

const LEAD_STATES = ['new', 'contacted', 'converted', 'lost'];

function dashboard_fixtures(): AdminDashboardState {
  return {
    stats: { totalUsers: 12345, active7d: 321, totalDownloads: 45678, totalLeads: 89, eventsToday: 1024 },
    users: [
      { id: 'u-1', displayName: 'Ada Lovelace', email: 'ada@example.com', createdAt: '2026-10-01T09:00:00Z', lastActive: '2026-12-01T18:30:00Z' },
      { id: 'u-2', displayName: HOSTILE_TEXTS.markup, email: HOSTILE_TEXTS.script_end, createdAt: '2026-11-11T09:00:00Z', lastActive: '2026-11-30T08:00:00Z' },
      { id: 'u-3', displayName: 'Grace Hopper', email: 'grace@example.com', createdAt: '2026-09-09T09:00:00Z', lastActive: '2026-12-02T07:00:00Z' },
    ],
    leads: [
      { id: 'lead-1', email: 'linus@example.com', source: 'landing', status: 'new', created_at: '2026-11-28T10:00:00Z' },
      { id: 'lead-2', email: HOSTILE_TEXTS.markup, source: HOSTILE_TEXTS.link, status: 'contacted', created_at: '2026-11-29T10:00:00Z' },
      { id: '../../users', email: 'crafted@example.com', source: 'compare', status: 'lost', created_at: '2026-11-30T10:00:00Z' },
    ],
    analytics: {
      byDay: [
        { date: '2026-11-29', count: '5' },
        { date: '2026-11-30', count: '5' },
        { date: '2026-11-30', count: '7' },
        { date: '2026-12-01', count: '3' },
      ],
      referrers: [
        { referrer: '', count: 40 },
        { referrer: 'https://search.example/', count: 12 },
        { referrer: HOSTILE_TEXTS.markup, count: 1 },
      ],
      recent: [
        { event: 'page_view', page: '/compare', created_at: '2026-12-01T10:00:00Z' },
        { event: 'cta_click', page: HOSTILE_TEXTS.script_end, created_at: '2026-12-01T10:05:00Z' },
      ],
    },
    snapshots: [
      {
        id: 'seo-1', url: 'https://kivo.invalid/', created_at: '2026-11-20T12:00:00Z',
        keywords: [{ keyword: 'local ai', position: 3, volume: 1200 }, { keyword: HOSTILE_TEXTS.markup, position: 40, volume: 10 }],
        notes: HOSTILE_TEXTS.link,
      },
    ],
  };
}

const body_of = (request: RouteRequest): Json => (request.json && typeof request.json === 'object' ? (request.json as Json) : {});

export function register_admin_analytics(standin: Standin): AdminAnalyticsState {
  const fresh = (): AdminAnalyticsState => ({
    events: [],
    geo_summary: { total: 0, totalAllTime: 0, countries: [] },
    dashboard: dashboard_fixtures(),
  });
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));

  standin.guard('/api/admin/', (request) => {
    if (!request.user) return { status: 401, body: { error: 'Unauthorized' } };
    if (!request.user.isAdmin) return { status: 403, body: { error: 'Forbidden' } };
    return null;
  });

  standin.route('POST', '/api/analytics/event', (request) => {
    if (request.json !== undefined) state.events.push(request.json);
    return { status: 200, body: { ok: true } };
  });
  standin.route('GET', '/api/analytics/geo-summary', () => ({ status: 200, body: state.geo_summary }));

  // ---------------------------------------------------------------- administration dashboard
  // (behind the guard above: a token of an administrator, or 401/403)

  standin.route('GET', '/api/admin/stats', () => ({ status: 200, body: state.dashboard.stats }));

  standin.route('GET', '/api/admin/users', (request) => {
    const search = (request.query.get('search') ?? '').toLowerCase();
    const limit = Number(request.query.get('limit') ?? '50');
    const found = state.dashboard.users.filter((u) => `${u.displayName} ${u.email}`.toLowerCase().includes(search));
    return { status: 200, body: { users: found.slice(0, limit), total: found.length } };
  });

  standin.route('GET', '/api/admin/leads', (request) => {
    const status = request.query.get('status') ?? 'all';
    const leads = state.dashboard.leads.filter((l) => status === 'all' || l.status === status);
    return { status: 200, body: { leads } };
  });

  standin.route('PATCH', '/api/admin/leads/:id', (request) => {
    const lead = state.dashboard.leads.find((l) => l.id === request.params.id);
    const status = body_of(request).status;
    if (!lead) return { status: 404, body: { error: 'Lead not found' } };
    if (typeof status !== 'string' || !LEAD_STATES.includes(status)) return { status: 400, body: { error: 'Unknown status' } };
    lead.status = status;
    return { status: 200, body: { lead } };
  });

  standin.route('GET', '/api/admin/analytics', () => ({ status: 200, body: state.dashboard.analytics }));

  standin.route('GET', '/api/admin/seo', () => ({ status: 200, body: { snapshots: state.dashboard.snapshots } }));

  standin.route('POST', '/api/admin/seo', (request) => {
    const body = body_of(request);
    if (typeof body.url !== 'string' || !Array.isArray(body.keywords)) return { status: 400, body: { error: 'url and keywords are required' } };
    state.dashboard.snapshots.unshift({ id: `seo-${randomBytes(3).toString('hex')}`, created_at: new Date().toISOString(), ...body });
    return { status: 200, body: { ok: true } };
  });

  return state;
}
