import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { X } from 'lucide-preact';
import { use_dialog } from '../platform/dialog';
import type { AccountUser } from '../account/account_client';
import type { CloudConfig } from '../chat/cloud';
import { CrashGuard } from '../chat/crash_guard';
import type { PanelName } from '../panels/panels';
import { Loading, lazy_module, lazy_view } from '../platform/lazy';

// Each panel's inside loads when the panel first opens; the frame around it shows at once.
const SettingsPanel = lazy_view(lazy_module(() => import('../panels/settings_panel')), (m) => m.SettingsPanel, 'Settings', { loading: Loading });
const BackgroundPanel = lazy_view(lazy_module(() => import('../panels/background_panel')), (m) => m.BackgroundPanel, 'Background Agents', { loading: Loading });
const ImprovementDashboard = lazy_view(
  lazy_module(() => import('../panels/improvement_dashboard')),
  (m) => m.ImprovementDashboard,
  'Improvement Dashboard',
  { loading: Loading },
);
const CognitivePanel = lazy_view(lazy_module(() => import('../behaviours/cognitive_panel')), (m) => m.CognitivePanel, 'Cognitive Panel', { loading: Loading });
const DatingPanel = lazy_view(lazy_module(() => import('../dating/dating_panel')), (m) => m.DatingPanel, 'Kivo Dating', { loading: Loading });
const CapabilitiesPanel = lazy_view(lazy_module(() => import('../panels/capabilities')), (m) => m.CapabilitiesPanel, 'Capabilities', { loading: Loading });

const TITLES: Record<PanelName, string> = {
  settings: 'Settings',
  background: 'Background Agents',
  improvement: 'Improvement Dashboard',
  cognitive: 'Cognitive Evolution',
  dating: 'Kivo Dating',
  capabilities: 'What can Kivo do?',
};

// Every panel draws inside its own crash guard: a panel that fails leaves the page and its header
// with the close button working.
const GUARD_NAMES: Record<PanelName, string> = {
  settings: 'Settings',
  background: 'Background Agents',
  improvement: 'Improvement Dashboard',
  cognitive: 'Cognitive Panel',
  dating: 'Kivo Dating',
  capabilities: 'Capabilities',
};

export interface PanelHostProps {
  panel: PanelName;
  tab: string | null;
  user: AccountUser;
  cloudConfig: CloudConfig;
  onSaveCloudConfig: (config: CloudConfig) => Promise<unknown>;
  onOpen: (panel: PanelName) => void;
  onClose: () => void;
  onSend: (prompt: string) => void;
  onBriefingCount: (count: number) => void;
}

// `head`: what a panel shows in the header beside its title (the cognitive panel's stage).
function Shell(props: { name: PanelName; onClose: () => void; head?: ComponentChildren; children: ComponentChildren }) {
  const box = useRef<HTMLElement>(null);
  use_dialog(box, props.onClose);
  return (
    <div class="overlay overlay-dim" onClick={props.onClose}>
      <section
        ref={box}
        class={`panel ${props.name === 'settings' ? 'pn-panel-full' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`panel-title-${props.name}`}
        tabIndex={-1}
        data-panel={props.name}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="panel-head">
          <h2 id={`panel-title-${props.name}`}>{TITLES[props.name]}</h2>
          {props.head}
          <button type="button" class="icon-btn" aria-label={props.name === 'settings' ? 'Close settings' : 'Close panel'} title="Close" onClick={props.onClose}>
            <X size={17} />
          </button>
        </div>
        <div class="panel-body">{props.children}</div>
      </section>
    </div>
  );
}

export function PanelHost(props: PanelHostProps) {
  const [cognitive_head, set_cognitive_head] = useState<ComponentChildren>(null);
  const body = (() => {
    switch (props.panel) {
      case 'settings':
        return (
          <SettingsPanel
            cloudConfig={props.cloudConfig}
            onSaveCloudConfig={props.onSaveCloudConfig}
            user={props.user}
            initialTab={props.tab}
            onOpenBackground={() => props.onOpen('background')}
            onOpenCapabilities={() => props.onOpen('capabilities')}
          />
        );
      case 'background':
        return <BackgroundPanel onBriefingCount={props.onBriefingCount} onClose={props.onClose} />;
      case 'improvement':
        return <ImprovementDashboard onClose={props.onClose} />;
      case 'cognitive':
        return <CognitivePanel onHead={set_cognitive_head} />;
      case 'dating':
        return <DatingPanel onSendPrompt={props.onSend} onClose={props.onClose} />;
      case 'capabilities':
        return <CapabilitiesPanel onSendPrompt={props.onSend} onClose={props.onClose} />;
    }
  })();
  return (
    <Shell name={props.panel} onClose={props.onClose} head={props.panel === 'cognitive' ? cognitive_head : null}>
      <CrashGuard key={props.panel} name={GUARD_NAMES[props.panel]}>
        {body}
      </CrashGuard>
    </Shell>
  );
}
