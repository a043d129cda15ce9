// The main page: screens before and after sign-in, the layout, the panels and the page's
// start-up work. Each concern keeps its state in a hook of its own (use_*.ts beside this file);
// the frame only wires them to the screens.
// The main page's own sheets, ahead of its components' sheets, which refine them.
import '../styles/app.css';
import '../styles/conversation.css';
import '../styles/markdown.css';
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { sign_out } from '../account/account_client';
import { SignInScreen } from '../account/sign_in_screen';
import { ToastArea } from '../behaviours/observer';
import type { TurnHost } from '../chat/chat_turn';
import { CrashGuard } from '../chat/crash_guard';
import type { FollowUp } from '../chat/follow_ups';
import { server_ports } from '../chat/local_model';
import { set_forced_target } from '../chat/route_switch';
// The palette is part of the first load: it opens from the keyboard, and the keys typed right
// after Ctrl+K must reach its field.
import { CommandPalette, type PaletteActionId } from '../chat/palette';
import type { PanelName } from '../panels/panels';
import { SetupScreen } from '../panels/setup';
import { after_paint } from '../platform/after_paint';
import { is_desktop_app } from '../platform/bridge';
import { toggle_devtools } from '../platform/commands';
import { LoadFailure, Loading, lazy_module, lazy_view } from '../platform/lazy';
import { Splash } from '../site/splash';
import { ToolApprovalHost } from '../tools/tool_approval';
import { AlertBar, Composer, MessageArea } from './chat_area';
import { Header, type Routing } from './header';
import { PanelHost } from './panel_host';
import { Sidebar, SidebarBackdrop } from './sidebar';
import { use_account } from './use_account';
import { use_alerts } from './use_alerts';
import { use_briefing } from './use_briefing';
import { use_canvas } from './use_canvas';
import { KEY_WAIT_MS, use_cloud_settings, wait_for_key } from './use_cloud_settings';
import { use_composer } from './use_composer';
import { use_conversations } from './use_conversations';
import { use_dating_badge } from './use_dating_badge';
import { use_desktop_info } from './use_desktop_info';
import { use_layout } from './use_layout';
import { use_loop_queue } from './use_loop_queue';
import { use_memory_snapshot } from './use_memory_snapshot';
import { use_model_choice } from './use_model_choice';
import { use_model_server } from './use_model_server';
import { use_on_sign_out } from './use_on_sign_out';
import { use_overscreens } from './use_overscreens';
import { use_panels } from './use_panels';
import { use_presence } from './use_presence';
import { voice_supported } from './voice';

