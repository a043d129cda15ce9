// The open panel lives in the page address (?panel=…&settings=…) so it survives a reload and
// follows the back and forward buttons.
import { PANEL_NAMES, type PanelName } from '../panels/panels';

export interface PanelAddress {
  panel: PanelName | null;
  tab: string | null;
}

export function read_panel_address(search: string): PanelAddress {
  const params = new URLSearchParams(search);
  const value = params.get('panel');
  const panel = PANEL_NAMES.find((name) => name === value) ?? null;
  const tab = panel === 'settings' ? params.get('settings') || null : null;
  return { panel, tab };
}

// The query string for an address; every other parameter is kept as it was.
export function panel_search(search: string, address: PanelAddress): string {
  const params = new URLSearchParams(search);
  params.delete('panel');
  params.delete('settings');
  if (address.panel) {
    params.set('panel', address.panel);
    if (address.panel === 'settings' && address.tab) params.set('settings', address.tab);
  }
  const text = params.toString();
  return text ? `?${text}` : '';
}

export type HistoryMode = 'push' | 'replace';

export function write_panel_address(address: PanelAddress, mode: HistoryMode): void {
  const url = window.location.pathname + panel_search(window.location.search, address) + window.location.hash;
  if (mode === 'push') window.history.pushState(null, '', url);
  else window.history.replaceState(null, '', url);
}
