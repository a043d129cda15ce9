import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { Bot, Check, ChevronDown, Heart, LogOut, MessageSquare, Plus, Settings, Smartphone, Sparkles, Trash2 } from 'lucide-preact';
import type { AccountUser } from '../account/account_client';
import type { Conversation } from '../chat/conversations';
import { MODEL_TIERS, is_builtin_model, model_for_role, tier_for_mode, type ComposerMode, type TierName } from '../chat/model_tiers';
import { badge_text, power_tier_limit, server_dot } from './frame_logic';
import type { PanelName } from '../panels/panels';
import { use_dialog } from '../platform/dialog';
import { ModeButtons } from './header';
import { SAVE_FAILED_TEXT } from './use_conversations';

export interface ModelState {
  online: boolean;
  localWorks: boolean | null;
  failureReason: string | null;
  chosenTier: TierName | null;
  chosenOther: string | null;
  installed: string[];
  ramGb: number;
  mode: ComposerMode;
}

// The model button and its menu: what is chosen and what the menu can change.
export interface ModelMenuProps {
  state: ModelState;
  menuOpen: boolean;
  onMenu: (open: boolean) => void;
  onMode: (mode: ComposerMode) => void;
  onTier: (tier: TierName) => void;
  onOtherModel: (name: string) => void;
  onTryAnyway: () => void;
}

// The conversation list.
export interface HistoryProps {
  list: Conversation[];
  selectedId: string | null;
  onNew: () => void;
  onSelect: (id: string) => void;
  onDelete: (conversation: Conversation) => void;
  saveFailed?: boolean;
}

// The notices above the navigation: the model server's warning and the update banner.
export interface NoticeProps {
  serverWarning: string | null;
  onDismissWarning: () => void;
  updateVersion: string | null;
  installing: boolean;
  onUpdate: () => void;
}

export interface SidebarProps {
  user: AccountUser;
  history: HistoryProps;
  model: ModelMenuProps;
  notices: NoticeProps;
  badges: { briefing: number; dating: number };
  onOpenPanel: (panel: PanelName, tab?: string) => void;
  onSignOut: () => void;
}

function Badge({ count }: { count: number }) {
  const text = badge_text(count);
  return text ? <span class="badge">{text}</span> : null;
}

function model_label(m: ModelState): string {
  const dot = server_dot(m.online, m.localWorks);
  if (dot === 'red') return 'Ollama offline';
  if (dot === 'amber') return 'Model unavailable';
  if (m.chosenOther) return m.chosenOther;
  if (m.chosenTier) return MODEL_TIERS[m.chosenTier].displayName;
  return tier_for_mode(m.mode === 'loop' ? 'ask' : m.mode).displayName;
}

const MENU_GAP = 6;
const MENU_MARGIN = 8;

// The menu stands over the page beside its button, where the sidebar's scrolling cannot cut it
// off: above the button where it fits, else on the side with more room, scrolling inside itself
// when even that is short. It follows the button as the sidebar scrolls.
function use_menu_place(box: RefObject<HTMLElement>, button: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const menu = box.current;
    const anchor = button.current;
    if (!menu || !anchor) return;
    const place = () => {
      const at = anchor.getBoundingClientRect();
      const above = at.top - MENU_GAP - MENU_MARGIN;
      const below = window.innerHeight - at.bottom - MENU_GAP - MENU_MARGIN;
      const up = menu.scrollHeight <= above || above >= below;
      menu.style.left = `${Math.max(MENU_MARGIN, Math.min(at.left, window.innerWidth - menu.offsetWidth - MENU_MARGIN))}px`;
      menu.style.top = up ? '' : `${at.bottom + MENU_GAP}px`;
      menu.style.bottom = up ? `${window.innerHeight - at.top + MENU_GAP}px` : '';
      menu.style.maxHeight = `${Math.max(up ? above : below, 0)}px`;
    };
    place();
    const scroller = anchor.closest('.sidebar');
    scroller?.addEventListener('scroll', place);
    window.addEventListener('resize', place);
    return () => {
      scroller?.removeEventListener('scroll', place);
      window.removeEventListener('resize', place);
    };
  }, [box, button]);
}

