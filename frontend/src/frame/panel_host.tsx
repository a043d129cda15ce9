import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { X } from 'lucide-preact';
import { use_dialog } from '../platform/dialog';
import type { AccountUser } from '../account/account_client';
import type { CloudConfig } from '../chat/cloud';
import { CrashGuard } from '../chat/crash_guard';
import {
  BackgroundPanel,
  CapabilitiesPanel,
  CognitivePanel,
  DatingPanel,
  ImprovementDashboard,
  SettingsPanel,
  type PanelName,
} from '../panels/panels';

const TITLES: Record<PanelName, string> = {
  settings: 'Settings',
  background: 'Background Agents',
  improvement: 'Improvement Dashboard',
  cognitive: 'Cognitive Development',
  dating: 'Kivo Dating',
  capabilities: 'Capabilities',
};

export interface PanelHostProps {
  panel: PanelName;
  tab: string | null;
  user: AccountUser;
  cloud_config: CloudConfig;
  on_save_cloud_config: (config: CloudConfig) => void;
  on_open: (panel: PanelName) => void;
  on_close: () => void;
  on_send: (prompt: string) => void;
  on_briefing_count: (count: number) => void;
}

function Shell(props: { name: PanelName; on_close: () => void; children: ComponentChildren }) {
  const box = useRef<HTMLElement>(null);
  use_dialog(box, props.on_close);
  return (
    <div class="overlay overlay-dim" onClick={props.on_close}>
      <section
        ref={box}
        class="panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`panel-title-${props.name}`}
        tabIndex={-1}
        data-panel={props.name}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="panel-head">
          <h2 id={`panel-title-${props.name}`}>{TITLES[props.name]}</h2>
          <button type="button" class="icon-btn" aria-label="Close panel" title="Close" onClick={props.on_close}>
            <X size={17} />
          </button>
        </div>
        <div class="panel-body">{props.children}</div>
      </section>
    </div>
  );
}

export function PanelHost(props: PanelHostProps) {
  const body = (() => {
    switch (props.panel) {
      case 'settings':
        return (
          <SettingsPanel
            cloudConfig={props.cloud_config}
            onSaveCloudConfig={props.on_save_cloud_config}
            user={props.user}
            initialTab={props.tab}
            onOpenBackground={() => props.on_open('background')}
            onOpenCapabilities={() => props.on_open('capabilities')}
          />
        );
      case 'background':
        return <BackgroundPanel onBriefingCount={props.on_briefing_count} />;
      case 'improvement':
        return (
          <CrashGuard name="Improvement Dashboard">
            <ImprovementDashboard />
          </CrashGuard>
        );
      case 'cognitive':
        return (
          <CrashGuard name="Cognitive Panel">
            <CognitivePanel />
          </CrashGuard>
        );
      case 'dating':
        return <DatingPanel onSendPrompt={props.on_send} />;
      case 'capabilities':
        return <CapabilitiesPanel onSendPrompt={props.on_send} />;
    }
  })();
  return (
    <Shell name={props.panel} on_close={props.on_close}>
      {body}
    </Shell>
  );
}
