// The administration view and the site analytics. Every administration call is refused without
// a token (401) and for an account that is not an administrator (403), as the real service does;
// analytics events are recorded for tests to read.
import type { Standin } from './core';

export interface AdminAnalyticsState {
  events: unknown[]; // the bodies of POST /api/analytics/event, parsed
  geo_summary: Record<string, unknown>;
}

export function register_admin_analytics(standin: Standin): AdminAnalyticsState {
  const fresh = (): AdminAnalyticsState => ({ events: [], geo_summary: { total: 0, totalAllTime: 0, countries: [] } });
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

  return state;
}
