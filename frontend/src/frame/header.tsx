import { Brain, PanelLeftClose, PanelLeftOpen, PanelRight, Sparkles } from 'lucide-preact';
import { CHAT_MODES, tier_for_mode, type ComposerMode } from '../chat/model_tiers';
import { LoopControl, LoopLine, type LoopQueue } from '../agents/autonomous';
import { ObserverControl } from '../behaviours/observer';

export type Routing = 'auto' | 'local' | 'cloud';
export type Presence = 'idle' | 'thinking' | 'focused' | 'happy' | 'excited' | 'listening';

const ROUTING: Record<Routing, { label: string; title: string; next: Routing }> = {
  auto: { label: 'Auto', title: 'Auto routing — Kivo decides', next: 'local' },
  local: { label: 'Local', title: 'Local only — Ollama', next: 'cloud' },
  cloud: { label: 'Cloud', title: 'Cloud only — Claude API', next: 'auto' },
};

// Ask, Plan and Autopilot, as the header and the model menu both offer them.
export function ModeButtons(props: { mode: ComposerMode; onMode: (mode: ComposerMode) => void }) {
  return (
    <>
      {CHAT_MODES.map((mode) => (
        <button
          type="button"
          key={mode.id}
          title={mode.title}
          aria-pressed={props.mode === mode.id}
          class={`seg ${props.mode === mode.id ? 'seg-active' : ''}`}
          onClick={() => props.onMode(mode.id)}
        >
          {mode.name}
        </button>
      ))}
    </>
  );
}

export interface HeaderProps {
  title: string;
  sidebarVisible: boolean;
  presence: Presence;
  routing: Routing;
  mode: ComposerMode;
  narrow: boolean;
  desktop: boolean;
  loopQueue: LoopQueue;
  canvasOpen: boolean;
  onToggleSidebar: () => void;
  onRouting: (routing: Routing) => void;
  onPalette: () => void;
  onCapabilities: () => void;
  onToggleCanvas: () => void;
  onCognitive: () => void;
  onMode: (mode: ComposerMode) => void;
}

// The tools drop their words for icons when the chat column is tight (see .header in the style
// sheet), and the mode selector moves to a row of its own, so every control stays on screen and
// the title keeps its room from the smallest window up.
export function Header(props: HeaderProps) {
  const routing = ROUTING[props.routing];
  const tier = tier_for_mode(props.mode);
  return (
    <header class="header">
      <div class="header-lead">
        <button
          type="button"
          class="icon-btn"
          aria-label={props.sidebarVisible ? 'Hide sidebar' : 'Show sidebar'}
          title={props.sidebarVisible ? 'Hide sidebar' : 'Show sidebar'}
          onClick={props.onToggleSidebar}
        >
          {props.sidebarVisible ? <PanelLeftClose size={17} /> : <PanelLeftOpen size={17} />}
        </button>
        <div class="header-title">
          <span class="header-name">{props.title}</span>
          <span class={`presence presence-${props.presence}`} role="img" aria-label={`Kivo is ${props.presence}`} title={`Kivo is ${props.presence}`} />
        </div>
        <div class="header-tools">
          <button type="button" class="pill" title={routing.title} onClick={() => props.onRouting(routing.next)}>
            {routing.label}
          </button>
          <button type="button" class="pill pill-key" title="Command palette" aria-label="Command palette ⌘K" onClick={props.onPalette}>
            ⌘K
          </button>
          {!props.narrow && (
            <button
              type="button"
              class="pill"
              title="Capabilities, presets, and tools"
              aria-label="Capabilities"
              onClick={props.onCapabilities}
            >
              <Sparkles size={13} aria-hidden="true" /> <span class="pill-word">Capabilities</span>
            </button>
          )}
          <button
            type="button"
            class="icon-btn"
            title="Toggle Canvas"
            aria-label={props.canvasOpen ? 'Hide canvas' : 'Show canvas'}
            onClick={props.onToggleCanvas}
          >
            <PanelRight size={16} />
          </button>
          <button type="button" class="icon-btn" title="Cognitive Development" aria-label="Open cognitive panel" onClick={props.onCognitive}>
            <Brain size={16} />
          </button>
          <ObserverControl />
        </div>
      </div>
      <div class="mode-box">
        <div class="segmented" role="group" aria-label="Mode">
          <ModeButtons mode={props.mode} onMode={props.onMode} />
          {props.desktop && <LoopControl active={props.mode === 'loop'} queue={props.loopQueue} onSelect={() => props.onMode(props.mode === 'loop' ? 'ask' : 'loop')} />}
        </div>
        <div class="mode-line">{props.mode === 'loop' ? <LoopLine queue={props.loopQueue} /> : `${tier.displayName} (${tier.paramSize})`}</div>
      </div>
    </header>
  );
}
