// One Kivo-to-Kivo conversation, round by round.
import type { ComponentChildren } from 'preact';
import { ArrowLeft, Coffee, Compass, Gem, Heart, Smile, type LucideIcon } from 'lucide-preact';
import { chemistry, percent, shown_round, topic_label, vibe } from './dating_logic';
import type { DatingConversation, DatingRound, RoundMessage } from './dating_types';

const TOPIC_ICONS: Record<string, LucideIcon> = {
  interests: Compass,
  humor: Smile,
  values: Gem,
  lifestyle: Coffee,
  emotional: Heart,
};

export interface Transcript {
  id: string;
  conversation: DatingConversation | null;
  rounds: DatingRound[];
  loading: boolean;
}

function Side(props: { label: string; message: RoundMessage; mine: boolean }) {
  return (
    <div class={`dt-side ${props.mine ? 'dt-side-mine' : ''}`}>
      <div class="dt-side-label">{props.label}</div>
      <p class="dt-side-text">{props.message.shared}</p>
      {props.message.question && <p class="dt-side-question">{props.message.question}</p>}
    </div>
  );
}

// The words of a round, which the Swedish page has in its own language.
export interface RoundWords {
  mine: string; // the label of the user's own side
  theirs: (alias: string) => string;
  topic: (topic: string) => ComponentChildren;
  round: string;
  chemistry: string;
}

const ROUND_WORDS: RoundWords = {
  mine: 'Your Kivo',
  theirs: (alias) => `${alias}'s Kivo`,
  topic: (topic) => {
    const Icon = TOPIC_ICONS[topic] ?? Heart;
    return (
      <>
        <Icon size={15} aria-hidden="true" /> {topic_label(topic)}
      </>
    );
  },
  round: 'Round',
  chemistry: 'Chemistry',
};

export function RoundBlock(props: { round: DatingRound; conversation: DatingConversation | null; words: RoundWords }) {
  const { round, words } = props;
  const alias = props.conversation?.other_alias ?? '';
  const mine = props.conversation?.my_side ?? 'a';
  const label = (side: 'a' | 'b') => (side === mine ? words.mine : words.theirs(alias));
  return (
    <article class="dt-card dt-round">
      <div class="dt-round-head">
        <span class="dt-round-topic">{words.topic(round.topic)}</span>
        <span class="dt-hint">
          {words.round} {round.round_number}
        </span>
      </div>
      <Side label={label('a')} message={round.kivo_a_message} mine={mine === 'a'} />
      <Side label={label('b')} message={round.kivo_b_message} mine={mine === 'b'} />
      <div class="dt-round-foot">
        <span>
          {words.chemistry}: {chemistry(round)}%
        </span>
        <span>
          Vibe: {vibe(round.kivo_a_message.vibe)} / {vibe(round.kivo_b_message.vibe)}
        </span>
      </div>
    </article>
  );
}

export function TranscriptView(props: { transcript: Transcript | null; onBack: () => void }) {
  const transcript = props.transcript;
  const conversation = transcript?.conversation ?? null;
  return (
    <div class="dt-transcript">
      <button type="button" class="dt-link-btn" onClick={props.onBack}>
        <ArrowLeft size={15} aria-hidden="true" /> Back to Dashboard
      </button>
      {!transcript || transcript.loading ? (
        <div class="dt-center">
          <div class="spinner" role="progressbar" aria-label="Loading transcript" />
        </div>
      ) : (
        <>
          {conversation && (
            <header class="dt-transcript-head">
              <h1>Kivo Date with {conversation.other_alias}</h1>
              <p class="dt-hint">
                Round {shown_round(conversation.current_round, conversation.max_rounds)} of {conversation.max_rounds} · {conversation.status}
              </p>
              {conversation.compatibility_score > 0 && (
                <p class="dt-compat">
                  <strong>{percent(conversation.compatibility_score)}%</strong> compatibility
                </p>
              )}
            </header>
          )}
          {transcript.rounds.length === 0 ? (
            <p class="dt-empty-title">Kivo is preparing for the first round...</p>
          ) : (
            transcript.rounds.map((round, i) => <RoundBlock key={round.id || i} round={round} conversation={conversation} words={ROUND_WORDS} />)
          )}
        </>
      )}
    </div>
  );
}
