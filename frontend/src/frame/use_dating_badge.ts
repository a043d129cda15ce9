// Unread dating notifications for the sidebar badge: asked for once the main page has painted
// (no request leaves the machine before) and then every minute, stretched up to ten minutes
// while the service refuses the token.
import { useEffect, useState } from 'preact/hooks';
import { get_valid_session } from '../account/account_client';
import { after_paint } from '../platform/after_paint';
import { DATING_POLL_MS, next_dating_delay } from './frame_logic';

type DatingClient = typeof import('../dating/dating_client');

export function use_dating_badge(signedIn: boolean): number {
  const [unread, set_unread] = useState(0);
  useEffect(() => {
    if (!signedIn) return;
    let gone = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let delay = DATING_POLL_MS;
    // The dating client stays out of the first load; a failed load is tried again next time.
    let client: Promise<DatingClient> | null = null;
    const poll = async () => {
      try {
        const token = await get_valid_session();
        if (token) {
          client ??= import('../dating/dating_client');
          const { get_unread_notifications } = await client.catch((error: unknown) => {
            client = null;
            throw error;
          });
          const reply = await get_unread_notifications(token);
          if (reply.ok) {
            const count = reply.body?.unreadCount;
            if (!gone) set_unread(typeof count === 'number' ? count : 0);
          }
          delay = next_dating_delay(delay, reply.status);
        }
      } catch {
        // no reply: try again after the same delay
      }
      if (!gone) timer = setTimeout(poll, delay);
    };
    void after_paint().then(() => {
      if (!gone) void poll();
    });
    return () => {
      gone = true;
      clearTimeout(timer);
    };
  }, [signedIn]);
  return unread;
}
