// The maker's administration dashboard: its own sign-in, and tabs with the figures the service
// collects. Only the service decides who may see them; this page's check of the account only
// chooses between the sign-in form and the tabs.
import { useEffect, useState, type Dispatch, type StateUpdater } from 'preact/hooks';
import { Plus, RefreshCw, Search } from 'lucide-preact';
import { get_session } from '../../account/account_client';
import { SITE_URL } from '../../env';
import { grouped, local_date, local_date_time, local_time } from '../format';
import { Spinner } from '../service_ui';
import {
  admin_sign_in,
  fetch_admin_user,
  fetch_analytics,
  fetch_leads,
  fetch_overview,
  fetch_seo,
  fetch_users,
  LEAD_STATES,
  save_seo,
  set_lead_status,
  type Analytics,
  type Lead,
  type OverviewStats,
  type SeoSnapshot,
  type UserRow,
} from './admin_client';
import { day_bars, parse_keywords } from './admin_logic';
import '../../account/account.css';

const TABS = [
  ['overview', 'Overview'],
  ['users', 'Users'],
  ['leads', 'Leads'],
  ['analytics', 'Analytics'],
  ['seo', 'SEO'],
] as const;
type Tab = (typeof TABS)[number][0];

const LEAD_LABELS: Record<string, string> = { new: 'New', contacted: 'Contacted', converted: 'Converted', lost: 'Lost' };

