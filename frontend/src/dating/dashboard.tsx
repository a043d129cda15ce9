// The dating page's dashboard: the discovery deck, the matches and the settings drawer.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Heart, RefreshCw, Settings, X } from 'lucide-preact';
import { use_dialog } from '../platform/dialog';
import type { ProfileControls } from './dating_client';
import { fit_percent, personality_cues, preview_text } from './card_texts';
import { filled_segments, initial, listed_matches, match_rate, match_state, pending_count, percent, relative_time, shown_round } from './dating_logic';
import type { DatingConversation, DatingMatch, DatingProfile, DatingStats } from './dating_types';
import type { Deck } from './use_deck';

export function MutualToast(props: { alias: string }) {
  return (
    <div class="dt-toast" role="status">
      <Heart size={18} aria-hidden="true" />
      <div>
        <div class="dt-toast-title">Mutual interest with {props.alias}</div>
        <div class="dt-toast-line">Kivo opened the first conversation round.</div>
      </div>
    </div>
  );
}

export function DeckView({ deck }: { deck: Deck }) {
  const card = deck.current;
  return (
    <section class="dt-deck" aria-label="Discover">
      {deck.examples && <p class="dt-notice">Example profiles — real matches appear as more people join</p>}
      {deck.loading ? (
        <div class="dt-center">
          <div class="spinner" role="progressbar" aria-label="Loading profiles" />
        </div>
      ) : !card ? (
        <div class="dt-empty">
          <p class="dt-empty-title">No one new right now</p>
          <p class="dt-hint">Kivo is still looking. Check back soon.</p>
          <button type="button" class="btn" onClick={() => void deck.load()}>
            <RefreshCw size={15} aria-hidden="true" /> Refresh
          </button>
        </div>
      ) : (
        <article class="dt-card dt-candidate" aria-label={card.display_alias}>
          <div class="dt-candidate-head">
            <span class="dt-avatar dt-avatar-large" aria-hidden="true">
              {initial(card.display_alias)}
            </span>
            <div class="dt-candidate-name">
              <h2>{card.display_alias}</h2>
              <p class="dt-hint">
                {card.age_range} · {card.communication_style}
              </p>
            </div>
            {fit_percent(card) !== null && <span class="dt-fit">{fit_percent(card)}% fit</span>}
          </div>
          <p class="dt-preview">{preview_text(card)}</p>
          <div class="dt-chips">
            {[...personality_cues(card), ...card.interests.slice(0, 5)].map((chip, i) => (
              <span class="dt-chip" key={i}>
                {chip}
              </span>
            ))}
          </div>
          <div class="dt-swipe">
            <button type="button" class="btn" disabled={deck.swiping !== null} onClick={() => void deck.swipe('passed')}>
              <X size={16} aria-hidden="true" /> Pass
            </button>
            <button type="button" class="btn btn-primary" disabled={deck.swiping !== null} onClick={() => void deck.swipe('liked')}>
              {deck.swiping === 'liked' ? <span class="spinner dt-spinner-small" aria-hidden="true" /> : <Heart size={16} aria-hidden="true" />} Like
            </button>
          </div>
          {deck.cards.length > 1 && (
            <div class="dt-dots" role="img" aria-label={`Card ${deck.position + 1} of ${deck.cards.length}`}>
              {deck.cards.map((c, i) => (
                <span key={c.id + i} class={`dt-dot-pos ${i === deck.position ? 'dt-on' : ''}`} />
              ))}
            </div>
          )}
        </article>
      )}
    </section>
  );
}

