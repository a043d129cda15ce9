// One match on the dating page: the pitch and the dimensions, the answer, the SMS offer after
// accepting, and for mutual matches the chat, the transcript link, the reveal and the coach.
import { useEffect, useRef, useState } from 'preact/hooks';
import { ArrowLeft, Bell, ChevronDown, ChevronUp, Eye, FileText, Lightbulb, MessageCircle, Send, Sparkles } from 'lucide-preact';
import { dimension_label, match_state, percent, relative_time } from './dating_logic';
import type { DatingMatch, DatingTips } from './dating_types';
import type { MatchTalk } from './use_match_talk';

function Gauge(props: { value: number }) {
  const radius = 34;
  const length = 2 * Math.PI * radius;
  const shown = Math.min(Math.max(props.value, 0), 100);
  return (
    <div class="dt-gauge" role="img" aria-label={`${shown}% compatible`}>
      <svg viewBox="0 0 80 80" width="80" height="80" aria-hidden="true">
        <circle cx="40" cy="40" r={radius} class="dt-gauge-track" />
        <circle cx="40" cy="40" r={radius} class="dt-gauge-fill" stroke-dasharray={`${(shown / 100) * length} ${length}`} transform="rotate(-90 40 40)" />
      </svg>
      <span class="dt-gauge-number">{shown}</span>
    </div>
  );
}

