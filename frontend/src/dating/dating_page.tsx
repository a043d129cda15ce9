// The /dating page: landing, profile setup, and the dashboard with its deck, matches, match
// views, chat, transcripts and settings drawer. The view is kept in the page address.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { X } from 'lucide-preact';
import { get_session } from '../account/account_client';
import { is_service_id } from '../platform/api_path';
import { error_field } from '../platform/service';
import { remove_key, write_json } from '../platform/storage';
import { DashboardHead, DeckView, MatchesList, MutualToast, SettingsDrawer } from './dashboard';
import { address, read_dating_address, write_dating_address, type DatingAddress, type HistoryMode } from './dating_address';
import {
  create_profile,
  enable_sms,
  get_conversation,
  get_conversations,
  get_matches,
  get_profile,
  get_sms_status,
  get_stats,
  respond_to_match,
  reveal_identity,
  send_match_message,
  trigger_conversation,
  update_profile_controls,
  type MatchResponse,
  type ProfileControls,
  type SetupForm,
} from './dating_client';
import { match_state, merged_form, ONBOARDING_KEY, stored_form } from './dating_logic';
import {
  active_profile,
  is_record,
  read_conversation,
  read_conversations,
  read_matches,
  read_profile,
  read_rounds,
  read_stats,
  type DatingConversation,
  type DatingMatch,
  type DatingProfile,
  type DatingStats,
  type DiscoverProfile,
} from './dating_types';
import { DatingLanding, StartButton } from './landing';
import { DATING_TEXTS } from './landing_texts';
import { MatchView, type SmsPrompt } from './match_view';
import { SetupView } from './setup_view';
import { TranscriptView, type Transcript } from './transcript_view';
import { use_deck } from './use_deck';
import { use_match_talk } from './use_match_talk';
import './dating.css';

const TOAST_MS = 4000;
const LOGIN_DETOUR = '/login?redirect=/dating&reason=dating';
const LIST_VIEWS = ['dashboard', 'match', 'chat', 'conversation'];
const DASHBOARD = address('dashboard');

function use_address() {
  const [at, set_at] = useState<DatingAddress>(() => read_dating_address(window.location.search));
  const now = useRef(at);
  now.current = at;
  useEffect(() => {
    const moved = () => set_at(read_dating_address(window.location.search));
    window.addEventListener('popstate', moved);
    return () => window.removeEventListener('popstate', moved);
  }, []);
  const go = useCallback((next: DatingAddress, mode: HistoryMode = 'push') => {
    write_dating_address(next, mode);
    now.current = next;
    set_at(next);
  }, []);
  return { at, now, go };
}

function use_lists() {
  const [conversations, set_conversations] = useState<DatingConversation[]>([]);
  const [matches, set_matches] = useState<DatingMatch[]>([]);
  const [matches_loaded, set_matches_loaded] = useState(false);
  const [stats, set_stats] = useState<DatingStats | null>(null);
  const reload = useCallback(async () => {
    const load = async (call: typeof get_matches, use: (body: Record<string, unknown>) => void) => {
      try {
        const reply = await call();
        if (reply.ok && reply.body) use(reply.body);
      } catch {
        // the list stays as it was
      }
    };
    await Promise.all([
      load(get_conversations, (body) => set_conversations(read_conversations(body.conversations))),
      load(get_matches, (body) => {
        set_matches(read_matches(body.matches));
        set_matches_loaded(true);
      }),
      load(get_stats, (body) => set_stats(is_record(body.stats) ? read_stats(body.stats) : null)),
    ]);
  }, []);
  return { conversations, matches, matches_loaded, stats, reload };
}

