// /sv/dating: the earlier, Swedish dating page. The same service as /dating without the deck,
// swipes, SMS and profile controls; a four-step setup with free-text interests and values; the
// view lives in page memory only.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { ArrowLeft, Eye, Heart, MessageCircle, Send, Sparkles } from 'lucide-preact';
import { get_session } from '../account/account_client';
import { error_field } from '../platform/service';
import {
  create_profile_body,
  deactivate_profile,
  get_conversation,
  get_conversations,
  get_matches,
  get_profile,
  get_stats,
  respond_to_match,
  reveal_identity,
  send_match_message,
  trigger_conversation,
} from './dating_client';
import { initial, match_state, percent, shown_round, type MatchState } from './dating_logic';
import {
  active_profile,
  is_record,
  read_conversation,
  read_conversations,
  read_matches,
  read_rounds,
  read_stats,
  type DatingConversation,
  type DatingMatch,
  type DatingProfile,
  type DatingRound,
  type DatingStats,
} from './dating_types';
import { use_match_talk } from './use_match_talk';
import { DatingLanding, StartButton } from './landing';
import { Choices } from './setup_view';
import { RoundBlock, type RoundWords } from './transcript_view';
import { DATING_TEXTS } from './landing_texts';
import './dating.css';

type SvView = 'landing' | 'setup' | 'dashboard' | 'transcript' | 'match';

const LOGIN = '/login?redirect=/sv/dating&reason=dating';
const EARLIER_LIMIT = 5;

// "just nu", "5m sedan", "3t sedan", "2d sedan".
export function relative_time_sv(date: string, now_ms: number): string {
  const time = new Date(date).getTime();
  if (Number.isNaN(time)) return '';
  const seconds = Math.max(0, (now_ms - time) / 1000);
  if (seconds < 60) return 'just nu';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m sedan`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}t sedan`;
  return `${Math.floor(seconds / 86400)}d sedan`;
}

const STATE_WORDS: Record<MatchState, string> = {
  pending: 'Väntar på ditt svar',
  mutual: 'Ömsesidig match',
  waiting: 'Väntar på den andra',
  declined: 'Avböjd',
};

const TOPICS: Record<string, string> = {
  interests: 'Intressen & hobbyer',
  humor: 'Kommunikation & humor',
  values: 'Värderingar & drömmar',
  lifestyle: 'Vardag & livsstil',
  emotional: 'Känslomässigt djup',
};

interface SvForm {
  age_range: string;
  gender: string;
  seeking: string[];
  location_city: string;
  location_country: string;
  interests: string;
  values: string;
  communication_style: string;
  kivo_bio: string;
  share_level: string;
  match_pace: string;
}

const INITIAL_SV_FORM: SvForm = {
  age_range: '25-30',
  gender: 'male',
  seeking: ['female'],
  location_city: '',
  location_country: 'Sverige',
  interests: '',
  values: '',
  communication_style: 'eftertänksam och varm',
  kivo_bio: '',
  share_level: 'balanced',
  match_pace: 'standard',
};

const split_list = (text: string) =>
  text
    .split(',')
    .map((v) => v.trim())
    .filter(Boolean);

// The body of the create call: the free-text lists split at commas.
export function sv_profile_body(form: SvForm): Record<string, unknown> {
  return {
    age_range: form.age_range,
    gender: form.gender,
    seeking: form.seeking,
    location_city: form.location_city.trim(),
    location_country: form.location_country.trim(),
    interests: split_list(form.interests),
    personality_traits: {},
    values: split_list(form.values),
    communication_style: form.communication_style.trim(),
    kivo_bio: form.kivo_bio.trim(),
    share_level: form.share_level,
    match_pace: form.match_pace,
    hidden_topics: [],
  };
}

