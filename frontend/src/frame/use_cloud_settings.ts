// The hosted-model settings: read from storage at once; in the desktop program the key comes
// from the protected store afterwards. A turn sent before the key is in waits for it
// (`key_load`, at most KEY_WAIT_MS: a store that never answers holds no send), and reads the
// settings as they are when it starts (`now`), which may be before the next render;
// `key_pending` tells it the key is still unknown, so that it never goes to the proxy by mistake.
import { useEffect, useRef, useState } from 'preact/hooks';
import { load_cloud_config, load_cloud_settings, save_cloud_config, type CloudConfig } from '../chat/cloud';

export const KEY_WAIT_MS = 5000;

export type KeyWait = 'ready' | 'late' | 'stopped';

// Waits for the key's load: 'ready' once it is in, 'late' after `ms`, 'stopped' when the signal
// is raised first.
export function wait_for_key(load: Promise<void> | null, ms: number, signal: AbortSignal): Promise<KeyWait> {
  if (signal.aborted) return Promise.resolve('stopped');
  if (!load) return Promise.resolve('ready');
  return new Promise<KeyWait>((resolve) => {
    const done = (outcome: KeyWait) => {
      clearTimeout(timer);
      signal.removeEventListener('abort', on_abort);
      resolve(outcome);
    };
    const on_abort = () => done('stopped');
    const timer = setTimeout(() => done('late'), ms);
    signal.addEventListener('abort', on_abort, { once: true });
    load.then(
      () => done('ready'),
      () => done('ready'),
    );
  });
}

export function use_cloud_settings(desktop: boolean) {
  const [config, set_config] = useState<CloudConfig>(load_cloud_settings);
  const now = useRef(config);
  const key_load = useRef<Promise<void> | null>(null);

  const apply = (next: CloudConfig) => {
    now.current = next;
    set_config(next);
  };

  useEffect(() => {
    if (!desktop) return;
    const loading: Promise<void> = load_cloud_config()
      .then(apply)
      .finally(() => {
        if (key_load.current === loading) key_load.current = null;
      });
    key_load.current = loading;
  }, [desktop]);

  const save = (next: CloudConfig) =>
    save_cloud_config(next)
      .then(apply)
      .catch((error) => {
        console.warn('[Kivo Cloud] Could not save the settings:', error);
        throw error;
      });

  return { config, now, key_load, save };
}