export function DatingPage() {
  const { at, now: at_now, go } = use_address();
  const lists = use_lists();
  const talk = use_match_talk();
  const [checking, set_checking] = useState(() => get_session() !== null);
  const [profile, set_profile] = useState<DatingProfile | null>(null);
  const [form, set_form] = useState<SetupForm>(() => merged_form(stored_form()));
  const [error, set_error] = useState<string | null>(null);
  const [finishing, set_finishing] = useState(false);
  const [toast, set_toast] = useState<string | null>(null);
  const [drawer, set_drawer] = useState(false);
  const [triggering, set_triggering] = useState(false);
  const [transcript, set_transcript] = useState<Transcript | null>(null);
  const transcript_id = useRef<string | null>(null);
  const [sms, set_sms] = useState<SmsPrompt | null>(null);
  const chat_loaded_for = useRef<string | null>(null);

  const on_mutual = useCallback(
    (card: DiscoverProfile) => {
      set_toast(card.display_alias);
      void lists.reload();
    },
    [lists.reload],
  );
  const deck = use_deck(on_mutual);

  const show_dashboard = useCallback(() => go(DASHBOARD, 'replace'), [go]);

  // Opening: the own profile, then the form stored before a sign-in detour, once.
  useEffect(() => {
    if (get_session() === null) return;
    let gone = false;
    void (async () => {
      let found: DatingProfile | null = null;
      try {
        const reply = await get_profile();
        if (reply.ok) found = active_profile(reply.body?.profile);
      } catch {
        // no profile
      }
      if (gone) return;
      if (found) {
        set_profile(found);
        if (['landing', 'setup', 'dashboard'].includes(at_now.current.view)) show_dashboard();
      }
      set_checking(false);
      const stored = stored_form();
      // Only a form the visitor finished before signing in is sent; one left half-way waits
      // in the setup for its answers to be confirmed.
      if (found || !stored || stored.onboarding_completed !== true) return;
      try {
        const reply = await create_profile(merged_form(stored));
        const created = reply.body?.profile;
        if (gone || !is_record(created)) return;
        remove_key(ONBOARDING_KEY);
        set_profile(read_profile(created));
        show_dashboard();
      } catch {
        // silent: the landing stays
      }
    })();
    return () => {
      gone = true;
    };
  }, [at_now, show_dashboard]);

  const has_profile = profile !== null;
  const in_lists_view = LIST_VIEWS.includes(at.view);

  useEffect(() => {
    if (has_profile && in_lists_view) void lists.reload();
  }, [at.view, has_profile, in_lists_view, lists.reload]);

  const on_dashboard = has_profile && at.view === 'dashboard';
  useEffect(() => {
    if (on_dashboard) void deck.load();
  }, [on_dashboard, deck.load]);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => set_toast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  // The match of a match or chat view; a match that is not among the loaded ones sends the
  // view back to the dashboard.
  const match = at.match !== null ? (lists.matches.find((m) => m.id === at.match) ?? null) : null;
  const in_match_view = has_profile && (at.view === 'match' || at.view === 'chat');
  useEffect(() => {
    if (in_match_view && lists.matches_loaded && !match) show_dashboard();
  }, [in_match_view, lists.matches_loaded, match, show_dashboard]);

  useEffect(() => {
    if (talk.match_id === at.match) return;
    talk.reset(at.match);
    chat_loaded_for.current = null;
    set_sms(null);
  }, [at.match, talk.match_id, talk.reset]);

  const load_chat = useCallback(
    (id: string) => {
      chat_loaded_for.current = id;
      void talk.load_messages();
      if (!talk.tips && !talk.tips_loading) void talk.load_tips();
    },
    [talk],
  );

  useEffect(() => {
    if (at.view !== 'chat' || !match || talk.match_id !== match.id || match_state(match) !== 'mutual') return;
    if (chat_loaded_for.current !== match.id && talk.messages.length === 0) load_chat(match.id);
  }, [at.view, match, talk.match_id, talk.messages.length, load_chat]);

  // The transcript of a conversation view; an absent or unusable id goes back to the dashboard.
  useEffect(() => {
    if (!has_profile || at.view !== 'conversation') return;
    const id = at.conversation;
    if (!is_service_id(id)) {
      show_dashboard();
      return;
    }
    if (transcript_id.current === id) return;
    transcript_id.current = id;
    set_transcript({ id, conversation: null, rounds: [], loading: true });
    void (async () => {
      let loaded: Transcript = { id, conversation: null, rounds: [], loading: false };
      try {
        const reply = await get_conversation(id);
        if (reply?.ok && reply.body) {
          const conversation = is_record(reply.body.conversation) ? read_conversation(reply.body.conversation) : null;
          loaded = { id, conversation, rounds: read_rounds(reply.body.rounds), loading: false };
        }
      } catch {
        // shown without rounds
      }
      if (transcript_id.current === id) set_transcript(loaded);
    })();
  }, [has_profile, at.view, at.conversation, show_dashboard]);

  // ------------------------------------------------------------ operations
  const change_form = (next: SetupForm) => {
    set_form(next);
    write_json(ONBOARDING_KEY, next);
  };

  const finish_setup = async () => {
    set_error(null);
    if (get_session() === null) {
      write_json(ONBOARDING_KEY, { ...form, onboarding_completed: true });
      window.location.assign(LOGIN_DETOUR);
      return;
    }
    set_finishing(true);
    try {
      const reply = await create_profile(form);
      const created = reply.body?.profile;
      if (is_record(created)) {
        remove_key(ONBOARDING_KEY);
        set_profile(read_profile(created));
        show_dashboard();
      } else {
        set_error(error_field(reply.body) ?? 'Failed to create profile');
      }
    } catch {
      set_error('Network error');
    }
    set_finishing(false);
  };

  const trigger = async () => {
    set_triggering(true);
    try {
      const reply = await trigger_conversation();
      const refused = error_field(reply.body);
      if (refused) set_error(refused);
      else await lists.reload();
    } catch {
      set_error('Failed to trigger date');
    }
    set_triggering(false);
  };

  const save_controls = async (controls: ProfileControls): Promise<boolean> => {
    try {
      const reply = await update_profile_controls(controls);
      const saved = reply.body?.profile;
      if (!is_record(saved)) return false;
      set_profile(read_profile(saved));
      return true;
    } catch {
      return false;
    }
  };

  const respond = async (response: MatchResponse) => {
    if (!match) return;
    try {
      if ((await respond_to_match(match.id, response)) === null) return;
    } catch {
      return;
    }
    await lists.reload();
    if (response === 'accepted') {
      let enabled = false;
      try {
        const status = await get_sms_status();
        enabled = status.ok && status.body?.enabled === true;
      } catch {
        // unreadable counts as not enabled
      }
      if (!enabled) {
        set_sms({ phone: '', saving: false });
        return;
      }
    }
    show_dashboard();
  };

  const save_phone = async () => {
    if (!sms || !sms.phone.trim()) return;
    set_sms({ ...sms, saving: true });
    try {
      await enable_sms(sms.phone.trim());
    } catch {
      // the prompt closes either way
    }
    set_sms(null);
    show_dashboard();
  };

  const send_message = async (text: string) => {
    if (!match) return;
    try {
      await send_match_message(match.id, text);
    } catch {
      // the list is read again either way
    }
    await talk.load_messages();
  };

  const reveal = async () => {
    if (!match) return;
    try {
      await reveal_identity(match.id);
    } catch {
      return;
    }
    await lists.reload();
  };

  // ------------------------------------------------------------ views
  if (checking) {
    return (
      <main class="dt-page dt-center">
        <div class="spinner" role="progressbar" aria-label="Loading" />
      </main>
    );
  }

  const now = Date.now();
  let body;
  if (at.view === 'setup') {
    body = (
      <SetupView
        step={at.step}
        form={form}
        error={error}
        finishing={finishing}
        onForm={change_form}
        onStep={(step) => go(address('setup', { step }))}
        onLanding={() => go(address('landing'))}
        onFinish={() => void finish_setup()}
      />
    );
  } else if (!profile || at.view === 'landing') {
    body = <DatingLanding lang="en" start={<StartButton label={DATING_TEXTS.en.start} onStart={() => go(address('setup', { step: 0 }))} />} />;
  } else if (at.view === 'conversation') {
    body = <TranscriptView transcript={transcript} onBack={() => go(DASHBOARD)} />;
  } else if (at.view === 'match' || at.view === 'chat') {
    body = (
      <MatchView
        match={match}
        chat={at.view === 'chat'}
        talk={talk}
        sms={sms}
        now={now}
        onBack={() => go(DASHBOARD)}
        onRespond={(response) => void respond(response)}
        onOpenChat={() => {
          if (!match) return;
          load_chat(match.id);
          go(address('chat', { match: match.id }));
        }}
        onTranscript={() => match && go(address('conversation', { conversation: match.conversation_id }))}
        onReveal={() => void reveal()}
        onSend={(text) => void send_message(text)}
        onPhone={(phone) => sms && set_sms({ ...sms, phone })}
        onEnableSms={() => void save_phone()}
        onSkipSms={() => {
          set_sms(null);
          show_dashboard();
        }}
      />
    );
  } else {
    body = (
      <div class="dt-dashboard">
        <DashboardHead onSettings={() => set_drawer(true)} />
        {error && <ErrorBanner text={error} onClose={() => set_error(null)} />}
        {toast && <MutualToast alias={toast} />}
        <div class="dt-columns">
          <DeckView deck={deck} />
          <MatchesList matches={lists.matches} now={now} onOpen={(m) => go(address('match', { match: m.id }))} />
        </div>
        {drawer && (
          <SettingsDrawer
            profile={profile}
            stats={lists.stats}
            conversations={lists.conversations}
            triggering={triggering}
            error={error}
            onSave={save_controls}
            onTrigger={() => void trigger()}
            onTranscript={(c) => {
              set_drawer(false);
              go(address('conversation', { conversation: c.id }));
            }}
            onClose={() => set_drawer(false)}
          />
        )}
      </div>
    );
  }
  return <main class="dt-page">{body}</main>;
}

export function ErrorBanner(props: { text: string; onClose: () => void }) {
  return (
    <div class="dt-banner" role="alert">
      <span>{props.text}</span>
      <button type="button" class="icon-btn" aria-label="Dismiss error" onClick={props.onClose}>
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
