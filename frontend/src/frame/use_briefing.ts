// The count of background results waiting in the briefing, for the sidebar badge: read at
// sign-in in the desktop program and every minute after.
import { useEffect, useState } from 'preact/hooks';
import { background_peek_briefing } from '../platform/commands';

const BRIEFING_POLL_MS = 60000;

export function use_briefing(desktop: boolean, signedIn: boolean): [number, (count: number) => void] {
  const [count, set_count] = useState(0);
  useEffect(() => {
    if (!desktop || !signedIn) return;
    let gone = false;
    const read = () => {
      background_peek_briefing()
        .then((results) => {
          if (!gone && Array.isArray(results)) set_count(results.length);
        })
        .catch(() => {});
    };
    read();
    const timer = setInterval(read, BRIEFING_POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [desktop, signedIn]);
  return [count, set_count];
}