// What the first screens do not draw loads when first used.
const chat_turn = lazy_module(() => import('../chat/chat_turn'));
const session = lazy_module(() => import('./session'));
const Canvas = lazy_view(lazy_module(() => import('../chat/canvas')), (m) => m.Canvas, 'Canvas');
// An over-chat screen's stand-in and failure notice stand on the dimmed layer it draws on.
const over_chat = { loading: Loading, around: (inner: ComponentChildren) => <div class="overlay overlay-dim">{inner}</div> };
const Onboarding = lazy_view(lazy_module(() => import('../panels/onboarding')), (m) => m.Onboarding, 'Onboarding', over_chat);
const PermissionDialog = lazy_view(lazy_module(() => import('../panels/permission_dialog')), (m) => m.PermissionDialog, 'Permissions', over_chat);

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

  // ------------------------------------------------------------ the frame's own state
  const [running, set_running] = useState(false);
  const [routing, set_routing] = useState<Routing>('auto');
  const [palette_open, set_palette_open] = useState(false);
  const [follow_ups, set_follow_ups] = useState<FollowUp[]>([]);
  // Whether the turn's code could not be loaded; the text of that send goes back to the composer.
  const [chat_failed, set_chat_failed] = useState(false);
  const running_now = useRef(false);
  const key_wait = useRef<AbortController | null>(null);

  // The order of these hooks is the order their start-up work runs in.
  const model_choice = use_model_choice();
  const model_server = use_model_server(!!user, { tier: model_choice.tier, other: model_choice.other });
  const shell = use_desktop_info(desktop, !determining);
  const panels = use_panels();
  const address = panels.address;
  const dating_unread = use_dating_badge(!!user);
  const alerts = use_alerts();
  const conversations = use_conversations(!!user);
  const [briefing_count, set_briefing_count] = use_briefing(desktop, !!user);
  const memory_snapshot = use_memory_snapshot(desktop, !!user);
  const overscreens = use_overscreens(determining, !!user);
  const loop = use_loop_queue(desktop, alerts.add);
  const cloud = use_cloud_settings(desktop);
  const composer = use_composer(!!user);
  const canvas = use_canvas(!!user);

  // Whoever signs in next starts clean: the draft, mode and canvas clear in their own hooks.
  use_on_sign_out(!!user, conversations.clear);

  useEffect(() => {
    set_forced_target(routing);
  }, [routing]);

  // ------------------------------------------------------------ session work
  // The background behaviours load after the first paint; without them the page still works.
  useEffect(() => {
    if (!user) return;
    let live = true;
    let stop: (() => void) | undefined;
    after_paint()
      .then(() => (live ? session.load() : null))
      .then(
        (loaded) => {
          if (!live || !loaded) return;
          stop = loaded.start_session({
            desktop,
            add_alert: alerts.add,
            on_wake_words: (words) => {
              if (words) composer.set_text(words);
              composer.focus();
            },
          });
        },
        (error: unknown) => console.error('[Kivo] Background work could not be loaded:', error),
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [user, desktop, alerts.add]);

  // ------------------------------------------------------------ page-wide effects
  const presence = use_presence(composer.set_text);
  const layout = use_layout();

  useEffect(() => {
    const on_key = (event: KeyboardEvent) => {
      const command = event.ctrlKey || event.metaKey;
      if (command && !event.altKey && event.code === 'KeyK') {
        event.preventDefault();
        set_palette_open((open) => !open);
      } else if (command && event.altKey && event.code === 'KeyI' && desktop) {
        event.preventDefault();
        toggle_devtools().catch(() => {});
      }
    };
    window.addEventListener('keydown', on_key);
    return () => window.removeEventListener('keydown', on_key);
  }, [desktop]);

  const open_panel = panels.open;
  const close_panel = panels.close;

  // ------------------------------------------------------------ operations
  // The turn's host is made once; its getters read the state of the latest render.
  const latest = useRef({ composer, routing, cloud, model_choice, model_server, memory_snapshot, conversations, canvas, presence, loop });
  latest.current = { composer, routing, cloud, model_choice, model_server, memory_snapshot, conversations, canvas, presence, loop };
  const turn_host = useMemo<TurnHost>(() => {
    const now = () => latest.current;
    return {
      settings: () => ({
        mode: now().composer.mode,
        routing: now().routing,
        cloud: now().cloud.now.current,
        key_pending: now().cloud.key_load.current !== null,
        chosen_tier: now().model_choice.tier,
        chosen_other: now().model_choice.other,
        memory: now().memory_snapshot.current,
        server_online: now().model_server.online,
        model_test_failed: now().model_server.localWorks === false,
        ports: server_ports(),
        desktop,
      }),
      conversation: () => now().conversations.selected,
      start_conversation: (conversation) => now().conversations.start(conversation),
      show: (conversation) => now().conversations.show(conversation),
      save: (conversation) => now().conversations.save(conversation),
      set_running,
      set_presence: (value) => now().presence.set_presence(value),
      set_follow_ups,
      open_canvas: (html) => now().canvas.show(html),
      local_works: () => now().model_server.localWorked(),
      add_loop_entry: (entry) => now().loop.add_entry(entry),
    };
  }, [desktop]);

  // The composer is cleared here, of the text sent, and the turn never clears it: what the user
  // types while the send waits (for the turn's code, for the key) or while the turn runs stays. A
  // send while a turn runs does nothing.
  // The turn's code loads with the first send (or as the user starts typing); once loaded, a
  // send starts at once.
  const send_prompt = (text: string) => {
    if (running_now.current || chat_turn.current()?.is_turn_running() || !text.trim()) return;
    running_now.current = true;
    set_running(true);
    set_chat_failed(false);
    composer.set_text('');
    // A send that never became a turn gives its text back, ahead of what the user typed since.
    const give_back = () => composer.set_text((typed) => (typed.trim() ? `${text}\n\n${typed}` : text));
    const run = () => {
      const loaded = chat_turn.current();
      if (loaded) return loaded.send_chat_message(turn_host, text);
      return chat_turn.load().then(
        (turn) => turn.send_chat_message(turn_host, text),
        (error: unknown) => {
          console.error('[Kivo] The chat could not be loaded:', error);
          set_chat_failed(true);
          give_back();
        },
      );
    };
    // A key still loading is waited for, at most KEY_WAIT_MS; Stop meanwhile ends the turn
    // before it starts.
    const key_load = cloud.key_load.current;
    const waiting = new AbortController();
    key_wait.current = waiting;
    const started = key_load ? wait_for_key(key_load, KEY_WAIT_MS, waiting.signal).then((outcome) => (outcome === 'stopped' ? give_back() : run())) : run();
    void started.finally(() => {
      key_wait.current = null;
      running_now.current = false;
      set_running(false);
    });
  };
  const stop = () => {
    key_wait.current?.abort();
    chat_turn.current()?.stop_generation();
  };
  const warm_chat_turn = () => void chat_turn.load().catch(() => {});

  const palette_action = (id: PaletteActionId) => {
    set_palette_open(false);
    const text = PALETTE_TEXT[id];
    const panel = PALETTE_PANEL[id];
    const tab = PALETTE_SETTINGS_TAB[id];
    if (id === 'new-chat') {
      conversations.create();
      composer.focus();
    } else if (text !== undefined) {
      composer.set_text(text);
      composer.focus();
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

  const overscreen = !overscreens.setup_done ? (
    <SetupScreen onReady={overscreens.setup_ready} />
  ) : overscreens.onboarding_visible ? (
    <Onboarding onComplete={overscreens.onboarding_complete} onSendPrompt={send_prompt} />
  ) : overscreens.permission.visible ? (
    <PermissionDialog reason={overscreens.permission.reason} onComplete={overscreens.permission_complete} />
  ) : null;

  const { narrow, sidebar_visible } = layout;
  const mode = composer.mode;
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
              composer.focus();
            },
            onSelect: (id) => {
              conversations.select(id);
              if (narrow) layout.hide_sidebar();
            },
            onDelete: conversations.remove,
            saveFailed: conversations.saveFailed,
          }}
          model={{
            state: {
              online: model_server.online,
              localWorks: model_server.localWorks,
              failureReason: model_server.failureReason,
              chosenTier: model_choice.tier,
              chosenOther: model_choice.other,
              installed: model_choice.installed,
              ramGb: shell.ramGb,
              mode,
            },
            menuOpen: model_choice.menu_open,
            onMenu: model_choice.set_menu_open,
            onMode: composer.set_mode,
            onTier: model_choice.pick_tier,
            onOtherModel: model_choice.pick_other,
            onTryAnyway: model_server.tryAnyway,
          }}
          notices={shell.notices}
          badges={{ briefing: briefing_count, dating: dating_unread }}
          onOpenPanel={(panel, tab) => open_panel(panel, tab ?? null)}
          onSignOut={() => void on_sign_out()}
        />
      )}
      {narrow && sidebar_visible && <SidebarBackdrop onClose={layout.hide_sidebar} />}

      <main class="chat">
        <Header
          title={conversations.selected?.title || 'Kivo'}
          sidebarVisible={sidebar_visible}
          presence={presence.presence}
          routing={routing}
          mode={mode}
          narrow={narrow}
          desktop={desktop}
          loopQueue={loop.queue}
          canvasOpen={canvas.open}
          onToggleSidebar={layout.toggle_sidebar}
          onRouting={set_routing}
          onPalette={() => set_palette_open((open) => !open)}
          onCapabilities={() => open_panel('capabilities')}
          onToggleCanvas={canvas.toggle}
          onCognitive={() => open_panel('cognitive')}
          onMode={composer.set_mode}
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
            {chat_failed && <LoadFailure what="The chat" />}
            <Composer
              text={composer.text}
              running={running}
              glowing={presence.presence !== 'idle'}
              loopMode={mode === 'loop'}
              loopQueue={loop.queue}
              voiceAvailable={voice_supported()}
              voiceState={presence.voice_state}
              input={composer.input}
              onText={(text) => {
                composer.set_text(text);
                warm_chat_turn();
              }}
              onSend={() => send_prompt(composer.text)}
              onStop={stop}
              onVoice={presence.toggle_voice}
              routing={routing}
            />
          </div>
          {canvas.open && (
            <CrashGuard name="Canvas">
              <Canvas html={canvas.html} onClose={canvas.close} modal={narrow} />
            </CrashGuard>
          )}
        </div>
      </main>

      {address.panel && (
        <PanelHost
          panel={address.panel}
          tab={address.tab}
          user={user}
          cloudConfig={cloud.config}
          onSaveCloudConfig={cloud.save}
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
