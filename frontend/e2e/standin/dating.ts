// The dating service. Holds the unread-notification count the main page's badge polls; the
// profile, deck, matches and conversations join it with the dating page.
import { refuse_unsigned, type Standin } from './core';

export interface DatingState {
  unread: number;
}

export function register_dating(standin: Standin): DatingState {
  const fresh = (): DatingState => ({ unread: 0 });
  const state = fresh();
  standin.on_reset(() => Object.assign(state, fresh()));
  standin.route('GET', '/api/dating/notifications', (request) => refuse_unsigned(request) ?? { status: 200, body: { unreadCount: state.unread } });
  return state;
}
