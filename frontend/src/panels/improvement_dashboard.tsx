// The improvement dashboard: what the assistant has learned, how often it is used, and the local
// fine-tuning pipeline. Every opening reloads; nothing is stored.
import { useEffect, useRef, useState } from 'preact/hooks';
import { get_training_readiness, get_training_status, start_training, type TrainingReadiness, type TrainingStatus } from '../platform/bridge';
import {
  accuracy_text,
  category_width,
  day_bars,
  default_stats,
  learning_age,
  load_improvement_stats,
  load_recent_learnings,
  load_timeline,
  story,
  training_fill,
  type ImprovementStats,
  type LearningItem,
  type TimelineDay,
} from './improvement';
import './panels.css';

const TRAINING_RELOAD_MS = 5000;
const TYPE_MARKS: Record<LearningItem['type'], string> = { correction: '✎', preference: '★', memory: '●' };

interface Loaded {
  stats: ImprovementStats;
  learnings: LearningItem[];
  timeline: TimelineDay[];
  readiness: TrainingReadiness;
  status: TrainingStatus;
}

function short_date(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

function ActivityChart({ days }: { days: TimelineDay[] }) {
  if (days.length === 0) return <p class="pn-muted">No activity data yet</p>;
  const bars = day_bars(days);
  return (
    <div class="pn-chart" role="list" aria-label="Activity per day">
      {days.map((day, i) => {
        const tip = [short_date(day.date), `${day.interactions} interactions`, `${day.learnings} learnings`, ...(day.corrections > 0 ? [`${day.corrections} corrections`] : [])].join(', ');
        const labelled = i % 3 === 0 || i === days.length - 1;
        return (
          <div class="pn-chart-day" role="listitem" key={day.date} title={tip} aria-label={tip} tabIndex={0}>
            <div class="pn-chart-bars">
              <div class="pn-chart-bar pn-chart-bar-interactions" style={{ height: `${bars[i]!.interactions}%` }} />
              <div class="pn-chart-bar pn-chart-bar-learnings" style={{ height: `${bars[i]!.learnings}%`, minHeight: day.learnings > 0 ? '2px' : '0' }} />
            </div>
            <span class="pn-chart-label">{labelled ? Number(day.date.slice(8, 10)) : ''}</span>
          </div>
        );
      })}
    </div>
  );
}

function Training(props: { readiness: TrainingReadiness; status: TrainingStatus; onStatus: (s: TrainingStatus) => void }) {
  const [pending, set_pending] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const { readiness, status } = props;
  const train = () => {
    set_pending(true);
    start_training().then(
      () => {
        timer.current = setTimeout(() => {
          void get_training_status()
            .then(props.onStatus)
            .finally(() => set_pending(false));
        }, TRAINING_RELOAD_MS);
      },
      () => set_pending(false),
    );
  };
  return (
    <>
      <dl class="pn-facts">
        <dt>Last training</dt>
        <dd>{status.lastTrained === 'never' ? 'Never' : learning_age(status.lastTrained)}</dd>
        <dt>Training examples</dt>
        <dd>
          {readiness.exampleCount} / {readiness.minExamples} min
        </dd>
        <dt>MLX Engine</dt>
        <dd>{readiness.mlxAvailable ? 'Available' : 'Not found'}</dd>
        <dt>Status</dt>
        <dd>{pending ? 'Training...' : readiness.ready ? 'Ready' : 'Not ready'}</dd>
      </dl>
      <div class="pn-bar" role="progressbar" aria-label="Training examples" aria-valuenow={Math.round(training_fill(readiness.exampleCount, readiness.minExamples))} aria-valuemin={0} aria-valuemax={100}>
        <div class="pn-bar-fill" style={{ width: `${training_fill(readiness.exampleCount, readiness.minExamples)}%` }} />
      </div>
      {pending && <p class="pn-muted">Training in progress...</p>}
      <button type="button" class="btn btn-primary btn-small" disabled={!readiness.ready || pending} onClick={train}>
        Train Now
      </button>
    </>
  );
}

export function ImprovementDashboard(props: { onClose: () => void }) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [loading, set_loading] = useState(true);

  useEffect(() => {
    let gone = false;
    Promise.all([load_improvement_stats(), load_recent_learnings(20), load_timeline(14), get_training_readiness(), get_training_status()])
      .then(([stats, learnings, timeline, readiness, status]) => {
        if (!gone) set_loaded({ stats, learnings, timeline, readiness, status });
      })
      .catch(() => {})
      .finally(() => !gone && set_loading(false));
    return () => {
      gone = true;
    };
  }, []);

  if (loading) {
    return (
      <div class="pn-dash-loading" role="status">
        <span class="spinner" aria-hidden="true" /> Loading...
      </div>
    );
  }
  const stats = loaded?.stats ?? default_stats();
  const numbers = new Intl.NumberFormat();
  const largest = Math.max(1, ...stats.topCategories.map((c) => c.count));
  return (
    <div class="pn-dash">
      <div>
        <h3 class="pn-dash-title">Kivo is Getting Smarter</h3>
        <p class="pn-muted">Self-improvement metrics and learning activity</p>
      </div>
      <div class="pn-figures">
        {(
          [
            ['Interactions', numbers.format(stats.totalInteractions)],
            ['Learnings', numbers.format(stats.memoriesCount)],
            ['Accuracy', accuracy_text(stats.modelAccuracy)],
            ['Streak Days', String(stats.streakDays)],
          ] as const
        ).map(([label, value]) => (
          <div class="pn-figure" key={label} data-figure={label}>
            <div class="pn-figure-value">{value}</div>
            <div class="pn-muted">{label}</div>
          </div>
        ))}
      </div>

      <section class="pn-card" aria-labelledby="activity-title">
        <div class="pn-row pn-row-between">
          <h4 id="activity-title">Activity (Last 14 Days)</h4>
          <span class="pn-legend">
            <span class="pn-legend-dot pn-chart-bar-interactions" /> Interactions <span class="pn-legend-dot pn-chart-bar-learnings" /> Learnings
          </span>
        </div>
        <ActivityChart days={loaded?.timeline ?? []} />
      </section>

      <section class="pn-card" aria-labelledby="categories-title">
        <h4 id="categories-title">Memory Categories</h4>
        {stats.topCategories.length === 0 ? (
          <p class="pn-muted">No memories yet</p>
        ) : (
          <ul class="pn-lib-list">
            {stats.topCategories.map((c) => (
              <li key={c.name} class="pn-category-row">
                <span>
                  {c.name} <span class="pn-muted">{c.count}</span>
                </span>
                <div class="pn-bar">
                  <div class="pn-bar-fill" style={{ width: `${category_width(c.count, largest)}%` }} />
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section class="pn-card" aria-labelledby="learnings-title">
        <h4 id="learnings-title">Recent Learnings</h4>
        {(loaded?.learnings ?? []).length === 0 ? (
          <p class="pn-muted">No learnings recorded yet</p>
        ) : (
          <ul class="pn-lib-list">
            {loaded!.learnings.map((item, i) => (
              <li key={i} class="pn-learning" data-type={item.type}>
                <span class={`pn-learning-mark pn-learning-${item.type}`} role="img" aria-label={item.type}>
                  {TYPE_MARKS[item.type]}
                </span>
                <span class="pn-learning-category">{item.category.replace(/_/g, ' ')}</span>
                <span class="pn-muted">{learning_age(item.timestamp)}</span>
                <span class="pn-learning-content">{item.content}</span>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section class="pn-card" aria-labelledby="training-title">
        <h4 id="training-title">Training Pipeline</h4>
        {loaded ? (
          <Training readiness={loaded.readiness} status={loaded.status} onStatus={(status) => set_loaded((l) => (l ? { ...l, status } : l))} />
        ) : (
          <p class="pn-muted">Loading training info...</p>
        )}
      </section>

      {loaded && (
        <section class="pn-card" aria-labelledby="story-title">
          <h4 id="story-title">Improvement Story</h4>
          <p class="pn-story">“{story(stats)}”</p>
        </section>
      )}
      <div class="pn-panel-foot">
        <button type="button" class="btn" onClick={props.onClose}>
          Close
        </button>
      </div>
    </div>
  );
}
