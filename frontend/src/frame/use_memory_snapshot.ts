// What the memory store holds, read once per sign-in in the desktop program, for the chat
// turn's system prompt. Empty outside the desktop and when the read fails.
import { useEffect, useRef } from 'preact/hooks';

export function use_memory_snapshot(desktop: boolean, signedIn: boolean): { current: unknown } {
  const snapshot = useRef<unknown>({});
  useEffect(() => {
    snapshot.current = {};
    if (!desktop || !signedIn) return;
    let gone = false;
    // The prompt's module loads after the first paint; a failed load leaves the snapshot empty.
    import('../chat/system_prompt')
      .then(({ read_memory }) => read_memory())
      .then(
        (value) => {
          if (!gone) snapshot.current = value;
        },
        () => {},
      );
    return () => {
      gone = true;
    };
  }, [desktop, signedIn]);
  return snapshot;
}