function ModelMenu({ model, button, onOpenPanel }: { model: ModelMenuProps; button: RefObject<HTMLElement>; onOpenPanel: SidebarProps['onOpenPanel'] }) {
  // While open, the menu holds the keyboard: focus moves in, Tab stays inside, Escape closes it
  // and gives the focus back to the model button. It is placed before the focus moves in.
  const box = useRef<HTMLDivElement>(null);
  use_menu_place(box, button);
  use_dialog(box, () => model.onMenu(false));
  const m = model.state;
  const highlighted = m.chosenTier ?? tier_for_mode(m.mode === 'loop' ? 'ask' : m.mode).tier;
  const power = power_tier_limit(m.ramGb);
  const others = m.installed.filter((name) => !is_builtin_model(name));
  return (
    <div ref={box} class="model-menu" role="dialog" aria-label="Model menu" tabIndex={-1}>
      <div class="menu-heading">Mode</div>
      <div class="menu-modes">
        <ModeButtons mode={m.mode} onMode={model.onMode} />
      </div>
      <div class="menu-heading">Chat model</div>
      {(['fast', 'balanced', 'power'] as const).map((name) => {
        const tier = MODEL_TIERS[name];
        const limit = name === 'power' ? power : { disabled: false };
        return (
          <button
            type="button"
            key={name}
            class={`menu-item ${highlighted === name && !m.chosenOther ? 'menu-item-active' : ''}`}
            disabled={limit.disabled}
            title={limit.title}
            onClick={() => model.onTier(name)}
          >
            <span class="menu-item-main">
              {tier.displayName} <span class="menu-dim">{tier.paramSize}</span>
            </span>
            {limit.disabled ? <span class="tag tag-warn">needs 16 GB</span> : <span class="menu-dim">{tier.speed}</span>}
          </button>
        );
      })}
      <div class="menu-heading">Feature models</div>
      {(
        [
          ['Observer', 'observer'],
          ['Auto-reply', 'autoreply'],
          ['Tools', 'tools'],
        ] as const
      ).map(([label, role]) => (
        <div class="menu-row" key={role}>
          <span>{label}</span>
          <span class="menu-dim">{model_for_role(role).displayName}</span>
        </div>
      ))}
      {others.length > 0 && (
        <>
          <div class="menu-heading">Other models</div>
          {others.map((name) => (
            <button type="button" key={name} class="menu-item" onClick={() => model.onOtherModel(name)}>
              <span class="menu-item-main">{name}</span>
              {m.chosenOther === name && (
                <span class="tag">
                  <Check size={11} /> active
                </span>
              )}
            </button>
          ))}
        </>
      )}
      <button
        type="button"
        class="menu-footer"
        onClick={() => {
          model.onMenu(false);
          onOpenPanel('settings');
        }}
      >
        <Settings size={14} /> Open full settings
      </button>
    </div>
  );
}

