// What the desktop shell tells the page at start-up: a new version ready to install, the model
// server's warning, the machine's memory (which sizes the local context window) and the ports
// the model server answers on. Outside the desktop nothing is asked. The update is installed
// from here too: a click sets the installing flag, a failure clears it so the user can try again.
import { useEffect, useState } from 'preact/hooks';
import { set_context_size, set_server_ports } from '../chat/local_model';
import { listen_event } from '../platform/bridge';
import { after_paint } from '../platform/after_paint';
import { check_ollama_warning, get_system_info, install_update } from '../platform/commands';
import type { NoticeProps } from './sidebar';
import { context_size_for_ram } from './frame_logic';

interface SystemInfo {
  ramGB?: number;
  ollamaPorts?: number[];
}

export function use_desktop_info(desktop: boolean, shown: boolean) {
  const [updateVersion, set_update_version] = useState<string | null>(null);
  const [serverWarning, set_server_warning] = useState<string | null>(null);
  const [ramGb, set_ram_gb] = useState(0);
  const [installing, set_installing] = useState(false);

  useEffect(() => {
    if (!desktop) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    listen_event<unknown>('update-available', (version) => {
      if (typeof version === 'string' && version) set_update_version(version);
    })
      .then((stop) => (gone ? stop() : (unlisten = stop)))
      .catch(() => {});
    check_ollama_warning()
      .then((warning) => {
        if (typeof warning === 'string' && warning) set_server_warning(warning);
      })
      .catch(() => {});
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [desktop]);

  // The answer runs child processes and changes nothing the first screen shows: it is asked
  // once that screen (`shown`) has been painted.
  useEffect(() => {
    if (!desktop || !shown) return;
    let gone = false;
    after_paint()
      .then(() => (gone ? null : get_system_info()))
      .then((value) => {
        const info = value as SystemInfo | null;
        const gb = typeof info?.ramGB === 'number' ? info.ramGB : 0;
        if (gb > 0) {
          set_ram_gb(gb);
          const size = context_size_for_ram(gb);
          set_context_size(size);
          console.log(`[Kivo] Context window: ${size} tokens (${gb}GB RAM)`);
        }
        if (Array.isArray(info?.ollamaPorts) && info.ollamaPorts.length > 0) set_server_ports(info.ollamaPorts);
      })
      .catch(() => {});
    return () => {
      gone = true;
    };
  }, [desktop, shown]);

  const notices: NoticeProps = {
    serverWarning,
    onDismissWarning: () => set_server_warning(null),
    updateVersion,
    installing,
    onUpdate: () => {
      if (installing) return;
      set_installing(true);
      install_update().catch(() => set_installing(false));
    },
  };
  return { ramGb, notices };
}
