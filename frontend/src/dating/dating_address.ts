// The dating page's view lives in its address (?view=…&step=…&conversation=…&match=…), so a
// reload and the back and forward buttons show the same view.
import { LAST_STEP } from './dating_logic';

export type DatingView = 'landing' | 'setup' | 'dashboard' | 'conversation' | 'match' | 'chat';

export interface DatingAddress {
  view: DatingView;
  step: number; // setup only
  conversation: string | null; // transcript only
  match: string | null; // match and chat only
}

const VIEW_PARAMS = ['view', 'step', 'conversation', 'match'];

export const LANDING: DatingAddress = { view: 'landing', step: 0, conversation: null, match: null };

export const address = (view: DatingView, fields: Partial<Omit<DatingAddress, 'view'>> = {}): DatingAddress => ({
  ...LANDING,
  ...fields,
  view,
});

export function clamp_step(value: string | null): number {
  const step = Number.parseInt(value ?? '', 10);
  if (Number.isNaN(step)) return 0;
  return Math.min(Math.max(step, 0), LAST_STEP);
}

export function read_dating_address(search: string): DatingAddress {
  const params = new URLSearchParams(search);
  switch (params.get('view')) {
    case 'setup':
      return address('setup', { step: clamp_step(params.get('step')) });
    case 'conversation':
      return address('conversation', { conversation: params.get('conversation') });
    case 'match':
      return address('match', { match: params.get('match') });
    case 'chat':
      return address('chat', { match: params.get('match') });
    case 'dashboard':
      return address('dashboard');
    default:
      return LANDING;
  }
}

// The query string of a view: its own parameters, none of the others, and every unrelated
// parameter kept as it was.
export function dating_search(search: string, at: DatingAddress): string {
  const params = new URLSearchParams(search);
  for (const name of VIEW_PARAMS) params.delete(name);
  if (at.view !== 'landing') params.set('view', at.view);
  if (at.view === 'setup') params.set('step', String(at.step));
  if (at.view === 'conversation' && at.conversation !== null) params.set('conversation', at.conversation);
  if ((at.view === 'match' || at.view === 'chat') && at.match !== null) params.set('match', at.match);
  const text = params.toString();
  return text ? `?${text}` : '';
}

export type HistoryMode = 'push' | 'replace';

export function write_dating_address(at: DatingAddress, mode: HistoryMode): void {
  const url = window.location.pathname + dating_search(window.location.search, at) + window.location.hash;
  if (mode === 'push') window.history.pushState(null, '', url);
  else window.history.replaceState(null, '', url);
}
