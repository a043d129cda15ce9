// The Background panel: the scheduler's tasks, its collected results (the briefing) and a form
// for new tasks. No failure is shown; each goes to the console and the panel keeps what it had.
import { useEffect, useState } from 'preact/hooks';
import { Check, Loader2, Play, Plus, Power, Trash2, X } from 'lucide-preact';
import {
  ACTION_KINDS,
  PRESETS,
  action_count,
  action_ready,
  action_value,
  add_task,
  build_action,
  build_schedule,
  kind_label,
  list_tasks,
  peek_briefing,
  relative_age,
  remove_task,
  run_task,
  schedule_label,
  take_briefing,
  task_title,
  toggle_task,
  type ActionKind,
  type BackgroundTask,
  type NewTask,
  type ScheduleKind,
  type TaskAction,
  type TaskResult,
} from './background';
import { Tabs } from './tabs';
import './panels.css';

type Tab = 'tasks' | 'briefing' | 'add';

interface Form {
  name: string;
  description: string;
  kind: ScheduleKind;
  minutes: string;
  hour: string;
  minute: string;
  at: string;
  actions: TaskAction[];
  editing: boolean;
  action_kind: ActionKind;
  value: string;
  url: string;
  status: string;
}

const EMPTY_FORM: Form = {
  name: '',
  description: '',
  kind: 'interval',
  minutes: '30',
  hour: '9',
  minute: '0',
  at: '',
  actions: [],
  editing: false,
  action_kind: 'run_command',
  value: '',
  url: '',
  status: '200',
};

// The form and tab outlive a closing while the page lives.
let kept_form: Form = EMPTY_FORM;
let kept_tab: Tab = 'tasks';

function Mark({ ok }: { ok: boolean | null }) {
  if (ok === null) return null;
  return ok ? (
    <Check size={14} class="pn-mark-ok" role="img" aria-label="Succeeded" />
  ) : (
    <X size={14} class="pn-mark-fail" role="img" aria-label="Failed" />
  );
}

function PresetButtons(props: { busy: boolean; onAdd: (preset: NewTask) => void }) {
  return (
    <div class="pn-bg-presets">
      {PRESETS.map((preset) => (
        <button type="button" key={preset.name} class="pn-bg-preset" disabled={props.busy} onClick={() => props.onAdd(preset)}>
          <span class="pn-bg-preset-name">{preset.name}</span>
          <span class="pn-bg-preset-text">{preset.description}</span>
        </button>
      ))}
    </div>
  );
}

function TaskCard(props: { task: BackgroundTask; running: boolean; onToggle: () => void; onRun: () => void; onDelete: () => void }) {
  const { task } = props;
  const title = task_title(task);
  return (
    <li class="pn-bg-card" data-task={title}>
      <div class="pn-bg-card-head">
        <span class="pn-bg-card-name">{title}</span>
        <span class="pn-bg-card-schedule">{schedule_label(task.schedule)}</span>
        <Mark ok={task.last_result === null || task.last_result === undefined ? null : task.last_result === 'success'} />
      </div>
      {task.description && <p class="pn-bg-card-text">{task.description}</p>}
      <div class="pn-bg-card-meta">
        <span>{action_count(Array.isArray(task.actions) ? task.actions.length : 0)}</span>
        {task.last_run && <span>Last run: {relative_age(task.last_run)}</span>}
      </div>
      <div class="pn-bg-card-buttons">
        <button
          type="button"
          class={`btn btn-small ${task.enabled ? 'pn-bg-on' : ''}`}
          title={task.enabled ? 'Disable' : 'Enable'}
          aria-label={`${task.enabled ? 'Disable' : 'Enable'} ${title}`}
          aria-pressed={task.enabled}
          onClick={props.onToggle}
        >
          <Power size={13} /> {task.enabled ? 'On' : 'Off'}
        </button>
        <button type="button" class="btn btn-small" disabled={props.running} aria-label={`Run now: ${title}`} onClick={props.onRun}>
          {props.running ? <Loader2 size={13} class="pn-spin" /> : <Play size={13} />} Run now
        </button>
        <button type="button" class="btn btn-small" aria-label={`Delete ${title}`} onClick={props.onDelete}>
          <Trash2 size={13} /> Delete
        </button>
      </div>
    </li>
  );
}