export function Sidebar(props: SidebarProps) {
  const menu_box = useRef<HTMLDivElement>(null);
  const model_button = useRef<HTMLButtonElement>(null);
  const { menuOpen, onMenu } = props.model;

  useEffect(() => {
    if (!menuOpen) return;
    const outside = (event: MouseEvent) => {
      if (menu_box.current && !menu_box.current.contains(event.target as Node)) onMenu(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [menuOpen, onMenu]);

  const { history, notices } = props;
  const m = props.model.state;
  const dot = server_dot(m.online, m.localWorks);
  const initial = (props.user.displayName || props.user.email || '?').charAt(0).toUpperCase();

  return (
    <aside class="sidebar" aria-label="Sidebar">
      <div class="brand">
        <div class="brand-row">
          <span class="brand-word">kivo</span>
          <span class="brand-dot" />
          <span class="tag tag-beta">BETA</span>
        </div>
        <div class="brand-line">Your own AI — local, private, self-improving</div>
      </div>

      <button type="button" class="btn new-chat" onClick={history.onNew}>
        <Plus size={16} /> New conversation
      </button>

      <div class={`conv-section ${history.list.length === 0 ? 'conv-section-empty' : ''}`}>
        <div class="section-title">
          Conversations <span class="count">{history.list.length}</span>
        </div>
        {history.saveFailed && (
          <p class="conv-save-failed" role="alert">
            {SAVE_FAILED_TEXT}
          </p>
        )}
        {history.list.length === 0 ? (
          <div class="conv-empty">
            <p>No conversations yet.</p>
            <p class="dim">Start a chat or open capabilities to see messages, dating, background agents, and automation presets.</p>
          </div>
        ) : (
          <ul class="conv-list">
            {history.list.map((c) => (
              <li key={c.id} class={`conv ${c.id === history.selectedId ? 'conv-active' : ''}`}>
                <button type="button" class="conv-title" onClick={() => history.onSelect(c.id)}>
                  <MessageSquare size={14} aria-hidden="true" />
                  <span>{c.title || 'New conversation'}</span>
                </button>
                <button
                  type="button"
                  class="icon-btn conv-delete"
                  aria-label={c.title ? `Delete ${c.title}` : 'Delete conversation'}
                  title={c.title ? `Delete ${c.title}` : 'Delete conversation'}
                  onClick={() => history.onDelete(c)}
                >
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>

      <div class="sidebar-foot">
        <div class="user-card">
          <span class="avatar">{initial}</span>
          <span class="user-text">
            <span class="user-name">{props.user.displayName}</span>
            <span class="user-mail">{props.user.email}</span>
          </span>
        </div>
        <div class="model-box" ref={menu_box}>
          <button type="button" ref={model_button} class="model-button" onClick={() => onMenu(!menuOpen)} aria-expanded={menuOpen}>
            <span class={`status-dot dot-${dot}`} />
            <span class="model-label">{model_label(m)}</span>
            <ChevronDown size={14} />
          </button>
          {menuOpen && <ModelMenu model={props.model} button={model_button} onOpenPanel={props.onOpenPanel} />}
        </div>
        {m.failureReason && (
          <div class="notice notice-fail" role="status">
            <span>
              {m.failureReason === 'local_failed'
                ? 'No local models working. Switch routing to Cloud to keep chatting.'
                : m.failureReason}
            </span>
            <button
              type="button"
              class="btn btn-small"
              title="Attempt to use local model anyway — it may still work"
              onClick={props.model.onTryAnyway}
            >
              Try anyway
            </button>
          </div>
        )}
        {notices.serverWarning && (
          <div class="notice notice-warn" role="status">
            <span>
              ⚠️ Ollama {notices.serverWarning} has a Metal bug on M5. Fix: <code>brew pin ollama</code> or downgrade to 0.20.3.
            </span>
            <button type="button" class="icon-btn" aria-label="Dismiss" onClick={notices.onDismissWarning}>
              ✕
            </button>
          </div>
        )}
        {notices.updateVersion && (
          <button type="button" class="update-banner" onClick={notices.onUpdate}>
            <span class="update-star">✦</span>
            {notices.installing ? 'Installing…' : `Kivo ${notices.updateVersion} is ready — click to update`}
          </button>
        )}
        <nav class="nav-grid">
          <button type="button" class="nav-btn" title="Capabilities, presets, and tools" onClick={() => props.onOpenPanel('capabilities')}>
            <Sparkles size={15} /> Capabilities
          </button>
          <button type="button" class="nav-btn" title="Kivo Dating" onClick={() => props.onOpenPanel('dating')}>
            <Heart size={15} /> Dating <Badge count={props.badges.dating} />
          </button>
          <button type="button" class="nav-btn" title="Background Agents" onClick={() => props.onOpenPanel('background')}>
            <Bot size={15} /> Background <Badge count={props.badges.briefing} />
          </button>
          <button type="button" class="nav-btn" title="Settings" onClick={() => props.onOpenPanel('settings')}>
            <Settings size={15} /> Settings
          </button>
          <button type="button" class="nav-btn" title="Remote Access — pair your Mac" onClick={() => props.onOpenPanel('settings', 'remote')}>
            <Smartphone size={15} /> Remote
          </button>
          <button type="button" class="nav-btn" title="Sign out" onClick={props.onSignOut}>
            <LogOut size={15} /> Sign out
          </button>
        </nav>
      </div>
    </aside>
  );
}

export function SidebarBackdrop({ onClose }: { onClose: () => void }) {
  return (
    <div class="backdrop" onClick={onClose} />
  );
}
