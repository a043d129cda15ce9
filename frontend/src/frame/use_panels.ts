// The open panel and its settings tab, kept in the page address: read at load and on every
// history move, written on every open and close.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { PanelName } from '../panels/panels';
import { read_panel_address, write_panel_address, type HistoryMode, type PanelAddress } from './panel_address';

export function use_panels() {
  const [address, set_address] = useState<PanelAddress>(() => read_panel_address(window.location.search));
  const now = useRef(address);
  now.current = address;

  useEffect(() => {
    const navigated = () => set_address(read_panel_address(window.location.search));
    window.addEventListener('popstate', navigated);
    return () => window.removeEventListener('popstate', navigated);
  }, []);

  // The same panel again replaces the history entry; another one pushes a new entry.
  const open = useCallback((panel: PanelName, tab: string | null = null, mode?: HistoryMode) => {
    const next: PanelAddress = { panel, tab: panel === 'settings' ? tab : null };
    set_address(next);
    write_panel_address(next, mode ?? (now.current.panel === panel ? 'replace' : 'push'));
  }, []);

  const close = useCallback((name?: PanelName) => {
    if (name && name !== now.current.panel) return;
    const next: PanelAddress = { panel: null, tab: null };
    set_address(next);
    write_panel_address(next, 'replace');
  }, []);

  return { address, open, close };
}