export function MatchesList(props: { matches: DatingMatch[]; now: number; onOpen: (match: DatingMatch) => void }) {
  const listed = listed_matches(props.matches);
  const fresh = pending_count(props.matches);
  return (
    <section class="dt-card dt-matches" aria-labelledby="dt-matches-title">
      <div class="dt-matches-head">
        <h2 id="dt-matches-title">Matches</h2>
        {fresh > 0 && <span class="tag">{fresh} new</span>}
      </div>
      {listed.length === 0 ? (
        <div class="dt-empty">
          <p class="dt-empty-title">No matches yet</p>
          <p class="dt-hint">Keep swiping — Kivo is looking for your people</p>
        </div>
      ) : (
        <ul class="dt-match-list">
          {listed.map((match) => {
            const state = match_state(match);
            return (
              <li key={match.id}>
                <button type="button" class="dt-match-entry" data-state={state} onClick={() => props.onOpen(match)}>
                  <span class="dt-avatar" aria-hidden="true">
                    {initial(match.other_alias)}
                  </span>
                  <span class="dt-match-text">
                    <span class="dt-match-name">
                      {match.other_alias}
                      <span class={`dt-state-dot dt-state-${state}`} aria-label={state} role="img" />
                    </span>
                    <span class="dt-hint">
                      {percent(match.compatibility_score)}% · {relative_time(match.matched_at, props.now)}
                    </span>
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export interface DrawerProps {
  profile: DatingProfile;
  stats: DatingStats | null;
  conversations: DatingConversation[];
  triggering: boolean;
  error: string | null; // the page's banner, repeated here where a narrow window hides it
  onSave: (controls: ProfileControls) => Promise<boolean>;
  onTrigger: () => void;
  onTranscript: (conversation: DatingConversation) => void;
  onClose: () => void;
}

const controls_of = (profile: DatingProfile): ProfileControls => ({
  display_alias: profile.display_alias,
  kivo_bio: profile.kivo_bio,
  communication_style: profile.communication_style,
  share_level: profile.share_level || 'balanced',
  match_pace: profile.match_pace || 'standard',
});

const SAVED_MS = 1800;

function ProfileControlsForm(props: { profile: DatingProfile; onSave: DrawerProps['onSave'] }) {
  const [controls, set_controls] = useState(() => controls_of(props.profile));
  const [saving, set_saving] = useState(false);
  const [saved, set_saved] = useState(false);
  // The form takes the profile's values again whenever they change.
  useEffect(() => set_controls(controls_of(props.profile)), [props.profile]);
  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => set_saved(false), SAVED_MS);
    return () => clearTimeout(timer);
  }, [saved]);
  const set = (fields: Partial<ProfileControls>) => set_controls((c) => ({ ...c, ...fields }));
  const save = async () => {
    set_saving(true);
    const ok = await props.onSave(controls);
    set_saving(false);
    if (ok) set_saved(true);
  };
  return (
    <section class="dt-drawer-section" aria-labelledby="dt-controls-title">
      <h3 id="dt-controls-title">Profile controls</h3>
      <p class="dt-hint">Tune what the deck sees</p>
      <label class="dt-field">
        <span class="dt-field-label">Alias</span>
        <input class="dt-input" type="text" value={controls.display_alias} onInput={(e) => set({ display_alias: e.currentTarget.value })} />
      </label>
      <label class="dt-field">
        <span class="dt-field-label">Communication style</span>
        <input
          class="dt-input"
          type="text"
          placeholder="Thoughtful, playful, direct..."
          value={controls.communication_style}
          onInput={(e) => set({ communication_style: e.currentTarget.value })}
        />
      </label>
      <label class="dt-field">
        <span class="dt-field-label">Kivo bio</span>
        <textarea class="dt-input" rows={4} value={controls.kivo_bio} onInput={(e) => set({ kivo_bio: e.currentTarget.value })} />
      </label>
      <div class="dt-two">
        <label class="dt-field">
          <span class="dt-field-label">Privacy</span>
          <select class="dt-input" value={controls.share_level} onChange={(e) => set({ share_level: e.currentTarget.value })}>
            {['minimal', 'balanced', 'open'].map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
        </label>
        <label class="dt-field">
          <span class="dt-field-label">Pace</span>
          <select class="dt-input" value={controls.match_pace} onChange={(e) => set({ match_pace: e.currentTarget.value })}>
            {['slow', 'standard', 'eager'].map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div class="dt-row">
        <button type="button" class="btn btn-primary" disabled={saving} onClick={() => void save()}>
          {saving ? 'Saving...' : 'Save profile controls'}
        </button>
        {saved && (
          <span class="dt-saved" role="status">
            Saved
          </span>
        )}
      </div>
    </section>
  );
}

export function SettingsDrawer(props: DrawerProps) {
  const box = useRef<HTMLElement>(null);
  use_dialog(box, props.onClose);
  const active = props.conversations.filter((c) => c.status === 'exploring');
  const stats = props.stats;
  return (
    <div class="overlay overlay-dim" onClick={props.onClose}>
      <section
        ref={box}
        class="dt-drawer"
        role="dialog"
        aria-modal="true"
        aria-labelledby="dt-drawer-title"
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div class="dt-drawer-head">
          <h2 id="dt-drawer-title">Settings</h2>
          <button type="button" class="icon-btn" aria-label="Close settings" onClick={props.onClose}>
            <X size={17} aria-hidden="true" />
          </button>
        </div>
        <div class="dt-drawer-body">
          <ProfileControlsForm profile={props.profile} onSave={props.onSave} />
          <section class="dt-drawer-section" aria-labelledby="dt-stats-title">
            <h3 id="dt-stats-title">Stats</h3>
            <dl class="dt-stats">
              <div>
                <dt>AI dates</dt>
                <dd>{stats?.total_conversations ?? 0}</dd>
              </div>
              <div>
                <dt>Matches</dt>
                <dd>{stats?.total_matches ?? 0}</dd>
              </div>
              <div>
                <dt>Mutual</dt>
                <dd>{stats?.accepted_matches ?? 0}</dd>
              </div>
              <div>
                <dt>Match rate</dt>
                <dd>{match_rate(stats)}</dd>
              </div>
            </dl>
          </section>
          <section class="dt-drawer-section" aria-labelledby="dt-active-title">
            <div class="dt-matches-head">
              <h3 id="dt-active-title">Active AI Dates</h3>
              <span class="dt-hint">{active.length} active</span>
            </div>
            {active.length === 0 ? (
              <p class="dt-hint">No active dates</p>
            ) : (
              <ul class="dt-active-list">
                {active.map((c) => (
                  <li key={c.id}>
                    <button type="button" class="dt-active-entry" onClick={() => props.onTranscript(c)}>
                      <span class="dt-match-name">{c.other_alias}</span>
                      <span class="dt-hint">
                        Rd {shown_round(c.current_round, c.max_rounds)}/{c.max_rounds}
                      </span>
                      <span class="dt-round-bar" aria-hidden="true">
                        {filled_segments(c.current_round, c.max_rounds).map((filled, i) => (
                          <span key={i} class={filled ? 'dt-on' : ''} />
                        ))}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
          {props.error && (
            <p class="dt-error-text" role="alert">
              {props.error}
            </p>
          )}
          <button type="button" class="btn dt-wide" disabled={props.triggering} onClick={props.onTrigger}>
            {props.triggering ? 'Matching...' : 'Run background match'}
          </button>
        </div>
      </section>
    </div>
  );
}

export function DashboardHead(props: { onSettings: () => void }) {
  return (
    <div class="dt-dash-head">
      <h1 class="dt-dash-title">
        <Heart size={20} aria-hidden="true" /> Kivo Dating
      </h1>
      <button type="button" class="btn btn-small" onClick={props.onSettings}>
        <Settings size={15} aria-hidden="true" /> Settings
      </button>
    </div>
  );
}
