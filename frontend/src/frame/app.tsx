// The main page: screens before and after sign-in, the layout, the panels and the page's
// start-up work. Each concern keeps its state in a hook of its own (use_*.ts beside this file);
// the frame only wires them to the screens.
import { useEffect, useRef, useState } from 'preact/hooks';
import { sign_out } from '../account/account_client';
import { SignInScreen } from '../account/sign_in_screen';
import { start_autonomous_runner, is_runner_started, type LoopQueue } from '../agents/autonomous';
import { ToastArea } from '../behaviours/observer';
import { Canvas } from '../chat/canvas';
import { apply_runner_event, is_turn_running, run_autonomous_step, send_chat_message, stop_generation, type TurnHost } from '../chat/chat_turn';
import { load_cloud_config, load_cloud_settings, save_cloud_config, type CloudConfig } from '../chat/cloud';
import { CrashGuard } from '../chat/crash_guard';
import type { FollowUp } from '../chat/follow_ups';
import { list_local_models, server_ports } from '../chat/local_model';
import { set_chat_override, type ComposerMode, type TierName } from '../chat/model_tiers';
import { set_forced_target } from '../chat/route_switch';
import { CommandPalette, type PaletteActionId } from '../chat/palette';
import type { PanelName } from '../panels/panels';
import { Onboarding, PermissionDialog, SetupScreen } from '../panels/setup';
import { desktop_invoke, is_desktop_app } from '../platform/bridge';
import { read_flag, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { Splash } from '../site/splash';
import { set_permission_opener } from '../tools/intents';
import { ToolApprovalHost } from '../tools/tool_approval';
import { AlertBar, Composer, MessageArea } from './chat_area';
import { first_over_screen } from './frame_logic';
import { Header, type Presence, type Routing } from './header';
import { PanelHost } from './panel_host';
import { start_session } from './session';
import { Sidebar, SidebarBackdrop } from './sidebar';
import { use_account } from './use_account';
import { use_alerts } from './use_alerts';
import { use_briefing } from './use_briefing';
import { use_conversations } from './use_conversations';
import { use_dating_badge } from './use_dating_badge';
import { use_desktop_info } from './use_desktop_info';
import { use_memory_snapshot } from './use_memory_snapshot';
import { use_model_server } from './use_model_server';
import { use_panels } from './use_panels';
import { start_voice, stop_voice, voice_supported, type VoiceReport, type VoiceState } from './voice';

const NARROW_QUERY = '(max-width: 768px)';

const PALETTE_TEXT: Partial<Record<PaletteActionId, string>> = {
  'edit-code': 'Edit my code: ',
  'run-command': 'Run command: ',
  'git-status': "What's the git status?",
  'search-code': 'Search my code for: ',
  'read-file': 'Read file: ',
  memory: 'What do you remember about me?',
};
const PALETTE_PANEL: Partial<Record<PaletteActionId, PanelName>> = {
  capabilities: 'capabilities',
  'background-tasks': 'background',
  dating: 'dating',
  improvement: 'improvement',
  settings: 'settings',
};
const PALETTE_SETTINGS_TAB: Partial<Record<PaletteActionId, string>> = {
  'cloud-config': 'connection',
  'messages-settings': 'messaging',
  'voice-settings': 'voice',
  'tool-permissions': 'permissions',
  'remote-settings': 'remote',
  'channel-settings': 'channels',
};

export function App() {
  const desktop = is_desktop_app();
  const account = use_account();
  const { determining, user } = account;

  // ------------------------------------------------------------ frame state
  const [composer_text, set_composer_text] = useState('');
  const [running, set_running] = useState(false);
  const [mode, set_mode] = useState<ComposerMode>('ask');
  const [routing, set_routing] = useState<Routing>('auto');
  const [voice_state, set_voice_state] = useState<VoiceState>('idle');
  const [chosen_tier, set_chosen_tier] = useState<TierName | null>(null);
  const [chosen_other, set_chosen_other] = useState<string | null>(null);
  const [installed, set_installed] = useState<string[]>([]);
  const [model_menu_open, set_model_menu_open] = useState(false);
  const [palette_open, set_palette_open] = useState(false);
  const [canvas, set_canvas] = useState({ open: false, html: '' });
  const [setup_done, set_setup_done] = useState(false);
  const [onboarding_visible, set_onboarding_visible] = useState(false);
  const [permission, set_permission] = useState<{ visible: boolean; reason: string | null }>({ visible: false, reason: null });
  const [cloud_config, set_cloud_config] = useState<CloudConfig>(load_cloud_settings);
  // What a turn reads when it starts, which may be before the next render.
  const cloud_now = useRef(cloud_config);
  const key_load = useRef<Promise<void> | null>(null);
  const [follow_ups, set_follow_ups] = useState<FollowUp[]>([]);
  const [loop_queue, set_loop_queue] = useState<LoopQueue>({ entries: [], busy: false });
  const [presence, set_presence] = useState<Presence>('idle');
  const [narrow, set_narrow] = useState(() => window.matchMedia(NARROW_QUERY).matches);
  const [sidebar_visible, set_sidebar_visible] = useState(true);
  const composer_input = useRef<HTMLTextAreaElement>(null);

  const model_server = use_model_server(!!user, { tier: chosen_tier, other: chosen_other });
  const shell = use_desktop_info(desktop);
  const panels = use_panels();
  const address = panels.address;
  const dating_unread = use_dating_badge(!!user);
  const alerts = use_alerts();
  const conversations = use_conversations(!!user);
  const [briefing_count, set_briefing_count] = use_briefing(desktop, !!user);
  const memory_snapshot = use_memory_snapshot(desktop, !!user);
  const running_now = useRef(false);

  // ------------------------------------------------------------ screens over the chat
  const overscreens_decided = useRef(false);
  useEffect(() => {
    if (determining || !user || overscreens_decided.current) return;
    overscreens_decided.current = true;
    const first = first_over_screen(read_flag(STORAGE_KEYS.onboarding_complete), read_flag(STORAGE_KEYS.permissions_checked));
    if (first === 'onboarding') set_onboarding_visible(true);
    else if (first === 'permissions') set_permission({ visible: true, reason: null });
  }, [determining, user]);

  // An intent that finds a permission missing opens the permission dialog with its reason.
  useEffect(() => {
    set_permission_opener((reason) => set_permission({ visible: true, reason }));
    return () => set_permission_opener(null);
  }, []);

  // ------------------------------------------------------------ desktop start-up
  const add_alert = alerts.add;
  useEffect(() => {
    if (!desktop || is_runner_started()) return;
    start_autonomous_runner({
      step: run_autonomous_step,
      on_event: (event) => {
        let alert = null as ReturnType<typeof apply_runner_event>['alert'];
        set_loop_queue((queue) => {
          const next = apply_runner_event(queue, event);
          alert = next.alert;
          return next.queue;
        });
        if (alert) add_alert(alert);
      },
    });
  }, [desktop, add_alert]);

  const apply_cloud_config = (config: CloudConfig) => {
    cloud_now.current = config;
    set_cloud_config(config);
  };

  // The hosted-model key lives in the protected store; the rest of the settings were read above.
  // A turn sent before the key is in waits for it, so it never goes to the proxy by mistake.
  useEffect(() => {
    if (!desktop) return;
    const loading: Promise<void> = load_cloud_config()
      .then(apply_cloud_config)
      .finally(() => {
        if (key_load.current === loading) key_load.current = null;
      });
    key_load.current = loading;
  }, [desktop]);

  // Whoever signs in next starts clean: no draft, mode or canvas of the account before.
  const was_signed_in = useRef(false);
  const clear_conversations = conversations.clear;
  useEffect(() => {
    if (user) {
      was_signed_in.current = true;
      return;
    }
    if (!was_signed_in.current) return;
    was_signed_in.current = false;
    set_composer_text('');
    set_mode('ask');
    set_canvas({ open: false, html: '' });
    clear_conversations();
  }, [user]);

  useEffect(() => {
    set_forced_target(routing);
  }, [routing]);

  // ------------------------------------------------------------ session work
  useEffect(() => {
    if (!user) return;
    return start_session({
      desktop,
      add_alert: alerts.add,
      on_wake_words: (words) => {
        if (words) set_composer_text(words);
        composer_input.current?.focus();
      },
    });
  }, [user, desktop, alerts.add]);

  // ------------------------------------------------------------ page-wide effects
  useEffect(() => {
    document.body.dataset.emotion = presence;
  }, [presence]);

  useEffect(() => {
    const query = window.matchMedia(NARROW_QUERY);
    const changed = () => {
      set_narrow(query.matches);
      if (query.matches) set_sidebar_visible(false);
    };
    changed();
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, []);

  useEffect(() => {
    const on_key = (event: KeyboardEvent) => {
      const command = event.ctrlKey || event.metaKey;
      if (command && !event.altKey && event.code === 'KeyK') {
        event.preventDefault();
        set_palette_open((open) => !open);
      } else if (command && event.altKey && event.code === 'KeyI' && desktop) {
        event.preventDefault();
        desktop_invoke('toggle_devtools').catch(() => {});
      }
    };
    window.addEventListener('keydown', on_key);
    return () => window.removeEventListener('keydown', on_key);
  }, [desktop]);

  useEffect(() => {
    if (model_menu_open) void list_local_models().then((models) => set_installed(models.map((m) => m.name)));
  }, [model_menu_open]);

  const open_panel = panels.open;
  const close_panel = panels.close;

  // ------------------------------------------------------------ operations
  // The composer is cleared as the turn starts, so what the user types meanwhile stays; a send
  // while a turn runs does nothing.
  const turn_host: TurnHost = {
    settings: () => ({
      mode,
      routing,
      cloud: cloud_now.current,
      chosen_tier,
      chosen_other,
      memory: memory_snapshot.current,
      server_online: model_server.online,
      model_test_failed: model_server.localWorks === false,
      ports: server_ports(),
      desktop,
    }),
    conversation: () => conversations.selected,
    start_conversation: conversations.start,
    show: conversations.show,
    save: conversations.save,
    clear_composer: () => set_composer_text(''),
    set_running,
    set_presence,
    set_follow_ups,
    open_canvas: (html) => set_canvas({ open: true, html }),
    local_works: model_server.localWorked,
    add_loop_entry: (entry) => set_loop_queue((queue) => ({ ...queue, entries: [entry, ...queue.entries] })),
  };

  const send_prompt = (text: string) => {
    if (running_now.current || is_turn_running() || !text.trim()) return;
    running_now.current = true;
    set_running(true);
    set_composer_text('');
    const run = () => send_chat_message(turn_host, text);
    void (key_load.current ? key_load.current.then(run) : run()).finally(() => {
      running_now.current = false;
      set_running(false);
    });
  };

  const on_voice_report = (report: VoiceReport) => {
    set_voice_state(report.state);
    if (report.state === 'idle') set_presence('idle');
    if (report.text !== undefined && report.text !== '') set_composer_text(report.text);
  };

  const toggle_voice = () => {
    if (voice_state === 'listening') {
      stop_voice();
      set_voice_state('idle');
      set_presence('idle');
      return;
    }
    set_presence('listening');
    start_voice(on_voice_report);
  };

  const palette_action = (id: PaletteActionId) => {
    set_palette_open(false);
    const text = PALETTE_TEXT[id];
    const panel = PALETTE_PANEL[id];
    const tab = PALETTE_SETTINGS_TAB[id];
    if (id === 'new-chat') {
      conversations.create();
      composer_input.current?.focus();
    } else if (text !== undefined) {
      set_composer_text(text);
      composer_input.current?.focus();
    } else if (panel) open_panel(panel);
    else if (tab) open_panel('settings', tab);
  };

  // The local session ends at once; the service is told afterwards.
  const on_sign_out = () => {
    const telling = sign_out();
    account.signedOut();
    return telling;
  };

  // ------------------------------------------------------------ screens
  if (determining) return <Splash />;
  if (!user) return <SignInScreen onAuthenticated={() => void account.refresh()} />;

  const overscreen = !setup_done ? (
    <SetupScreen onReady={() => set_setup_done(true)} />
  ) : onboarding_visible ? (
    <Onboarding
      onComplete={() => {
        set_onboarding_visible(false);
        set_permission({ visible: true, reason: null });
      }}
      onSendPrompt={send_prompt}
    />
  ) : permission.visible ? (
    <PermissionDialog
      reason={permission.reason}
      onComplete={() => {
        set_permission({ visible: false, reason: null });
        write_text(STORAGE_KEYS.permissions_checked, 'true');
      }}
    />
  ) : null;

  return (
    <div class={`layout ${narrow ? 'layout-narrow' : ''}`}>
      {sidebar_visible && (
        <Sidebar
          user={user}
          history={{
            list: conversations.list,
            selectedId: conversations.selectedId,
            onNew: () => {
              conversations.create();
              composer_input.current?.focus();
            },
            onSelect: (id) => {
              conversations.select(id);
              if (narrow) set_sidebar_visible(false);
            },
            onDelete: conversations.remove,
            saveFailed: conversations.saveFailed,
          }}
          model={{
            state: { online: model_server.online, localWorks: model_server.localWorks, failureReason: model_server.failureReason, chosenTier: chosen_tier, chosenOther: chosen_other, installed, ramGb: shell.ramGb, mode },
            menuOpen: model_menu_open,
            onMenu: set_model_menu_open,
            onMode: set_mode,
            onTier: (tier) => {
              set_chosen_tier(tier);
              set_chosen_other(null);
              set_chat_override(tier);
            },
            onOtherModel: (name) => {
              set_chosen_other(name);
              set_chosen_tier(null);
            },
            onTryAnyway: model_server.tryAnyway,
          }}
          notices={shell.notices}
          badges={{ briefing: briefing_count, dating: dating_unread }}
          onOpenPanel={(panel, tab) => open_panel(panel, tab ?? null)}
          onSignOut={() => void on_sign_out()}
        />
      )}
      {narrow && sidebar_visible && <SidebarBackdrop onClose={() => set_sidebar_visible(false)} />}

      <main class="chat">
        <Header
          title={conversations.selected?.title || 'Kivo'}
          sidebarVisible={sidebar_visible}
          presence={presence}
          routing={routing}
          mode={mode}
          narrow={narrow}
          desktop={desktop}
          loopQueue={loop_queue}
          canvasOpen={canvas.open}
          onToggleSidebar={() => set_sidebar_visible((v) => !v)}
          onRouting={set_routing}
          onPalette={() => set_palette_open((open) => !open)}
          onCapabilities={() => open_panel('capabilities')}
          onToggleCanvas={() => set_canvas((c) => ({ ...c, open: !c.open }))}
          onCognitive={() => open_panel('cognitive')}
          onMode={set_mode}
        />
        <div class="chat-body">
          <div class="chat-column">
            <MessageArea
              conversation={conversations.selected}
              conversationCount={conversations.list.length}
              running={running}
              suggestions={follow_ups}
              onSend={send_prompt}
              onCapabilities={() => open_panel('capabilities')}
            />
            <ToastArea />
            <AlertBar
              cards={alerts.cards}
              onHelp={(card) => {
                alerts.remove(card);
                if (card.prompt) send_prompt(card.prompt);
              }}
              onDismiss={alerts.remove}
            />
            <Composer
              text={composer_text}
              running={running}
              glowing={presence !== 'idle'}
              loopMode={mode === 'loop'}
              loopQueue={loop_queue}
              voiceAvailable={voice_supported()}
              voiceState={voice_state}
              input={composer_input}
              onText={set_composer_text}
              onSend={() => send_prompt(composer_text)}
              onStop={stop_generation}
              onVoice={toggle_voice}
              routing={routing}
            />
          </div>
          {canvas.open && (
            <CrashGuard name="Canvas">
              <Canvas html={canvas.html} onClose={() => set_canvas((c) => ({ ...c, open: false }))} modal={narrow} />
            </CrashGuard>
          )}
        </div>
      </main>

      {address.panel && (
        <PanelHost
          panel={address.panel}
          tab={address.tab}
          user={user}
          cloudConfig={cloud_config}
          onSaveCloudConfig={(config) =>
            save_cloud_config(config)
              .then(apply_cloud_config)
              .catch((error) => {
                console.warn('[Kivo Cloud] Could not save the API key:', error);
                throw error;
              })
          }
          onOpen={(panel) => open_panel(panel)}
          onClose={() => close_panel()}
          onSend={send_prompt}
          onBriefingCount={set_briefing_count}
        />
      )}
      {palette_open && <CommandPalette onClose={() => set_palette_open(false)} onAction={palette_action} />}
      {overscreen}
      <ToolApprovalHost />
    </div>
  );
}
