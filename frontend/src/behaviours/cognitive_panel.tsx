// The cognitive panel: the development index with one bar per system, the open knowledge gaps
// and the detected routines with the tools' trust.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { cognitive_view, type Cognition, type DevelopmentIndex, type SystemName } from './cognitive';
import './cognitive_panel.css';

type Tab = 'development' | 'curiosity' | 'routines';

const TABS: ReadonlyArray<{ id: Tab; label: string }> = [
  { id: 'development', label: 'Development' },
  { id: 'curiosity', label: 'Curiosity' },
  { id: 'routines', label: 'Routines' },
];

const SYSTEM_LABELS: ReadonlyArray<[SystemName, string]> = [
  ['attention', 'Attention'],
  ['valence', 'Emotional Awareness'],
  ['metacognition', 'Self-Reflection'],
  ['habits', 'Habit Formation'],
  ['circadian', 'Circadian Rhythm'],
  ['social', 'Social Intelligence'],
  ['curiosity', 'Curiosity'],
  ['confidence', 'Confidence'],
];

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

// Scores from storage may be anything; a bar is never wider than its track.
const percent = (value: number, least: number) => `${Math.min(100, Math.max(least, Number.isFinite(value) ? value : 0))}%`;

function Development({ index }: { index: DevelopmentIndex | null }) {
  if (!index) return <p class="cog-empty">Computing...</p>;
  return (
    <div class="cog-development">
      <div class="cog-overall">
        <span class="cog-overall-number">{index.overall}</span>
        <span class="cog-overall-label">Cognitive Development Index</span>
        <span class="cog-days">{plural(index.daysActive, 'day')} of development</span>
      </div>
      <ul class="cog-bars">
        {SYSTEM_LABELS.map(([system, label]) => (
          <li key={system} class="cog-bar-row">
            <span class="cog-bar-label">{label}</span>
            <span class="cog-track" aria-hidden="true">
              <span class="cog-fill" style={{ width: percent(index.systems[system], 2) }} />
            </span>
            <span class="cog-bar-value">{Math.round(index.systems[system])}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Curiosity({ core }: { core: Cognition }) {
  const [gaps, set_gaps] = useState(() => core.open_gaps());
  if (gaps.length === 0) {
    return (
      <div class="cog-empty">
        <p>No knowledge gaps detected yet</p>
        <p class="cog-hint">Kivo tracks topics you mention that it doesn't know about</p>
      </div>
    );
  }
  return (
    <div>
      <p class="cog-count">{plural(gaps.length, 'topic')} Kivo wants to learn about</p>
      <ul class="cog-list">
        {gaps.map((gap, i) => (
          <li key={`${gap.entity}-${i}`} class="cog-gap">
            <div class="cog-gap-text">
              <span class="cog-gap-entity">{gap.entity}</span>
              <span class="cog-hint">
                Mentioned {gap.mentionCount}x{gap.asked ? ' (asked)' : ''}
              </span>
            </div>
            <button
              type="button"
              class="btn btn-small"
              aria-label={`Resolved: ${gap.entity}`}
              onClick={() => {
                core.resolve_gap(gap.entity);
                set_gaps(core.open_gaps());
              }}
            >
              Resolved
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Routines({ core }: { core: Cognition }) {
  const patterns = core.habits.patterns.filter((p) => p.status === 'forming' || p.status === 'habitual');
  const trust = [...core.habits.trust.values()]
    .sort((a, b) => b.trustScore - a.trustScore)
    .slice(0, 15);
  return (
    <div class="cog-routines">
      <h3>Detected Patterns</h3>
      {patterns.length === 0 ? (
        <p class="cog-hint">No patterns detected yet. Use Kivo regularly and routines will emerge.</p>
      ) : (
        <ul class="cog-list">
          {patterns.map((p) => (
            <li key={p.id} class="cog-pattern">
              <span class={`cog-status cog-status-${p.status}`}>{p.status}</span>
              <span class="cog-bar-value">{p.occurrenceCount}x</span>
              <span class="cog-sequence">{p.sequence.join(' → ')}</span>
            </li>
          ))}
        </ul>
      )}
      {trust.length > 0 && (
        <>
          <h3>Tool Trust</h3>
          <ul class="cog-bars">
            {trust.map((t) => (
              <li key={t.toolName} class="cog-bar-row">
                <span class="cog-bar-label">{t.toolName}</span>
                <span class="cog-track" aria-hidden="true">
                  <span class="cog-fill" style={{ width: percent(100 * t.trustScore, 5) }} />
                </span>
                <span class="cog-policy">{t.policy}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

// The stage badge goes to the frame's header beside the title, through `onHead`.
export function CognitivePanel(props: { onHead: (head: ComponentChildren) => void }) {
  const { onHead } = props;
  const core = useMemo(() => cognitive_view(), []);
  // Each opening computes the index afresh (the stored one stands in when that fails).
  const [index, set_index] = useState<DevelopmentIndex | null>(null);
  useEffect(() => set_index(core.compute_index()), [core]);
  const [tab, set_tab] = useState<Tab>('development');
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  useEffect(() => {
    onHead(
      index && (
        <p class="cog-stage">
          Stage: <span class="badge cog-stage-badge">{index.stage}</span>
        </p>
      ),
    );
    return () => onHead(null);
  }, [index, onHead]);

  const on_key = (event: KeyboardEvent, at: number) => {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    event.preventDefault();
    const next = (at + step + TABS.length) % TABS.length;
    set_tab(TABS[next]!.id);
    buttons.current[next]?.focus();
  };

  return (
    <div class="cog-panel">
      <div class="cog-tabs" role="tablist" aria-label="Cognitive views">
        {TABS.map((t, i) => (
          <button
            key={t.id}
            ref={(el) => void (buttons.current[i] = el)}
            type="button"
            role="tab"
            id={`cog-tab-${t.id}`}
            class="cog-tab"
            aria-selected={tab === t.id}
            aria-controls={`cog-view-${t.id}`}
            tabIndex={tab === t.id ? 0 : -1}
            onClick={() => set_tab(t.id)}
            onKeyDown={(e) => on_key(e, i)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div class="cog-view" role="tabpanel" id={`cog-view-${tab}`} aria-labelledby={`cog-tab-${tab}`} tabIndex={0}>
        {tab === 'development' && <Development index={index} />}
        {tab === 'curiosity' && <Curiosity core={core} />}
        {tab === 'routines' && <Routines core={core} />}
      </div>
    </div>
  );
}
