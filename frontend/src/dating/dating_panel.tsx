// The dating panel of the main page: a compact client of the dating service beside the chat.
// It shows the deck, the matches, one match with its coach, and the chat with a match; the full
// page /dating is one link away, and the coach can hand a prompt to the assistant's chat.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import {
  ArrowLeft,
  Coffee,
  Compass,
  Gem,
  Heart,
  LayoutDashboard,
  Lightbulb,
  MapPin,
  MessageCircle,
  RefreshCw,
  Send,
  Smile,
  Sparkles,
  Sprout,
  X,
  type LucideIcon,
} from 'lucide-preact';
import { get_matches, get_profile, respond_to_match, send_match_message, type MatchResponse } from './dating_client';
import { fit_percent, personality_cues, preview_text, share_label, short_date } from './card_texts';
import { initial, match_state, pending_count, percent } from './dating_logic';
import { active_profile, read_matches, type DatingMatch, type DatingTips } from './dating_types';
import { use_deck } from './use_deck';
import { use_match_talk, type MatchTalk } from './use_match_talk';
import './dating.css';

type PanelView = 'discover' | 'list' | 'detail' | 'chat';

const TOAST_MS = 3000;
const DASHBOARD_PATH = '/dating';

// The dimensions the panel shows; any other key (intellectual among them) is left out.
const PANEL_DIMENSIONS: Record<string, { label: string; icon: LucideIcon; colour: string }> = {
  interests: { label: 'Interests', icon: Compass, colour: 'var(--accent)' },
  humor: { label: 'Humor', icon: Smile, colour: 'var(--amber)' },
  values: { label: 'Values', icon: Gem, colour: 'var(--violet)' },
  lifestyle: { label: 'Lifestyle', icon: Coffee, colour: 'var(--green)' },
  emotional: { label: 'Emotional', icon: Heart, colour: 'var(--red)' },
  growth: { label: 'Growth', icon: Sprout, colour: '#60a5fa' },
};

// What "Ask Kivo for deeper analysis" hands to the chat.
export function deeper_analysis_prompt(match: DatingMatch): string {
  if (match.compatibility_score > 0) {
    return `Help me with my dating conversation with ${match.other_alias}. We're ${percent(match.compatibility_score)}% compatible. Give me personalized advice based on what you know.`;
  }
  return `Help me with my dating conversation with ${match.other_alias}. Our compatibility is still being scored. Give me personalized advice based on what you know.`;
}

export interface DatingPanelProps {
  onSendPrompt: (text: string) => void;
  onClose?: () => void;
}

function Spinner(props: { label: string }) {
  return (
    <div class="dt-center">
      <div class="spinner" role="progressbar" aria-label={props.label} />
    </div>
  );
}

function SetUpPrompt(props: { title: string; line: string }) {
  return (
    <div class="dt-empty">
      <Heart size={28} aria-hidden="true" class="dt-empty-icon" />
      <p class="dt-empty-title">{props.title}</p>
      <p class="dt-hint">{props.line}</p>
      <a class="btn btn-primary" href={DASHBOARD_PATH}>
        Get Started
      </a>
    </div>
  );
}

function Chips(props: { title: string; items: string[] }) {
  if (props.items.length === 0) return null;
  return (
    <div class="dp-block">
      <div class="dt-field-label">{props.title}</div>
      <div class="dt-chips">
        {props.items.map((item, i) => (
          <span class="dt-chip" key={i}>
            {item}
          </span>
        ))}
      </div>
    </div>
  );
}

function MatchLine(props: { match: DatingMatch; zero: string }) {
  const score = props.match.compatibility_score;
  return (
    <span class="dt-hint">
      {score > 0 ? `${percent(score)}% compatible` : props.zero} · Introduced {short_date(props.match.matched_at)}
    </span>
  );
}