export function DimensionBars(props: { dimensions: Record<string, number>; label: (key: string) => string | null }) {
  const entries = Object.entries(props.dimensions).filter(([key]) => props.label(key) !== null);
  if (entries.length === 0) return null;
  return (
    <ul class="dt-dimensions">
      {entries.map(([key, value]) => (
        <li key={key}>
          <span class="dt-dimension-name">{props.label(key)}</span>
          <span class="dt-bar" aria-hidden="true">
            <span style={{ width: `${Math.min(Math.max(percent(value), 0), 100)}%` }} />
          </span>
          <span class="dt-dimension-value">{percent(value)}%</span>
        </li>
      ))}
    </ul>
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

function Coach(props: { alias: string; talk: MatchTalk }) {
  const [open, set_open] = useState(true);
  const { tips, tips_loading } = props.talk;
  const toggle = () => {
    if (!open && !tips && !tips_loading) void props.talk.load_tips();
    set_open(!open);
  };
  return (
    <section class="dt-card dt-coach">
      <button type="button" class="dt-coach-head" aria-expanded={open} onClick={toggle}>
        <Lightbulb size={18} aria-hidden="true" />
        <span class="dt-coach-titles">
          <span class="dt-coach-title">Kivo's Dating Coach</span>
          <span class="dt-hint">Insights from your AI's conversation with {props.alias}'s AI</span>
        </span>
        {open ? <ChevronUp size={16} aria-hidden="true" /> : <ChevronDown size={16} aria-hidden="true" />}
      </button>
      {open && (
        <div class="dt-coach-body">
          {tips_loading ? (
            <p class="dt-hint">Kivo is analyzing the conversation...</p>
          ) : !tips ? (
            <button type="button" class="btn" onClick={() => void props.talk.load_tips()}>
              <Sparkles size={15} aria-hidden="true" /> Ask Kivo for dating tips about {props.alias}
            </button>
          ) : (
            <TipsLists tips={tips} alias={props.alias} />
          )}
        </div>
      )}
    </section>
  );
}

function TipsLists(props: { tips: DatingTips; alias: string }) {
  return (
    <>
      <TipList title={`What Kivo learned about ${props.alias}`} items={props.tips.insights} />
      <TipList title="How to talk to them" items={props.tips.style_tips} />
      <TipList title="Talk about" items={props.tips.good_topics} />
      <TipList title="Maybe avoid for now" items={props.tips.avoid_topics} />
    </>
  );
}

export interface SmsPrompt {
  phone: string;
  saving: boolean;
}

function SmsOffer(props: { alias: string; prompt: SmsPrompt; onPhone: (phone: string) => void; onEnable: () => void; onSkip: () => void }) {
  return (
    <section class="dt-card dt-sms" aria-labelledby="dt-sms-title">
      <h3 id="dt-sms-title">
        <Bell size={16} aria-hidden="true" /> Get notified when they reply
      </h3>
      <p class="dt-hint">Add your phone number to receive an SMS when {props.alias} messages you. They can take a while to respond.</p>
      <div class="dt-row">
        <input
          type="tel"
          class="dt-input"
          placeholder="+46 70 123 45 67"
          aria-label="Phone number"
          value={props.prompt.phone}
          onInput={(e) => props.onPhone(e.currentTarget.value)}
        />
        <button type="button" class="btn btn-primary" disabled={props.prompt.saving || !props.prompt.phone.trim()} onClick={props.onEnable}>
          {props.prompt.saving ? 'Saving...' : 'Enable'}
        </button>
      </div>
      <button type="button" class="dt-link-btn" onClick={props.onSkip}>
        Skip for now
      </button>
    </section>
  );
}

function Chat(props: { match: DatingMatch; talk: MatchTalk; now: number; onSend: (text: string) => void }) {
  const [input, set_input] = useState('');
  const box = useRef<HTMLElement>(null);
  const { talk, match } = props;
  // The chat opens below the match: bring it into view.
  useEffect(() => box.current?.scrollIntoView({ block: 'start', behavior: 'smooth' }), []);
  const suggestions = talk.tips?.suggested_replies ?? [];
  const send = () => {
    if (!input.trim()) return;
    props.onSend(input);
    set_input('');
  };
  return (
    <section ref={box} class="dt-card dt-chat" aria-labelledby="dt-chat-title">
      <div class="dt-chat-head">
        <h3 id="dt-chat-title">Chat with {match.other_alias}</h3>
        <button type="button" class="btn btn-small" disabled={talk.suggesting} onClick={() => void talk.suggest()}>
          {talk.suggesting ? <span class="spinner dt-spinner-small" aria-hidden="true" /> : <Sparkles size={14} aria-hidden="true" />} What should I say?
        </button>
      </div>
      {suggestions.length > 0 && (
        <div class="dt-suggestions">
          <div class="dt-field-label">Kivo suggests</div>
          {suggestions.map((text, i) => (
            <button type="button" class="dt-suggestion" key={i} onClick={() => set_input(text)}>
              {text}
            </button>
          ))}
        </div>
      )}
      <div class="dt-messages">
        {talk.messages.length === 0 ? (
          <p class="dt-hint dt-center-text">
            {suggestions.length > 0 ? 'Tap a suggestion above or write your own message!' : 'Start the conversation! Tap "What should I say?" for Kivo’s help.'}
          </p>
        ) : (
          talk.messages.map((message, i) => (
            <div key={message.id || i} class={`dt-message ${message.is_mine ? 'dt-mine' : ''}`}>
              {!message.is_mine && <div class="dt-message-alias">{message.alias}</div>}
              <div class="dt-message-body">{message.body}</div>
              <div class="dt-message-time">{relative_time(message.created_at, props.now)}</div>
            </div>
          ))
        )}
      </div>
      <div class="dt-chat-input">
        <input
          type="text"
          class="dt-input"
          placeholder="Type a message..."
          aria-label="Type a message..."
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
    </section>
  );
}

export interface MatchViewProps {
  match: DatingMatch | null;
  chat: boolean;
  talk: MatchTalk;
  sms: SmsPrompt | null;
  now: number;
  onBack: () => void;
  onRespond: (response: 'accepted' | 'declined') => void;
  onOpenChat: () => void;
  onTranscript: () => void;
  onReveal: () => void;
  onSend: (text: string) => void;
  onPhone: (phone: string) => void;
  onEnableSms: () => void;
  onSkipSms: () => void;
}

export function MatchView(props: MatchViewProps) {
  const { match } = props;
  if (!match) {
    return (
      <div class="dt-match">
        <button type="button" class="dt-link-btn" onClick={props.onBack}>
          <ArrowLeft size={15} aria-hidden="true" /> Back
        </button>
        <div class="dt-center">
          <div class="spinner" role="progressbar" aria-label="Loading match" />
        </div>
      </div>
    );
  }
  const state = match_state(match);
  const alias = match.other_alias;
  const pitch = match.kivo_pitch;
  return (
    <div class="dt-match">
      <button type="button" class="dt-link-btn" onClick={props.onBack}>
        <ArrowLeft size={15} aria-hidden="true" /> Back
      </button>
      <section class="dt-card dt-match-card">
        <div class="dt-match-top">
          <div>
            <h1 class="dt-match-alias">{alias}</h1>
            {match.match_summary && <p class="dt-hint">{match.match_summary}</p>}
          </div>
          <Gauge value={percent(match.compatibility_score)} />
        </div>
        {(pitch.summary || pitch.highlights.length > 0 || pitch.compatibility_note) && (
          <div class="dt-pitch">
            {pitch.summary && <p>{pitch.summary}</p>}
            {pitch.highlights.length > 0 && (
              <ul>
                {pitch.highlights.map((h, i) => (
                  <li key={i}>{h}</li>
                ))}
              </ul>
            )}
            {pitch.compatibility_note && <p class="dt-hint">{pitch.compatibility_note}</p>}
          </div>
        )}
        <DimensionBars dimensions={match.compatibility_dimensions} label={dimension_label} />
        {state === 'pending' && (
          <div class="dt-row">
            <button type="button" class="btn btn-primary" onClick={() => props.onRespond('accepted')}>
              Accept Match
            </button>
            <button type="button" class="btn" onClick={() => props.onRespond('declined')}>
              Decline
            </button>
          </div>
        )}
        {state === 'waiting' && <p class="dt-hint">Waiting for {alias} to respond...</p>}
        {state === 'mutual' && (
          <div class="dt-row dt-wrap">
            <button type="button" class="btn btn-primary" onClick={props.onOpenChat}>
              <MessageCircle size={15} aria-hidden="true" /> Open Chat
            </button>
            <button type="button" class="btn" onClick={props.onTranscript}>
              <FileText size={15} aria-hidden="true" /> Kivo Transcript
            </button>
            {!match.contact_revealed && (
              <button type="button" class="btn" onClick={props.onReveal}>
                <Eye size={15} aria-hidden="true" /> Reveal Identity
              </button>
            )}
          </div>
        )}
      </section>
      {props.sms && <SmsOffer alias={alias} prompt={props.sms} onPhone={props.onPhone} onEnable={props.onEnableSms} onSkip={props.onSkipSms} />}
      {props.chat && state === 'mutual' && <Chat match={match} talk={props.talk} now={props.now} onSend={props.onSend} />}
      {state === 'mutual' && <Coach key={match.id} alias={alias} talk={props.talk} />}
    </div>
  );
}