const STEPS = ['Grundinfo', 'Dina egenskaper', 'Integritet', 'Förhandsgranska'];
const GENDERS: Array<[string, string]> = [
  ['male', 'Man'],
  ['female', 'Kvinna'],
  ['non_binary', 'Icke-binär'],
  ['other', 'Annat'],
];
const AGES = ['18-24', '25-30', '31-35', '36-40', '41-50', '50+'];
const SHARE: Array<[string, string]> = [
  ['minimal', 'Minimal'],
  ['balanced', 'Balanserad'],
  ['open', 'Öppen'],
];
const PACE: Array<[string, string]> = [
  ['slow', 'Lugnt (1/dag)'],
  ['standard', 'Normalt (2–3/dag)'],
  ['eager', 'Ivrigt (alla på en gång)'],
];

// The Swedish setup names each group of choices above it.
function LabelledChoices(props: Parameters<typeof Choices>[0]) {
  return (
    <div class="dt-field">
      <span class="dt-field-label">{props.label}</span>
      <Choices {...props} />
    </div>
  );
}

function TextField(props: { label: string; value: string; placeholder?: string; area?: boolean; onInput: (v: string) => void }) {
  return (
    <label class="dt-field">
      <span class="dt-field-label">{props.label}</span>
      {props.area ? (
        <textarea class="dt-input" rows={3} placeholder={props.placeholder} value={props.value} onInput={(e) => props.onInput(e.currentTarget.value)} />
      ) : (
        <input class="dt-input" type="text" placeholder={props.placeholder} value={props.value} onInput={(e) => props.onInput(e.currentTarget.value)} />
      )}
    </label>
  );
}

function SvSetup(props: { error: string | null; busy: boolean; onDone: (form: SvForm) => void; onBack: () => void }) {
  const [step, set_step] = useState(0);
  const [form, set_form] = useState<SvForm>(INITIAL_SV_FORM);
  const set = (fields: Partial<SvForm>) => set_form({ ...form, ...fields });
  const toggle = (v: string) => set({ seeking: form.seeking.includes(v) ? form.seeking.filter((s) => s !== v) : [...form.seeking, v] });
  return (
    <div class="dt-setup">
      <button type="button" class="dt-link-btn" onClick={props.onBack}>
        <ArrowLeft size={15} aria-hidden="true" /> Tillbaka
      </button>
      <ol class="dt-progress dt-progress-4" aria-label="Steg">
        {STEPS.map((name, i) => (
          <li key={name} class={`dt-progress-step ${i <= step ? 'dt-done' : ''} ${i === step ? 'dt-current' : ''}`} aria-current={i === step ? 'step' : undefined}>
            <span class="dt-progress-bar" />
            <span class="dt-progress-label">{name}</span>
          </li>
        ))}
      </ol>
      {props.error && (
        <p class="dt-error-text" role="alert">
          {props.error}
        </p>
      )}
      <section class="dt-step">
        <div class="dt-step-head">
          <h2>{STEPS[step]}</h2>
        </div>
        {step === 0 && (
          <>
            <LabelledChoices label="Ålder" options={AGES.map((a) => [a, a])} chosen={(v) => form.age_range === v} onChoose={(v) => set({ age_range: v })} />
            <LabelledChoices label="Kön" options={GENDERS} chosen={(v) => form.gender === v} onChoose={(v) => set({ gender: v })} />
            <LabelledChoices label="Söker" options={GENDERS} chosen={(v) => form.seeking.includes(v)} onChoose={toggle} />
            <div class="dt-two">
              <TextField label="Stad" placeholder="t.ex. Göteborg" value={form.location_city} onInput={(v) => set({ location_city: v })} />
              <TextField label="Land" value={form.location_country} onInput={(v) => set({ location_country: v })} />
            </div>
          </>
        )}
        {step === 1 && (
          <>
            <TextField label="Intressen (separera med kommatecken)" placeholder="vandring, matlagning, jazz" value={form.interests} onInput={(v) => set({ interests: v })} />
            <TextField label="Värderingar (separera med kommatecken)" placeholder="ärlighet, nyfikenhet, humor" value={form.values} onInput={(v) => set({ values: v })} />
            <TextField label="Kommunikationsstil" value={form.communication_style} onInput={(v) => set({ communication_style: v })} />
            <TextField label="Kivo-bio — hur din AI presenterar dig" area value={form.kivo_bio} onInput={(v) => set({ kivo_bio: v })} />
          </>
        )}
        {step === 2 && (
          <>
            <LabelledChoices label="Hur mycket delas" options={SHARE} chosen={(v) => form.share_level === v} onChoose={(v) => set({ share_level: v })} />
            <LabelledChoices label="Matchningstakt" options={PACE} chosen={(v) => form.match_pace === v} onChoose={(v) => set({ match_pace: v })} />
          </>
        )}
        {step === 3 && (
          <div class="dt-summary">
            <div class="dt-summary-line">
              {form.age_range} · {GENDERS.find(([v]) => v === form.gender)?.[1]}
            </div>
            <div class="dt-summary-line">{[form.location_city, form.location_country].filter((v) => v.trim()).join(', ') || 'Var som helst'}</div>
            {form.kivo_bio.trim() && <p class="dt-summary-bio">“{form.kivo_bio.trim()}”</p>}
            <div class="dt-chips">
              {[...split_list(form.interests), ...split_list(form.values)].map((item, i) => (
                <span class="dt-chip" key={i}>
                  {item}
                </span>
              ))}
            </div>
          </div>
        )}
      </section>
      <div class="dt-step-nav">
        {step > 0 && (
          <button type="button" class="btn" onClick={() => set_step(step - 1)}>
            Tillbaka
          </button>
        )}
        {step < STEPS.length - 1 ? (
          <button type="button" class="btn btn-primary" onClick={() => set_step(step + 1)}>
            Nästa: {STEPS[step + 1]}
          </button>
        ) : (
          <button type="button" class="btn btn-primary" disabled={props.busy} onClick={() => props.onDone(form)}>
            <Sparkles size={15} aria-hidden="true" /> Starta Kivo Dating
          </button>
        )}
      </div>
    </div>
  );
}