function PanelCoach(props: { match: DatingMatch; talk: MatchTalk; open: boolean; onToggle: () => void; onDeeper: () => void }) {
  const { tips, tips_loading } = props.talk;
  const alias = props.match.other_alias;
  return (
    <section class="dt-card dt-coach">
      <button type="button" class="dt-coach-head" aria-expanded={props.open} onClick={props.onToggle}>
        <Lightbulb size={18} aria-hidden="true" />
        <span class="dt-coach-titles">
          <span class="dt-coach-title">Kivo's Dating Coach</span>
          <span class="dt-hint">AI conversation insights</span>
        </span>
      </button>
      {props.open && (
        <div class="dt-coach-body">
          {tips_loading ? (
            <p class="dt-hint">Analyzing conversation...</p>
          ) : !tips ? (
            <button type="button" class="btn" onClick={() => void props.talk.load_tips()}>
              <Sparkles size={15} aria-hidden="true" /> Get tips about {alias}
            </button>
          ) : (
            <PanelTips tips={tips} alias={alias} onDeeper={props.onDeeper} />
          )}
        </div>
      )}
    </section>
  );
}

function TipList(props: { title: string; items: string[] }) {
  if (props.items.length === 0) return null;
  return (
    <div class="dt-tip-list">
      <h4>{props.title}</h4>
      <ul>
        {props.items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
    </div>
  );
}

function PanelTips(props: { tips: DatingTips; alias: string; onDeeper: () => void }) {
  return (
    <>
      <TipList title={`About ${props.alias}`} items={props.tips.insights} />
      <TipList title="How to talk to them" items={props.tips.style_tips} />
      <TipList title="Talk about" items={props.tips.good_topics} />
      <TipList title="Maybe avoid" items={props.tips.avoid_topics} />
      <button type="button" class="btn dt-wide" onClick={props.onDeeper}>
        <Sparkles size={15} aria-hidden="true" /> Ask Kivo for deeper analysis
      </button>
    </>
  );
}

export function DatingPanel(props: DatingPanelProps) {
  const [view, set_view] = useState<PanelView>('discover');
  const [matches, set_matches] = useState<DatingMatch[]>([]);
  const [has_profile, set_has_profile] = useState(false);
  const [loading, set_loading] = useState(true);
  const [chosen, set_chosen] = useState<string | null>(null);
  const [coach_open, set_coach_open] = useState(true);
  const [input, set_input] = useState('');
  const [toast, set_toast] = useState(false);
  const talk = use_match_talk();
  const message_list = useRef<HTMLDivElement>(null);

  // The user has a profile only when the answer holds one that is not deactivated: the service
  // answers "no profile yet" with a success whose profile is null.
  const load_matches = useCallback(async () => {
    set_loading(true);
    await Promise.all([
      get_matches()
        .then((reply) => reply.ok && set_matches(read_matches(reply.body?.matches)))
        .catch(() => {}),
      get_profile()
        .then((reply) => set_has_profile(reply.ok && active_profile(reply.body?.profile) !== null))
        .catch(() => {}),
    ]);
    set_loading(false);
  }, []);

  const deck = use_deck(
    useCallback(() => {
      set_toast(true);
      void load_matches();
    }, [load_matches]),
  );

  useEffect(() => {
    void load_matches();
    void deck.load();
  }, [load_matches, deck.load]);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => set_toast(false), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  useEffect(() => {
    message_list.current?.scrollTo({ top: message_list.current.scrollHeight, behavior: 'smooth' });
  }, [talk.messages]);

  const match = chosen !== null ? (matches.find((m) => m.id === chosen) ?? null) : null;
  const state = match ? match_state(match) : null;

  const open_detail = (m: DatingMatch, clear_tips: boolean) => {
    if (clear_tips || talk.match_id !== m.id) talk.reset(m.id);
    set_chosen(m.id);
    set_coach_open(true);
    set_view('detail');
  };

  const toggle_coach = () => {
    if (!coach_open && !talk.tips && !talk.tips_loading) void talk.load_tips();
    set_coach_open(!coach_open);
  };

  // The match's status changes here once the service has answered, without reloading the list.
  const respond = async (response: MatchResponse) => {
    if (!match) return;
    const id = match.id;
    try {
      if ((await respond_to_match(id, response)) === null) return;
    } catch {
      return;
    }
    set_matches((list) => list.map((m) => (m.id === id ? { ...m, my_status: response } : m)));
  };

  const open_chat = () => {
    if (!match) return;
    void talk.load_messages();
    if (!talk.tips && !talk.tips_loading) void talk.load_tips();
    set_view('chat');
  };

  const send = () => {
    const text = input.trim();
    if (!text || !match) return;
    set_input('');
    talk.set_messages((list) => [
      ...list,
      { id: crypto.randomUUID(), sender_id: 'me', alias: 'You', body: text, created_at: new Date().toISOString(), is_mine: true },
    ]);
    send_match_message(match.id, text)?.catch(() => {});
  };

  const deeper = () => {
    if (!match) return;
    props.onSendPrompt(deeper_analysis_prompt(match));
    props.onClose?.();
  };

  const title = view === 'chat' ? 'Chat' : view === 'detail' ? match?.other_alias || 'Match' : 'Dating';
  const back = view === 'detail' ? { label: 'Back to matches', to: 'list' as const } : view === 'chat' ? { label: 'Back to match details', to: 'detail' as const } : null;
  const fresh = pending_count(matches);

  return (
    <div class="dp" data-view={view}>
      <div class="dp-head">
        {back && (
          <button type="button" class="icon-btn" aria-label={back.label} onClick={() => set_view(back.to)}>
            <ArrowLeft size={17} aria-hidden="true" />
          </button>
        )}
        <Heart size={17} aria-hidden="true" class="dp-heart" />
        <h3 class="dp-title">{title}</h3>
        {/* A same-origin address stays in the window: the system browser cannot open it. */}
        <a class="icon-btn dp-full" href={DASHBOARD_PATH} aria-label="Open full dating dashboard" title="Full Dashboard">
          <LayoutDashboard size={16} aria-hidden="true" />
        </a>
      </div>

      {has_profile && (view === 'discover' || view === 'list') && (
        <div class="dp-tabs" role="tablist" aria-label="Dating">
          <button type="button" role="tab" aria-selected={view === 'discover'} class="dp-tab" onClick={() => set_view('discover')}>
            Discover
          </button>
          <button type="button" role="tab" aria-selected={view === 'list'} class="dp-tab" onClick={() => set_view('list')}>
            Matches {fresh > 0 && <span class="badge">{fresh}</span>}
          </button>
        </div>
      )}

      {view === 'discover' &&
        (loading && !has_profile ? (
          <Spinner label="Loading" />
        ) : !has_profile ? (
          <SetUpPrompt title="Set up your profile first" line="Create a dating profile so Kivo can find compatible people for you." />
        ) : deck.loading ? (
          <Spinner label="Loading profiles" />
        ) : !deck.current ? (
          <div class="dt-empty">
            <p class="dt-empty-title">No more profiles right now</p>
            <p class="dt-hint">Check back later for new matches</p>
            <button type="button" class="btn" onClick={() => void deck.load()}>
              <RefreshCw size={15} aria-hidden="true" /> Refresh
            </button>
          </div>
        ) : (
          <div class="dp-discover">
            {toast && (
              <div class="dt-toast" role="status">
                <Heart size={18} aria-hidden="true" />
                <div>
                  <div class="dt-toast-title">Mutual like</div>
                  <div class="dt-toast-line">Kivo opened the first conversation round.</div>
                </div>
              </div>
            )}
            {deck.examples && <p class="dt-notice">Example profiles — real matches appear as more people join</p>}
            <div class="dp-stack-line">
              <span class="dt-field-label">Swipe stack</span>
              <span class="dt-hint">
                {deck.position + 1} / {deck.cards.length}
              </span>
            </div>
            <article class="dt-card dp-candidate" aria-label={deck.current.display_alias}>
              <div class="dt-candidate-head">
                <span class="dt-avatar dt-avatar-large" aria-hidden="true">
                  {initial(deck.current.display_alias)}
                </span>
                <div class="dt-candidate-name">
                  <h4>
                    {deck.current.display_alias} <span class="tag">{share_label(deck.current.share_level)}</span>
                  </h4>
                  <p class="dt-hint dp-facts">
                    <span>{deck.current.age_range}</span>
                    <span>
                      <MapPin size={12} aria-hidden="true" /> {deck.current.location_city}
                    </span>
                    <span>{deck.current.communication_style}</span>
                  </p>
                </div>
                {fit_percent(deck.current) !== null && (
                  <span class="dt-fit">
                    {fit_percent(deck.current)}% <small>fit</small>
                  </span>
                )}
              </div>
              <div class="dp-block">
                <div class="dt-field-label">AI preview</div>
                <p class="dt-preview">{preview_text(deck.current)}</p>
              </div>
              <Chips title="Personality cues" items={personality_cues(deck.current)} />
              <Chips title="Interests" items={deck.current.interests.slice(0, 6)} />
              <Chips title="Values" items={deck.current.values.slice(0, 4)} />
              <p class="dt-hint">Likes are not dead-end likes here. Mutual interest starts an AI conversation immediately.</p>
              <div class="dt-swipe">
                <button type="button" class="btn" disabled={deck.swiping !== null} onClick={() => void deck.swipe('passed')}>
                  <X size={16} aria-hidden="true" /> Pass
                </button>
                <button type="button" class="btn btn-primary" disabled={deck.swiping !== null} onClick={() => void deck.swipe('liked')}>
                  <Heart size={16} aria-hidden="true" /> Like &amp; Explore
                </button>
              </div>
            </article>
          </div>
        ))}

      {view === 'list' && (
        <div class="dp-list">
          <section class="dt-card dp-intro">
            <div class="dp-intro-head">
              <h4>AI-guided matching</h4>
              <span class="tag">Curated stack</span>
            </div>
            <p class="dt-hint">
              Swipe a curated shortlist when you want control, or let Kivo keep matching in the background. The queue below shows what needs action next.
            </p>
            <div class="dt-row dt-wrap">
              <a class="btn btn-small" href={DASHBOARD_PATH}>
                {has_profile ? 'Open full dashboard' : 'Set up Kivo Dating'}
              </a>
              {has_profile && (
                <button type="button" class="btn btn-small" onClick={() => void load_matches()}>
                  <RefreshCw size={14} aria-hidden="true" /> Refresh matches
                </button>
              )}
            </div>
          </section>
          {loading ? (
            <Spinner label="Loading matches" />
          ) : !has_profile ? (
            <SetUpPrompt title="Set up Kivo Dating" line="Your AI talks to other AIs and builds a swipeable shortlist from the strongest leads." />
          ) : (
            <MatchGroups matches={matches} onOpen={open_detail} />
          )}
        </div>
      )}

      {view === 'detail' && match && (
        <div class="dp-detail">
          <div class="dp-person">
            <span class="dt-avatar dt-avatar-large" aria-hidden="true">
              {initial(match.other_alias)}
            </span>
            <div>
              <h4>{match.other_alias}</h4>
              <MatchLine match={match} zero="Compatibility still processing" />
            </div>
          </div>
          <ul class="dt-dimensions">
            {Object.entries(match.compatibility_dimensions)
              .filter(([key]) => key in PANEL_DIMENSIONS)
              .map(([key, value]) => {
                const dimension = PANEL_DIMENSIONS[key]!;
                const Icon = dimension.icon;
                return (
                  <li key={key}>
                    <span class="dt-dimension-name">
                      <Icon size={13} aria-hidden="true" style={{ color: dimension.colour }} /> {dimension.label}
                    </span>
                    <span class="dt-bar" aria-hidden="true">
                      <span style={{ width: `${Math.min(Math.max(percent(value), 0), 100)}%`, background: dimension.colour }} />
                    </span>
                    <span class="dt-dimension-value">{percent(value)}%</span>
                  </li>
                );
              })}
          </ul>
          {state === 'pending' && (
            <div class="dt-row">
              <button type="button" class="btn btn-primary" onClick={() => void respond('accepted')}>
                <Heart size={15} aria-hidden="true" /> Accept Match
              </button>
              <button type="button" class="btn" onClick={() => void respond('declined')}>
                <X size={15} aria-hidden="true" /> Pass for Now
              </button>
            </div>
          )}
          {state === 'mutual' && (
            <button type="button" class="btn btn-primary" onClick={open_chat}>
              <MessageCircle size={15} aria-hidden="true" /> Open Chat
            </button>
          )}
          {(state === 'pending' || state === 'mutual') && <PanelCoach match={match} talk={talk} open={coach_open} onToggle={toggle_coach} onDeeper={deeper} />}
        </div>
      )}

      {view === 'chat' && match && (
        <div class="dp-chat">
          <div class="dp-person">
            <span class="dt-avatar" aria-hidden="true">
              {initial(match.other_alias)}
            </span>
            <h4>{match.other_alias}</h4>
            <button type="button" class="btn btn-small dp-tips-btn" disabled={talk.suggesting} onClick={() => void talk.suggest()}>
              {talk.suggesting ? <span class="spinner dt-spinner-small" aria-hidden="true" /> : <Lightbulb size={14} aria-hidden="true" />} Tips
            </button>
          </div>
          {(talk.tips?.suggested_replies.length ?? 0) > 0 && (
            <div class="dt-suggestions">
              {talk.tips!.suggested_replies.map((text, i) => (
                <button type="button" class="dt-suggestion" key={i} onClick={() => set_input(text)}>
                  {text}
                </button>
              ))}
            </div>
          )}
          <div class="dt-messages" ref={message_list}>
            {talk.messages.length === 0 ? (
              <p class="dt-hint dt-center-text">Start the conversation</p>
            ) : (
              talk.messages.map((message, i) => (
                <div key={message.id || i} class={`dt-message ${message.is_mine ? 'dt-mine' : ''}`}>
                  <div class="dt-message-body">{message.body}</div>
                </div>
              ))
            )}
          </div>
          <div class="dt-chat-input">
            <input
              type="text"
              class="dt-input"
              placeholder={`Message ${match.other_alias}...`}
              aria-label={`Message ${match.other_alias}...`}
              value={input}
              onInput={(e) => set_input(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.isComposing) {
                  e.preventDefault();
                  send();
                }
              }}
            />
            <button type="button" class="send-btn" aria-label="Send message" disabled={!input.trim()} onClick={send}>
              <Send size={16} aria-hidden="true" />
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function MatchGroups(props: { matches: DatingMatch[]; onOpen: (match: DatingMatch, clear_tips: boolean) => void }) {
  const of = (state: string) => props.matches.filter((m) => match_state(m) === state);
  const fresh = of('pending');
  const active = of('mutual');
  const waiting = of('waiting');
  if (fresh.length + active.length + waiting.length === 0) {
    return (
      <div class="dt-empty">
        <p class="dt-empty-title">No matches yet</p>
        <p class="dt-hint">Kivo is talking to other AIs to find your people</p>
      </div>
    );
  }
  const row = (m: DatingMatch, line: ComponentChildren, action: ComponentChildren) => (
    <li key={m.id} class="dp-match">
      <span class="dt-avatar" aria-hidden="true">
        {initial(m.other_alias)}
      </span>
      <span class="dt-match-text">
        <span class="dt-match-name">{m.other_alias}</span>
        {line}
      </span>
      {action}
    </li>
  );
  return (
    <>
      {fresh.length > 0 && (
        <section class="dp-group" aria-label="New Matches">
          <h4>New Matches</h4>
          <ul>
            {fresh.map((m) =>
              row(
                m,
                <MatchLine match={m} zero="Evaluating..." />,
                <button type="button" class="btn btn-small btn-primary" onClick={() => props.onOpen(m, true)}>
                  Review
                </button>,
              ),
            )}
          </ul>
        </section>
      )}
      {active.length > 0 && (
        <section class="dp-group" aria-label="Active Matches">
          <h4>Active Matches</h4>
          <ul>
            {active.map((m) =>
              row(
                m,
                <MatchLine match={m} zero="Matched" />,
                <button type="button" class="btn btn-small" onClick={() => props.onOpen(m, false)}>
                  <MessageCircle size={14} aria-hidden="true" /> Chat
                </button>,
              ),
            )}
          </ul>
        </section>
      )}
      {waiting.length > 0 && (
        <section class="dp-group" aria-label="Waiting for Response">
          <h4>Waiting for Response</h4>
          <ul>{waiting.map((m) => row(m, <span class="dt-hint">Waiting since {short_date(m.matched_at)}</span>, <span class="tag tag-warn">Waiting</span>))}</ul>
        </section>
      )}
    </>
  );
}
