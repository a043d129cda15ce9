// The side panels' insides. Each shows a placeholder until its own module lands; the props are
// what the frame hands it.
import type { AccountUser } from '../account/account_client';
import type { CloudConfig } from '../chat/cloud';
import { Placeholder } from '../frame/placeholder';
import { PermissionsTab } from '../tools/permissions_tab';

export type PanelName = 'settings' | 'background' | 'improvement' | 'cognitive' | 'dating' | 'capabilities';

export const PANEL_NAMES: readonly PanelName[] = ['settings', 'background', 'improvement', 'cognitive', 'dating', 'capabilities'];

export interface SettingsPanelProps {
  cloudConfig: CloudConfig;
  onSaveCloudConfig: (config: CloudConfig) => void;
  user: AccountUser;
  initialTab: string | null;
  onOpenBackground: () => void;
  onOpenCapabilities: () => void;
}

// Of the settings, only the Permissions tab is built; it shows under the placeholder.
export function SettingsPanel(props: SettingsPanelProps) {
  return (
    <div class="settings">
      <Placeholder name="Settings" detail={props.initialTab ?? undefined} />
      <PermissionsTab />
    </div>
  );
}

export function BackgroundPanel(_props: { onBriefingCount: (count: number) => void }) {
  return <Placeholder name="Background agents" />;
}

export function ImprovementDashboard() {
  return <Placeholder name="Improvement dashboard" />;
}

export function CognitivePanel() {
  return <Placeholder name="Cognitive development" />;
}

export { DatingPanel } from '../dating/dating_panel';

export { CapabilitiesPanel } from './capabilities';