function SvLanding(props: { signedIn: boolean; onStart: () => void }) {
  const t = DATING_TEXTS.sv;
  const start = props.signedIn ? (
    <StartButton label={t.start} onStart={props.onStart} />
  ) : (
    <a class="btn btn-primary dt-start-btn" href={LOGIN}>
      {t.sign_in}
    </a>
  );
  return <DatingLanding lang="sv" start={start} />;
}

const SV_ROUND_WORDS: RoundWords = {
  mine: 'Din Kivo',
  theirs: (alias) => `${alias}s Kivo`,
  topic: (topic) => TOPICS[topic] ?? topic,
  round: 'Runda',
  chemistry: 'Kemi',
};

function SvTranscript(props: { conversation: DatingConversation | null; rounds: DatingRound[]; onBack: () => void }) {
  const c = props.conversation;
  return (
    <div class="dt-transcript">
      <button type="button" class="dt-link-btn" onClick={props.onBack}>
        <ArrowLeft size={15} aria-hidden="true" /> Tillbaka
      </button>
      {c && (
        <header class="dt-transcript-head">
          <h1>Kivo-dejt med {c.other_alias}</h1>
          <p class="dt-hint">
            Runda {shown_round(c.current_round, c.max_rounds)} av {c.max_rounds} · {c.status}
          </p>
        </header>
      )}
      {props.rounds.length === 0 ? (
        <p class="dt-empty-title">Kivo förbereder första rundan...</p>
      ) : (
        props.rounds.map((round, i) => <RoundBlock key={round.id || i} round={round} conversation={c} words={SV_ROUND_WORDS} />)
      )}
    </div>
  );
}

