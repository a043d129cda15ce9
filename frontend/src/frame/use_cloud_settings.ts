// The hosted-model settings: read from storage at once; in the desktop program the key comes
// from the protected store afterwards. A turn sent before the key is in waits for it
// (`key_load`), so it never goes to the proxy by mistake, and reads the settings as they are
// when it starts (`now`), which may be before the next render.
import { useEffect, useRef, useState } from 'preact/hooks';
import { load_cloud_config, load_cloud_settings, save_cloud_config, type CloudConfig } from '../chat/cloud';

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