// Runs `load` when the tab opens; a failure leaves what was there.
function use_tab_data<T>(load: () => Promise<T>, deps: unknown[]): [T | null, Dispatch<StateUpdater<T | null>>, () => void] {
  const [data, set_data] = useState<T | null>(null);
  const [round, set_round] = useState(0);
  useEffect(() => {
    let live = true;
    load().then(
      (value) => live && set_data(value),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [...deps, round]);
  return [data, set_data, () => set_round((n) => n + 1)];
}

function OverviewTab() {
  const [stats] = use_tab_data<OverviewStats>(fetch_overview, []);
  if (!stats) return <Spinner />;
  const cards: Array<[string, number]> = [
    ['Total Users', stats.totalUsers],
    ['Active (7d)', stats.active7d],
    ['Downloads', stats.totalDownloads],
    ['Leads', stats.totalLeads],
    ['Events Today', stats.eventsToday],
  ];
  return (
    <div class="adm-cards">
      {cards.map(([label, value]) => (
        <div key={label} class="svc-figure">
          <span class="svc-figure-label">{label}</span>
          <span class="svc-figure-value">{grouped(value)}</span>
        </div>
      ))}
    </div>
  );
}

function UsersTab() {
  const [search, set_search] = useState('');
  const [found, , reload] = use_tab_data<{ users: UserRow[]; total: number }>(() => fetch_users(search), [search]);
  return (
    <div>
      <div class="adm-toolbar">
        <label class="svc-search">
          <Search size={16} aria-hidden="true" />
          <input type="search" aria-label="Search users" placeholder="Search users..." value={search} onInput={(e) => set_search(e.currentTarget.value)} />
        </label>
        <span class="dim">{found ? `${found.total} total` : ''}</span>
        <button type="button" class="icon-btn" aria-label="Refresh" onClick={reload}>
          <RefreshCw size={16} aria-hidden="true" />
        </button>
      </div>
      <div class="adm-table-wrap">
        <table class="adm-table">
          <thead>
            <tr>
              <th>User</th>
              <th>Signed up</th>
              <th>Last active</th>
            </tr>
          </thead>
          <tbody>
            {(found?.users ?? []).map((user, index) => (
              <tr key={`${index}-${user.id}`}>
                <td>
                  <div class="adm-user-name">{user.displayName}</div>
                  <div class="dim">{user.email}</div>
                </td>
                <td>{local_date(user.createdAt)}</td>
                <td>{local_date(user.lastActive)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function LeadsTab() {
  const [filter, set_filter] = useState('all');
  const [leads, set_leads] = use_tab_data<Lead[]>(() => fetch_leads(filter), [filter]);
  // The leads whose change is on its way: their choice is disabled until the service answers, so
  // two changes of one lead can never reach the service out of order.
  const [pending, set_pending] = useState<ReadonlySet<string>>(new Set());

  // The row shows a new state only once the service took it; until then the list keeps showing
  // the state the tag shows, and a refused change leaves both as they were.
  async function change(lead: Lead, status: string, select: HTMLSelectElement) {
    select.value = lead.status;
    if (pending.has(lead.id)) return;
    set_pending((now) => new Set(now).add(lead.id));
    let taken = false;
    try {
      taken = await set_lead_status(lead.id, status);
    } catch {
      taken = false;
    }
    set_pending((now) => {
      const next = new Set(now);
      next.delete(lead.id);
      return next;
    });
    if (taken) set_leads((list) => (list ?? []).map((l) => (l.id === lead.id ? { ...l, status } : l)));
  }

  return (
    <div>
      <div class="adm-toolbar">
        <div class="svc-segmented" role="group" aria-label="Lead status">
          {['all', ...LEAD_STATES].map((f) => (
            <button type="button" key={f} class={`svc-seg${filter === f ? ' svc-seg-active' : ''}`} aria-pressed={filter === f} onClick={() => set_filter(f)}>
              {f}
            </button>
          ))}
        </div>
      </div>
      <div class="adm-table-wrap">
        <table class="adm-table">
          <thead>
            <tr>
              <th>Email</th>
              <th>Source</th>
              <th>Status</th>
              <th>Date</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {(leads ?? []).map((lead, index) => (
              <tr key={`${index}-${lead.id}`}>
                <td>{lead.email}</td>
                <td>{lead.source}</td>
                <td>
                  <span class={`tag adm-lead-${LEAD_LABELS[lead.status] ? lead.status : 'other'}`}>{lead.status}</span>
                </td>
                <td>{local_date(lead.created_at)}</td>
                <td>
                  <select
                    class="svc-select adm-select"
                    aria-label={`Status of ${lead.email}`}
                    value={lead.status}
                    disabled={pending.has(lead.id)}
                    onChange={(e) => void change(lead, e.currentTarget.value, e.currentTarget)}
                  >
                    {LEAD_STATES.map((state) => (
                      <option key={state} value={state}>
                        {LEAD_LABELS[state]}
                      </option>
                    ))}
                  </select>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function AnalyticsTab() {
  const [analytics] = use_tab_data<Analytics>(fetch_analytics, []);
  if (!analytics) return <Spinner />;
  const bars = day_bars(analytics.byDay);
  return (
    <div class="adm-analytics">
      <section class="svc-card">
        <h2 class="adm-section-title">Events (last 14 days)</h2>
        <div class="adm-bars">
          {bars.map((bar) => (
            <div key={bar.date} class="adm-bar-col" title={`${bar.date}: ${bar.total}`}>
              <span class="adm-bar-value">{bar.total}</span>
              <div class="adm-bar-track">
                <div class="adm-bar" style={{ height: `${Math.round(bar.height * 100)}%` }} />
              </div>
              <span class="adm-bar-label">{bar.label}</span>
            </div>
          ))}
        </div>
      </section>
      <div class="adm-columns">
        <section class="svc-card">
          <h2 class="adm-section-title">Top Referrers</h2>
          {analytics.referrers.length === 0 ? (
            <p class="dim">No data yet</p>
          ) : (
            <ul class="adm-list">
              {analytics.referrers.slice(0, 10).map((r, index) => (
                <li key={index}>
                  <span class="adm-list-main">{r.referrer || '(direct)'}</span>
                  <span class="dim">{r.count}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section class="svc-card">
          <h2 class="adm-section-title">Recent Events</h2>
          <ul class="adm-list">
            {analytics.recent.slice(0, 10).map((e, index) => (
              <li key={index}>
                <span class="tag">{e.event}</span>
                <span class="adm-list-main">{e.page}</span>
                <span class="dim">{local_time(e.created_at)}</span>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </div>
  );
}

function SeoTab() {
  const [snapshots, , reload] = use_tab_data<SeoSnapshot[]>(fetch_seo, []);
  const [adding, set_adding] = useState(false);
  const [url, set_url] = useState(SITE_URL);
  const [keywords, set_keywords] = useState('');
  const [notes, set_notes] = useState('');

  async function save(event: Event) {
    event.preventDefault();
    try {
      await save_seo(url, parse_keywords(keywords), notes);
    } catch {
      return;
    }
    set_adding(false);
    set_keywords('');
    set_notes('');
    reload();
  }

  return (
    <div>
      <div class="adm-toolbar">
        <h2 class="adm-section-title">SEO Snapshots</h2>
        <button type="button" class="btn btn-small" aria-expanded={adding} onClick={() => set_adding(!adding)}>
          <Plus size={14} aria-hidden="true" /> Add Snapshot
        </button>
      </div>
      {adding && (
        <form class="svc-card adm-seo-form" onSubmit={(e) => void save(e)}>
          <label class="svc-field">
            <span>URL</span>
            <input value={url} onInput={(e) => set_url(e.currentTarget.value)} />
          </label>
          <label class="svc-field">
            <span>Keywords (one per line): keyword, position, volume</span>
            <textarea rows={4} class="svc-mono" value={keywords} onInput={(e) => set_keywords(e.currentTarget.value)} />
          </label>
          <label class="svc-field">
            <span>Notes</span>
            <textarea rows={2} value={notes} onInput={(e) => set_notes(e.currentTarget.value)} />
          </label>
          <button type="submit" class="btn btn-primary">
            Save
          </button>
        </form>
      )}
      {snapshots && snapshots.length === 0 && <p class="dim">No SEO snapshots yet</p>}
      <ul class="adm-snapshots">
        {(snapshots ?? []).map((s, index) => (
          <li key={`${index}-${s.id}`} class="svc-card">
            <div class="adm-snapshot-head">
              <span class="adm-list-main">{s.url}</span>
              <span class="dim">{local_date_time(s.created_at)}</span>
            </div>
            <div class="adm-chips">
              {s.keywords.map((k, i) => (
                <span key={i} class="tag">
                  {`${k.keyword} #${k.position} (${k.volume})`}
                </span>
              ))}
            </div>
            {s.notes && <p class="adm-notes">{s.notes}</p>}
          </li>
        ))}
      </ul>
    </div>
  );
}

// The tab list moves with the arrow keys (wrapping at either end), Home and End, as tab lists do;
// only the chosen tab is in the Tab order.
function tab_after(tab: Tab, key: string): Tab | null {
  const at = TABS.findIndex(([k]) => k === tab);
  const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: TABS.length - 1 }[key];
  return to === undefined ? null : TABS[(to + TABS.length) % TABS.length]![0];
}

function Dashboard() {
  const [tab, set_tab] = useState<Tab>('overview');
  const on_tab_key = (event: KeyboardEvent) => {
    const next = tab_after(tab, event.key);
    if (!next) return;
    event.preventDefault();
    set_tab(next);
    document.getElementById(`adm-tab-${next}`)?.focus();
  };
  return (
    <div class="svc-page">
      <header class="svc-header">
        <div class="svc-header-row">
          <span class="svc-brand">
            kivo<span class="svc-brand-dot" aria-hidden="true" />
          </span>
          <span class="tag adm-badge">ADMIN</span>
          <nav class="svc-segmented adm-tabs" role="tablist" aria-label="Dashboard" onKeyDown={on_tab_key}>
            {TABS.map(([key, label]) => (
              <button
                type="button"
                role="tab"
                key={key}
                id={`adm-tab-${key}`}
                aria-selected={tab === key}
                tabIndex={tab === key ? 0 : -1}
                aria-controls="adm-panel"
                class={`svc-seg${tab === key ? ' svc-seg-active' : ''}`}
                onClick={() => set_tab(key)}
              >
                {label}
              </button>
            ))}
          </nav>
        </div>
      </header>
      <main class="svc-main" id="adm-panel" role="tabpanel" aria-labelledby={`adm-tab-${tab}`}>
        {tab === 'overview' && <OverviewTab />}
        {tab === 'users' && <UsersTab />}
        {tab === 'leads' && <LeadsTab />}
        {tab === 'analytics' && <AnalyticsTab />}
        {tab === 'seo' && <SeoTab />}
      </main>
    </div>
  );
}

function LoginForm(props: { error: string; onAdmin: () => void }) {
  const [email, set_email] = useState('');
  const [password, set_password] = useState('');
  const [error, set_error] = useState(props.error);
  const [busy, set_busy] = useState(false);

  async function submit(event: Event) {
    event.preventDefault();
    if (busy) return;
    set_busy(true);
    const outcome = await admin_sign_in(email, password);
    set_busy(false);
    if (outcome.kind === 'admin') props.onAdmin();
    else set_error(outcome.message);
  }

  return (
    <div class="adm-login-screen">
      <form class="auth-card" onSubmit={(e) => void submit(e)}>
        <div class="adm-login-brand">
          <span class="brand-word">kivo</span>
          <span class="tag adm-badge">ADMIN</span>
        </div>
        <h1 class="auth-title">Admin Login</h1>
        {error && (
          <p class="svc-error" role="alert">
            {error}
          </p>
        )}
        <label class="svc-field">
          <span>Email</span>
          <input type="email" autoComplete="username" placeholder="admin@example.com" value={email} onInput={(e) => set_email(e.currentTarget.value)} />
        </label>
        <label class="svc-field">
          <span>Password</span>
          <input type="password" autoComplete="current-password" value={password} onInput={(e) => set_password(e.currentTarget.value)} />
        </label>
        <button type="submit" class="btn btn-primary svc-wide" disabled={busy}>
          Sign in
        </button>
      </form>
    </div>
  );
}

type View = { kind: 'checking' } | { kind: 'login'; error: string } | { kind: 'dashboard' };

export function AdminPage() {
  const [view, set_view] = useState<View>({ kind: 'checking' });
  useEffect(() => {
    if (!get_session()) {
      set_view({ kind: 'login', error: '' });
      return;
    }
    fetch_admin_user().then(
      (user) => set_view(user?.isAdmin ? { kind: 'dashboard' } : { kind: 'login', error: 'Not an admin account' }),
      () => set_view({ kind: 'login', error: '' }),
    );
  }, []);
  if (view.kind === 'checking') return <Spinner />;
  if (view.kind === 'login') return <LoginForm error={view.error} onAdmin={() => set_view({ kind: 'dashboard' })} />;
  return <Dashboard />;
}