export function SvDatingPage() {
  const signed_in = get_session() !== null;
  const [view, set_view] = useState<SvView>('landing');
  const [checking, set_checking] = useState(signed_in);
  const [profile, set_profile] = useState<DatingProfile | null>(null);
  const [conversations, set_conversations] = useState<DatingConversation[]>([]);
  const [matches, set_matches] = useState<DatingMatch[]>([]);
  const [stats, set_stats] = useState<DatingStats | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const [busy, set_busy] = useState(false);
  const [transcript, set_transcript] = useState<{ conversation: DatingConversation | null; rounds: DatingRound[] }>({ conversation: null, rounds: [] });
  const [chosen, set_chosen] = useState<string | null>(null);
  const [input, set_input] = useState('');
  const talk = use_match_talk();

  const reload = useCallback(async () => {
    await Promise.all([
      get_conversations()
        .then((r) => r.ok && set_conversations(read_conversations(r.body?.conversations)))
        .catch(() => {}),
      get_matches()
        .then((r) => r.ok && set_matches(read_matches(r.body?.matches)))
        .catch(() => {}),
      get_stats()
        .then((r) => r.ok && set_stats(is_record(r.body?.stats) ? read_stats(r.body.stats) : null))
        .catch(() => {}),
    ]);
  }, []);

  useEffect(() => {
    document.documentElement.lang = 'sv';
    if (!signed_in) return;
    void (async () => {
      try {
        const reply = await get_profile();
        const found = reply.ok ? active_profile(reply.body?.profile) : null;
        if (found) {
          set_profile(found);
          set_view('dashboard');
        }
      } catch {
        // no profile
      }
      set_checking(false);
    })();
  }, [signed_in]);

  useEffect(() => {
    if (profile) void reload();
  }, [profile, reload]);

  const create = async (form: SvForm) => {
    set_error(null);
    set_busy(true);
    try {
      const reply = await create_profile_body(sv_profile_body(form));
      const created = active_profile(reply.body?.profile);
      if (created) {
        set_profile(created);
        set_view('dashboard');
      } else set_error(error_field(reply.body) ?? 'Kunde inte skapa profilen');
    } catch {
      set_error('Nätverksfel');
    }
    set_busy(false);
  };

  const trigger = async () => {
    set_busy(true);
    try {
      const reply = await trigger_conversation();
      const refused = error_field(reply.body);
      if (refused) set_error(refused);
      else await reload();
    } catch {
      set_error('Kunde inte starta en dejt');
    }
    set_busy(false);
  };

  const deactivate = async () => {
    if (!window.confirm('Avaktivera din dejtingprofil?')) return;
    try {
      const reply = await deactivate_profile();
      if (!reply.ok) return;
    } catch {
      return;
    }
    set_profile(null);
    set_view('landing');
  };

  const open_transcript = async (id: string) => {
    set_transcript({ conversation: null, rounds: [] });
    set_view('transcript');
    try {
      const reply = await get_conversation(id);
      if (reply?.ok && reply.body) {
        set_transcript({ conversation: is_record(reply.body.conversation) ? read_conversation(reply.body.conversation) : null, rounds: read_rounds(reply.body.rounds) });
      }
    } catch {
      // shown without rounds
    }
  };

  const open_match = (m: DatingMatch) => {
    talk.reset(m.id);
    set_chosen(m.id);
    set_view('match');
    if (match_state(m) === 'mutual') {
      void talk.load_messages();
      void talk.load_tips();
    }
  };

  const match = matches.find((m) => m.id === chosen) ?? null;

  if (checking) {
    return (
      <main class="dt-page dt-center" lang="sv">
        <div class="spinner" role="progressbar" aria-label="Laddar" />
      </main>
    );
  }

  const now = Date.now();
  let body;
  if (view === 'setup') body = <SvSetup error={error} busy={busy} onDone={(form) => void create(form)} onBack={() => set_view('landing')} />;
  else if (!profile || view === 'landing') body = <SvLanding signedIn={signed_in} onStart={() => set_view('setup')} />;
  else if (view === 'transcript') body = <SvTranscript {...transcript} onBack={() => set_view('dashboard')} />;
  else if (view === 'match' && match) {
    const state = match_state(match);
    const send = async () => {
      const text = input;
      if (!text.trim()) return;
      set_input('');
      try {
        await send_match_message(match.id, text);
      } catch {
        // read again below
      }
      await talk.load_messages();
    };
    body = (
      <div class="dt-match">
        <button type="button" class="dt-link-btn" onClick={() => set_view('dashboard')}>
          <ArrowLeft size={15} aria-hidden="true" /> Tillbaka
        </button>
        <section class="dt-card dt-match-card">
          <h1 class="dt-match-alias">{match.other_alias}</h1>
          <p class="dt-hint">
            {percent(match.compatibility_score)}% kompatibla · {STATE_WORDS[state]}
          </p>
          {match.match_summary && <p>{match.match_summary}</p>}
          {state === 'pending' && (
            <div class="dt-row">
              <button type="button" class="btn btn-primary" onClick={() => void respond_to_match(match.id, 'accepted')?.then(reload).catch(() => {})}>
                Acceptera
              </button>
              <button type="button" class="btn" onClick={() => void respond_to_match(match.id, 'declined')?.then(reload).catch(() => {})}>
                Avböj
              </button>
            </div>
          )}
          {state === 'mutual' && !match.contact_revealed && (
            <button type="button" class="btn" onClick={() => void reveal_identity(match.id)?.then(reload).catch(() => {})}>
              <Eye size={15} aria-hidden="true" /> Avslöja identitet
            </button>
          )}
        </section>
        {state === 'mutual' && (
          <section class="dt-card dt-chat" aria-label={`Chatt med ${match.other_alias}`}>
            <div class="dt-chat-head">
              <h3>
                <MessageCircle size={16} aria-hidden="true" /> Chatt med {match.other_alias}
              </h3>
              <button type="button" class="btn btn-small" disabled={talk.suggesting} onClick={() => void talk.suggest()}>
                <Sparkles size={14} aria-hidden="true" /> Vad ska jag skriva?
              </button>
            </div>
            {(talk.tips?.suggested_replies ?? []).map((text, i) => (
              <button type="button" class="dt-suggestion" key={i} onClick={() => set_input(text)}>
                {text}
              </button>
            ))}
            <div class="dt-messages">
              {talk.messages.map((m, i) => (
                <div key={m.id || i} class={`dt-message ${m.is_mine ? 'dt-mine' : ''}`}>
                  {!m.is_mine && <div class="dt-message-alias">{m.alias}</div>}
                  <div class="dt-message-body">{m.body}</div>
                  <div class="dt-message-time">{relative_time_sv(m.created_at, now)}</div>
                </div>
              ))}
            </div>
            <div class="dt-chat-input">
              <input
                class="dt-input"
                type="text"
                placeholder="Skriv ett meddelande..."
                aria-label="Skriv ett meddelande..."
                value={input}
                onInput={(e) => set_input(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !e.isComposing) {
                    e.preventDefault();
                    void send();
                  }
                }}
              />
              <button type="button" class="send-btn" aria-label="Skicka" disabled={!input.trim()} onClick={() => void send()}>
                <Send size={16} aria-hidden="true" />
              </button>
            </div>
          </section>
        )}
      </div>
    );
  } else {
    const active = conversations.filter((c) => c.status === 'exploring');
    const earlier = conversations.filter((c) => c.status !== 'exploring').slice(0, EARLIER_LIMIT);
    body = (
      <div class="dt-dashboard">
        <div class="dt-dash-head">
          <h1 class="dt-dash-title">
            <Heart size={20} aria-hidden="true" /> Kivo Dating
          </h1>
          <button type="button" class="btn btn-small btn-primary" disabled={busy} onClick={() => void trigger()}>
            {busy ? 'Matchar...' : 'Starta en AI-dejt'}
          </button>
        </div>
        {error && (
          <p class="dt-error-text" role="alert">
            {error}
          </p>
        )}
        <dl class="dt-stats dt-card">
          <div>
            <dt>AI-dejter</dt>
            <dd>{stats?.total_conversations ?? 0}</dd>
          </div>
          <div>
            <dt>Matchningar</dt>
            <dd>{stats?.total_matches ?? 0}</dd>
          </div>
          <div>
            <dt>Ömsesidiga</dt>
            <dd>{stats?.accepted_matches ?? 0}</dd>
          </div>
          <div>
            <dt>Aktiva</dt>
            <dd>{stats?.active_conversations ?? 0}</dd>
          </div>
        </dl>
        <div class="dt-columns">
          <div class="dt-sv-column">
            <section class="dt-card" aria-labelledby="sv-active">
              <h2 id="sv-active" class="dt-sv-heading">Pågående dejter</h2>
              {active.length === 0 ? (
                <p class="dt-hint">Inga pågående dejter</p>
              ) : (
                <ul class="dt-match-list">
                  {active.map((c) => (
                    <li key={c.id}>
                      <button type="button" class="dt-match-entry" onClick={() => void open_transcript(c.id)}>
                        <span class="dt-avatar" aria-hidden="true">
                          {initial(c.other_alias)}
                        </span>
                        <span class="dt-match-text">
                          <span class="dt-match-name">{c.other_alias}</span>
                          <span class="dt-hint">
                            Runda {shown_round(c.current_round, c.max_rounds)}/{c.max_rounds} · {relative_time_sv(c.last_round_at, now)}
                          </span>
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </section>
            <section class="dt-card" aria-labelledby="sv-earlier">
              <h2 id="sv-earlier" class="dt-sv-heading">Tidigare dejter</h2>
              {earlier.length === 0 ? (
                <p class="dt-hint">Inga tidigare dejter</p>
              ) : (
                <ul class="dt-match-list">
                  {earlier.map((c) => (
                    <li key={c.id}>
                      <button type="button" class="dt-match-entry" onClick={() => void open_transcript(c.id)}>
                        <span class="dt-match-text">
                          <span class="dt-match-name">{c.other_alias}</span>
                          <span class="dt-hint">{c.status}</span>
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          </div>
          <div class="dt-sv-column">
            <section class="dt-card" aria-labelledby="sv-matches">
              <h2 id="sv-matches" class="dt-sv-heading">Matchningar</h2>
              {matches.length === 0 ? (
                <p class="dt-hint">Inga matchningar än</p>
              ) : (
                <ul class="dt-match-list">
                  {matches.map((m) => (
                    <li key={m.id}>
                      <button type="button" class="dt-match-entry" onClick={() => open_match(m)}>
                        <span class="dt-avatar" aria-hidden="true">
                          {initial(m.other_alias)}
                        </span>
                        <span class="dt-match-text">
                          <span class="dt-match-name">{m.other_alias}</span>
                          <span class="dt-hint">
                            {percent(m.compatibility_score)}% · {STATE_WORDS[match_state(m)]}
                          </span>
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </section>
            <section class="dt-card" aria-labelledby="sv-profile">
              <h2 id="sv-profile" class="dt-sv-heading">Din profil</h2>
              <p class="dt-match-name">{profile.display_alias}</p>
              {profile.kivo_bio && <p class="dt-hint">{profile.kivo_bio}</p>}
              <p class="dt-hint">
                {[profile.location_city, profile.communication_style, profile.share_level, profile.match_pace].filter(Boolean).join(' · ')}
              </p>
              <button type="button" class="dt-link-btn" onClick={() => void deactivate()}>
                Avaktivera profil
              </button>
            </section>
          </div>
        </div>
      </div>
    );
  }
  return (
    <main class="dt-page" lang="sv">
      {body}
    </main>
  );
}

// What the page shows before its script runs.
export function SvDatingStatic() {
  return (
    <main class="dt-page" lang="sv">
      <SvLanding signedIn={false} onStart={() => {}} />
    </main>
  );
}
