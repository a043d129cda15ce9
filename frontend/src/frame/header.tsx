import { Brain, PanelLeftClose, PanelLeftOpen, PanelRight, Sparkles } from 'lucide-preact';
import { CHAT_MODES, tier_for_mode, type ComposerMode } from '../chat/model_tiers';
import { LoopControl, LoopLine } from '../agents/autonomous';
import { ObserverControl } from '../behaviours/observer';

export type Routing = 'auto' | 'local' | 'cloud';
export type Presence = 'idle' | 'thinking' | 'focused' | 'happy' | 'excited' | 'listening';

const ROUTING: Record<Routing, { label: string; title: string; next: Routing }> = {
  auto: { label: 'Auto', title: 'Auto routing — Kivo decides', next: 'local' },
  local: { label: 'Local', title: 'Local only — Ollama', next: 'cloud' },
  cloud: { label: 'Cloud', title: 'Cloud only — Claude API', next: 'auto' },
};

// Ask, Plan and Autopilot, as the header and the model menu both offer them.
export function ModeButtons(props: { mode: ComposerMode; on_mode: (mode: ComposerMode) => void }) {
  return (
    <>
      {CHAT_MODES.map((mode) => (
        <button
          type="button"
          key={mode.id}
          title={mode.title}
          class={`seg ${props.mode === mode.id ? 'seg-active' : ''}`}
          onClick={() => props.on_mode(mode.id)}
        >
          {mode.name}
        </button>
      ))}
    </>
  );
}

export interface HeaderProps {
  title: string;
  sidebar_visible: boolean;
  presence: Presence;
  routing: Routing;
  mode: ComposerMode;
  narrow: boolean;
  desktop: boolean;
  canvas_open: boolean;
  on_toggle_sidebar: () => void;
  on_routing: (routing: Routing) => void;
  on_palette: () => void;
  on_capabilities: () => void;
  on_toggle_canvas: () => void;
  on_cognitive: () => void;
  on_mode: (mode: ComposerMode) => void;
}

export function Header(props: HeaderProps) {
  const routing = ROUTING[props.routing];
  const tier = tier_for_mode(props.mode);
  return (
    <header class="header">
      <button
        type="button"
        class="icon-btn"
        aria-label={props.sidebar_visible ? 'Hide sidebar' : 'Show sidebar'}
        title={props.sidebar_visible ? 'Hide sidebar' : 'Show sidebar'}
        onClick={props.on_toggle_sidebar}
      >
        {props.sidebar_visible ? <PanelLeftClose size={17} /> : <PanelLeftOpen size={17} />}
      </button>
      <div class="header-title">
        <span class="header-name">{props.title}</span>
        <span class={`presence presence-${props.presence}`} role="img" aria-label={`Kivo is ${props.presence}`} title={`Kivo is ${props.presence}`} />
      </div>
      <div class="header-tools">
        <button type="button" class="pill" title={routing.title} onClick={() => props.on_routing(routing.next)}>
          {routing.label}
        </button>
        <button type="button" class="pill pill-key" title="Command palette" onClick={props.on_palette}>
          ⌘K
        </button>
        {!props.narrow && (
          <button type="button" class="pill" title="Capabilities, presets, and tools" onClick={props.on_capabilities}>
            <Sparkles size={13} /> Capabilities
          </button>
        )}
        <button
          type="button"
          class="icon-btn"
          title="Toggle Canvas"
          aria-label={props.canvas_open ? 'Hide canvas' : 'Show canvas'}
          onClick={props.on_toggle_canvas}
        >
          <PanelRight size={16} />
        </button>
        <button type="button" class="icon-btn" title="Cognitive Development" aria-label="Cognitive Development" onClick={props.on_cognitive}>
          <Brain size={16} />
        </button>
        <ObserverControl />
        <div class="mode-box">
          <div class="segmented" role="group" aria-label="Mode">
            <ModeButtons mode={props.mode} on_mode={props.on_mode} />
            {props.desktop && <LoopControl active={props.mode === 'loop'} onSelect={() => props.on_mode('loop')} />}
          </div>
          <div class="mode-line">{props.mode === 'loop' ? <LoopLine /> : `${tier.displayName} (${tier.paramSize})`}</div>
        </div>
      </div>
    </header>
  );
}