function ResultItem(props: { result: TaskResult; expanded: boolean; onToggle: () => void }) {
  const { result } = props;
  const details = Array.isArray(result.details) ? result.details : [];
  return (
    <li class="pn-bg-result">
      <button type="button" class="pn-bg-result-head" aria-expanded={props.expanded} onClick={props.onToggle}>
        <Mark ok={result.success === true} />
        <span class="pn-bg-card-name">{result.task_name}</span>
        <span class="pn-bg-result-summary">{result.summary}</span>
        <span class="pn-bg-result-age">{relative_age(result.timestamp)}</span>
      </button>
      {props.expanded && (
        <div class="pn-bg-details">
          {details.map((detail, i) => (
            <div key={i} class="bg-detail">
              <div class="pn-bg-detail-head">
                <Mark ok={detail.success === true} /> {detail.action}
              </div>
              <pre class="pn-bg-detail-output">{detail.output || '(no output)'}</pre>
            </div>
          ))}
        </div>
      )}
    </li>
  );
}

export function BackgroundPanel(props: { onBriefingCount: (count: number) => void; onClose: () => void }) {
  const [tab, set_tab_state] = useState<Tab>(kept_tab);
  const [tasks, set_tasks] = useState<BackgroundTask[]>([]);
  const [results, set_results] = useState<TaskResult[]>([]);
  const [adding, set_adding] = useState(false);
  const [running_id, set_running_id] = useState<string | null>(null);
  const [expanded, set_expanded] = useState<Set<string>>(new Set());
  const [form, set_form_state] = useState<Form>(kept_form);

  const set_tab = (next: Tab) => {
    kept_tab = next;
    set_tab_state(next);
  };
  const set_form = (change: Partial<Form>) => {
    set_form_state((f) => {
      kept_form = { ...f, ...change };
      return kept_form;
    });
  };

  const load_tasks = () =>
    list_tasks()
      .then(set_tasks)
      .catch((error) => console.error('[BackgroundTasks] Failed to load tasks:', error));
  const load_briefing = () =>
    peek_briefing()
      .then((list) => {
        set_results(list);
        props.onBriefingCount(list.length);
      })
      .catch((error) => console.error('[BackgroundTasks] Failed to peek briefing:', error));

  useEffect(() => {
    void load_tasks();
    void load_briefing();
  }, []);

  const add_preset = (preset: NewTask) => {
    set_adding(true);
    add_task(preset)
      .then(load_tasks)
      .catch((error) => console.error('[BackgroundTasks] Add preset failed:', error))
      .finally(() => set_adding(false));
  };

  const change = (operation: Promise<void>, failure: string) => {
    operation.then(load_tasks).catch((error) => console.error(failure, error));
  };

  const run_now = (id: string) => {
    set_running_id(id);
    run_task(id)
      .then(() => Promise.all([load_tasks(), load_briefing()]))
      .catch((error) => console.error('[BackgroundTasks] Run failed:', error))
      .finally(() => set_running_id((now) => (now === id ? null : now)));
  };

  const clear_all = () => {
    take_briefing()
      .then(() => {
        set_results([]);
        props.onBriefingCount(0);
      })
      .catch((error) => console.error('[BackgroundTasks] Clear briefing failed:', error));
  };

  const add_action = () => {
    if (!action_ready(form.action_kind, form.value, form.url)) return;
    set_form({ actions: [...form.actions, build_action(form.action_kind, form.value, form.url, form.status)], value: '', url: '', editing: false });
  };

  const save = () => {
    if (!form.name.trim() || form.actions.length === 0 || adding) return;
    set_adding(true);
    const task: NewTask = { name: form.name.trim(), description: form.description.trim(), schedule: build_schedule(form), actions: form.actions, enabled: true };
    add_task(task)
      .then(() => {
        set_form({ name: '', description: '', actions: [], kind: 'interval', minutes: '30' });
        set_tab('tasks');
        return load_tasks();
      })
      .catch((error) => console.error('[BackgroundTasks] Save task failed:', error))
      .finally(() => set_adding(false));
  };

  const tabs = [
    { id: 'tasks' as const, label: tasks.length > 0 ? `Tasks (${tasks.length})` : 'Tasks' },
    { id: 'briefing' as const, label: results.length > 0 ? `Briefing (${results.length})` : 'Briefing' },
    { id: 'add' as const, label: 'Add Task' },
  ];

  const editor_kind = ACTION_KINDS.find((k) => k.kind === form.action_kind) ?? ACTION_KINDS[0]!;
  const can_add_action = action_ready(form.action_kind, form.value, form.url);

  return (
    <div class="pn-bg-panel">
      <p class="pn-panel-subtitle">Autonomous tasks that run while you are away</p>
      <Tabs name="background" tabs={tabs} current={tab} onSelect={set_tab}>
        {tab === 'tasks' &&
          (tasks.length === 0 ? (
            <div class="pn-bg-empty">
              <p class="pn-bg-empty-title">No background tasks</p>
              <p class="pn-bg-empty-text">Add a task or use a preset to get started.</p>
              <PresetButtons busy={adding} onAdd={add_preset} />
            </div>
          ) : (
            <>
              <ul class="pn-bg-list">
                {tasks.map((task) => (
                  <TaskCard
                    key={task.id}
                    task={task}
                    running={running_id === task.id}
                    onToggle={() => change(toggle_task(task.id, !task.enabled), '[BackgroundTasks] Toggle failed:')}
                    onRun={() => run_now(task.id)}
                    onDelete={() => change(remove_task(task.id), '[BackgroundTasks] Remove failed:')}
                  />
                ))}
              </ul>
              <p class="pn-bg-label">Quick add presets:</p>
              <PresetButtons busy={adding} onAdd={add_preset} />
            </>
          ))}

        {tab === 'briefing' && (
          <div class="bg-briefing">
            <div class="pn-bg-briefing-head">
              <h3>Morning Briefing</h3>
              {results.length > 0 && (
                <button type="button" class="btn btn-small" onClick={clear_all}>
                  Clear all
                </button>
              )}
            </div>
            {results.length === 0 ? (
              <div class="pn-bg-empty">
                <p class="pn-bg-empty-title">No briefing results yet</p>
                <p class="pn-bg-empty-text">Results will appear here after background tasks run.</p>
              </div>
            ) : (
              <ul class="pn-bg-list">
                {results.map((result, i) => {
                  const key = `${result.task_id}-${i}`;
                  return (
                    <ResultItem
                      key={key}
                      result={result}
                      expanded={expanded.has(key)}
                      onToggle={() =>
                        set_expanded((now) => {
                          const next = new Set(now);
                          if (next.has(key)) next.delete(key);
                          else next.add(key);
                          return next;
                        })
                      }
                    />
                  );
                })}
              </ul>
            )}
          </div>
        )}

        {tab === 'add' && (
          <form
            class="pn-bg-form"
            onSubmit={(e) => {
              e.preventDefault();
              save();
            }}
          >
            <label class="pn-field">
              <span>Task Name</span>
              <input value={form.name} onInput={(e) => set_form({ name: e.currentTarget.value })} />
            </label>
            <label class="pn-field">
              <span>Description</span>
              <input value={form.description} onInput={(e) => set_form({ description: e.currentTarget.value })} />
            </label>
            <fieldset class="pn-field">
              <legend>Schedule</legend>
              <div class="segmented" role="group" aria-label="Schedule kind">
                {(
                  [
                    ['interval', 'Interval'],
                    ['daily', 'Daily'],
                    ['once', 'Once'],
                  ] as const
                ).map(([kind, label]) => (
                  <button type="button" key={kind} class={`seg ${form.kind === kind ? 'seg-active' : ''}`} aria-pressed={form.kind === kind} onClick={() => set_form({ kind })}>
                    {label}
                  </button>
                ))}
              </div>
              {form.kind === 'interval' && (
                <div class="pn-bg-inline">
                  <label for="bg-minutes">Every</label>
                  <input id="bg-minutes" type="number" min={1} step={1} value={form.minutes} onInput={(e) => set_form({ minutes: e.currentTarget.value })} />
                  <span>minutes</span>
                </div>
              )}
              {form.kind === 'daily' && (
                <div class="pn-bg-inline">
                  <span>At</span>
                  <input aria-label="Hour" type="number" min={0} max={23} value={form.hour} onInput={(e) => set_form({ hour: e.currentTarget.value })} />
                  <span>:</span>
                  <input aria-label="Minute" type="number" min={0} max={59} value={form.minute} onInput={(e) => set_form({ minute: e.currentTarget.value })} />
                </div>
              )}
              {form.kind === 'once' && (
                <input aria-label="Date and time" type="datetime-local" value={form.at} onInput={(e) => set_form({ at: e.currentTarget.value })} />
              )}
            </fieldset>
            <fieldset class="pn-field">
              <legend>Actions ({form.actions.length})</legend>
              <ul class="pn-bg-actions">
                {form.actions.map((action, i) => (
                  <li key={i} class="pn-bg-action">
                    <span class="pn-bg-action-kind">{kind_label(action.type)}</span>
                    <code class="pn-bg-action-value">{action_value(action)}</code>
                    <button
                      type="button"
                      class="icon-btn"
                      aria-label={`Remove action ${i + 1}`}
                      onClick={() => set_form({ actions: form.actions.filter((_, j) => j !== i) })}
                    >
                      <X size={14} />
                    </button>
                  </li>
                ))}
              </ul>
              {form.editing ? (
                <div class="pn-bg-editor">
                  <label class="pn-field">
                    <span>Action kind</span>
                    <select value={form.action_kind} onChange={(e) => set_form({ action_kind: e.currentTarget.value as ActionKind })}>
                      {ACTION_KINDS.map((k) => (
                        <option key={k.kind} value={k.kind}>
                          {k.label}
                        </option>
                      ))}
                    </select>
                  </label>
                  {form.action_kind === 'check_url' ? (
                    <>
                      <input aria-label="URL" placeholder={editor_kind.example} value={form.url} onInput={(e) => set_form({ url: e.currentTarget.value })} />
                      <input aria-label="Expected status" type="number" value={form.status} onInput={(e) => set_form({ status: e.currentTarget.value })} />
                    </>
                  ) : (
                    <input
                      aria-label={editor_kind.label}
                      placeholder={editor_kind.example}
                      value={form.value}
                      onInput={(e) => set_form({ value: e.currentTarget.value })}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter') {
                          e.preventDefault();
                          add_action();
                        }
                      }}
                    />
                  )}
                  <div class="pn-bg-inline">
                    <button type="button" class="btn btn-small" disabled={!can_add_action} onClick={add_action}>
                      Add
                    </button>
                    <button type="button" class="btn btn-small btn-ghost" onClick={() => set_form({ editing: false })}>
                      Cancel
                    </button>
                  </div>
                </div>
              ) : (
                <button type="button" class="btn btn-small" onClick={() => set_form({ editing: true })}>
                  <Plus size={13} /> Add Action
                </button>
              )}
            </fieldset>
          </form>
        )}
      </Tabs>
      <div class="pn-panel-foot">
        {tab === 'add' && (
          <button type="button" class="btn btn-primary" disabled={!form.name.trim() || form.actions.length === 0 || adding} onClick={save}>
            {adding ? 'Saving...' : 'Save Task'}
          </button>
        )}
        <button type="button" class="btn" onClick={() => void load_tasks()}>
          Refresh
        </button>
        <button type="button" class="btn" onClick={props.onClose}>
          Close
        </button>
      </div>
    </div>
  );
}
