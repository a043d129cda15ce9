// Screen observer client and suggestion toasts. A native observer (where one exists) sends the
// page glances and signals; the page describes each glance with a small local vision model,
// keeps the last observations and shows the observer's suggestions as toasts.
import { Brain, Eye, EyeOff, Heart, Lightbulb, PenLine, X } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { describe_screen } from '../chat/local_model';
import { model_for_role } from '../chat/model_tiers';
import { is_desktop_app, listen_event } from '../platform/bridge';
import { DialogKeys } from '../platform/dialog';
import * as native from '../platform/commands';
import { read_flag, write_json, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import './behaviours.css';

export interface Observation {
  timestamp: number | string;
  app?: string;
  url?: string;
  summary: string;
  resolution?: string;
}

export const GLANCE_GAP_MS = 20000;
const MAX_RECENT = 10;
const MAX_STORED = 20;
const MAX_CLOSED_SUGGESTIONS = 3;

export const GLANCE_PROMPT =
  'Look at this screenshot. In ONE short sentence, describe what the user is doing. Include the app name and specific task if visible. ' +
  'If nothing interesting is happening, say "same". Do not describe UI elements — describe the ACTIVITY.';

// ---------------------------------------------------------------- state of the page life

let initialised = false;
let last_glance_at = 0;
let recent: Observation[] = [];
let last_summary = '';
let closed_suggestions = 0;
const observation_listeners = new Set<(o: Observation) => void>();
const suggestion_listeners = new Set<(suggestion: string) => void>();

export function recent_observations(): Observation[] {
  return recent;
}

export function on_observation(listener: (o: Observation) => void): () => void {
  observation_listeners.add(listener);
  return () => observation_listeners.delete(listener);
}

export function on_observer_suggestion(listener: (suggestion: string) => void): () => void {
  suggestion_listeners.add(listener);
  return () => suggestion_listeners.delete(listener);
}

export function observer_enabled(): boolean {
  return read_flag(STORAGE_KEYS.observer_enabled);
}

// Observer commands run only in the desktop application; elsewhere they do nothing.
async function desktop_only<T>(call: () => Promise<T>): Promise<T | null> {
  return is_desktop_app() ? call() : null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
const seconds = (value: unknown) => Math.round(typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The model is asked to say "same" when nothing changed; it may quote it or end it with a stop.
function says_nothing(description: string): boolean {
  const word = description
    .toLowerCase()
    .replace(/^["'\s]+|["'.!\s]+$/g, '');
  return word === 'same' || word === 'idle';
}

interface Glance {
  image?: unknown;
  app?: unknown;
  url?: unknown;
  idle_seconds?: unknown;
  resolution?: unknown;
  timestamp?: unknown;
}

export async function observe_glance(glance: Glance): Promise<void> {
  if (!glance || typeof glance.image !== 'string') return;
  const now = Date.now();
  if (now - last_glance_at < GLANCE_GAP_MS) return;
  last_glance_at = now;
  const app = text(glance.app);
  const description = await describe_screen(GLANCE_PROMPT, app, seconds(glance.idle_seconds), glance.image);
  if (says_nothing(description) || description === last_summary) return;
  try {
    last_summary = description;
    const url = typeof glance.url === 'string' ? glance.url : undefined;
    const resolution = text(glance.resolution);
    await desktop_only(() => native.observer_store(app, url ?? null, description, resolution, undefined));
    const observation: Observation = { timestamp: Date.now(), app, summary: description, resolution };
    if (url !== undefined) observation.url = url;
    recent = [observation, ...recent].slice(0, MAX_RECENT);
    write_json(STORAGE_KEYS.observations, recent.slice(0, MAX_STORED));
    for (const listener of [...observation_listeners]) listener(observation);
  } catch (error) {
    console.warn('[Kivo Observer] Analysis failed:', error);
  }
}

function app_switched(payload: { from?: unknown; to?: unknown } | null): void {
  console.log(`[Kivo Observer] App switch: ${text(payload?.from)} → ${text(payload?.to)}`);
  last_glance_at = 0;
}

function went_idle(payload: { seconds?: unknown; app?: unknown } | null): void {
  console.log(`[Kivo Observer] User idle ${seconds(payload?.seconds)}s in ${text(payload?.app)}`);
}

function suggested(payload: { trigger?: unknown; suggestion?: unknown } | null): void {
  if (closed_suggestions >= MAX_CLOSED_SUGGESTIONS) return;
  const suggestion = text(payload?.suggestion);
  console.log(`[Kivo Observer] Suggestion (${text(payload?.trigger)}): ${suggestion}`);
  for (const listener of [...suggestion_listeners]) listener(suggestion);
}

function is_observation(value: unknown): value is Observation {
  return !!value && typeof value === 'object' && typeof (value as { summary?: unknown }).summary === 'string';
}

// Once per page life in the desktop application: listen to the observer, take its recent
// observations, and start it when the user left it on.
export async function start_observer(): Promise<void> {
  if (!is_desktop_app() || initialised) return;
  initialised = true;
  try {
    await listen_event<Glance>('observer://glance', (glance) => void observe_glance(glance));
    await listen_event<{ from?: unknown; to?: unknown }>('observer://app-switch', app_switched);
    await listen_event<{ seconds?: unknown; app?: unknown }>('observer://idle', went_idle);
    await listen_event<{ trigger?: unknown; suggestion?: unknown }>('observer://suggestion', suggested);
    try {
      const stored = await native.observer_recent(10);
      if (Array.isArray(stored)) recent = stored.filter(is_observation).slice(0, MAX_RECENT);
    } catch {
      // the list stays as it was
    }
    console.log('[Kivo Observer] Initialized, listening for events');
  } catch (error) {
    console.warn('[Kivo Observer] Init failed:', error);
  }
  if (observer_enabled()) await native.observer_start().catch(() => {});
}

// ---------------------------------------------------------------- toasts

export type ToastType = 'suggestion' | 'correction' | 'preference' | 'memory';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
}

const MAX_TOASTS = 5;
const LEAVE_MS = 300;
const toast_listeners = new Set<(toast: Toast) => void>();

export function show_toast(message: string, type: ToastType = 'memory'): void {
  const toast: Toast = { id: crypto.randomUUID(), message, type };
  for (const listener of [...toast_listeners]) listener(toast);
}

function suggestion_closed(): void {
  closed_suggestions++;
}

const TOAST_MARK: Record<ToastType, typeof Lightbulb> = { suggestion: Lightbulb, correction: PenLine, preference: Heart, memory: Brain };

interface ShownToast extends Toast {
  leaving: boolean;
}

export function ToastArea() {
  const [toasts, set_toasts] = useState<ShownToast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const close = (toast: Toast) => {
    if (timers.current.get(toast.id) === undefined) return;
    clearTimeout(timers.current.get(toast.id));
    timers.current.delete(toast.id);
    if (toast.type === 'suggestion') suggestion_closed();
    set_toasts((list) => list.map((t) => (t.id === toast.id ? { ...t, leaving: true } : t)));
    setTimeout(() => set_toasts((list) => list.filter((t) => t.id !== toast.id)), LEAVE_MS);
  };
  const close_ref = useRef(close);
  close_ref.current = close;

  useEffect(() => {
    const added = (toast: Toast) => {
      set_toasts((list) => [...list, { ...toast, leaving: false }].slice(-MAX_TOASTS));
      timers.current.set(
        toast.id,
        setTimeout(() => close_ref.current(toast), toast.type === 'suggestion' ? 8000 : 3000),
      );
    };
    toast_listeners.add(added);
    const pending = timers.current;
    return () => {
      toast_listeners.delete(added);
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  return (
    <div class="toast-area" aria-live="polite">
      <div class="toast-stack">
        {toasts.map((toast) => {
          const Mark = TOAST_MARK[toast.type];
          return (
            <div key={toast.id} class={`toast toast-${toast.type} ${toast.leaving ? 'toast-leaving' : ''}`}>
              <Mark size={15} aria-hidden="true" />
              <span class="toast-text">{toast.type === 'suggestion' ? `Kivo: ${toast.message}` : `Learned: ${toast.message}`}</span>
              <button type="button" class="icon-btn toast-close" aria-label="Close" title="Close" onClick={() => close(toast)}>
                <X size={14} />
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------- header control

const STATUS_POLL_MS = 5000;

interface ObserverStatus {
  enabled?: unknown;
  battery_saver?: unknown;
  glance_interval_secs?: unknown;
}

export function ObserverControl() {
  const [enabled, set_enabled] = useState(false);
  const [battery_saver, set_battery_saver] = useState(false);
  const [interval, set_interval] = useState(45);
  const [count, set_count] = useState(0);
  const [open, set_open] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    const poll = () => {
      desktop_only(() => native.observer_status() as Promise<ObserverStatus | null>)
        .then((status) => {
          if (!live || !status || typeof status !== 'object') return;
          set_enabled(status.enabled === true);
          set_battery_saver(status.battery_saver === true);
          set_interval(typeof status.glance_interval_secs === 'number' ? status.glance_interval_secs : 45);
        })
        .catch(() => {});
    };
    poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    const removed = on_observation(() => set_count((n) => n + 1));
    return () => {
      live = false;
      clearInterval(timer);
      removed();
    };
  }, []);

  // Escape is the dialog stack's: it closes this panel only when nothing lies over it (the
  // palette opened above it closes alone).
  useEffect(() => {
    if (!open) return;
    const on_click = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) set_open(false);
    };
    window.addEventListener('mousedown', on_click);
    return () => window.removeEventListener('mousedown', on_click);
  }, [open]);

  const toggle = () => {
    const next = !enabled;
    const call = next ? native.observer_start : native.observer_stop;
    desktop_only(() => call())
      .then(() => {
        if (!is_desktop_app()) return;
        write_text(STORAGE_KEYS.observer_enabled, next ? 'true' : 'false');
        set_enabled(next);
      })
      .catch(() => {});
  };

  const title = enabled ? 'Kivo is observing' : 'Observer paused';
  const state = enabled && battery_saver ? 'Battery Saver' : enabled ? 'Observing' : 'Paused';
  const newest = recent_observations().slice(0, 5);
  return (
    <div class="observer" ref={box}>
      <button type="button" class="icon-btn" title={title} aria-label={title} aria-expanded={open} onClick={() => set_open((o) => !o)}>
        {enabled ? <Eye size={16} /> : <EyeOff size={16} />}
      </button>
      {open && (
        <div ref={panel} class="observer-panel" role="dialog" aria-label="Screen observer" tabIndex={-1}>
          <DialogKeys box={panel} onClose={() => set_open(false)} />
          <div class="observer-row">
            <span class={`observer-state observer-state-${enabled ? 'on' : 'off'}`}>{state}</span>
            <button type="button" class="btn btn-small" onClick={toggle}>
              {enabled ? 'Pause' : 'Start'}
            </button>
          </div>
          {enabled && (
            <>
              <p class="observer-line">
                Glancing every {interval}s | {count} observations this session
              </p>
              <label class="observer-slider">
                <span class="observer-slider-name">Frequency</span>
                <input
                  type="range"
                  min={15}
                  max={120}
                  step={5}
                  value={interval}
                  aria-label="Frequency"
                  onInput={(event) => {
                    const value = Number(event.currentTarget.value);
                    set_interval(value);
                    desktop_only(() => native.observer_configure(value, undefined)).catch(() => {});
                  }}
                />
                <span class="observer-slider-ends" aria-hidden="true">
                  <span>Frequent</span>
                  <span>Relaxed</span>
                </span>
              </label>
            </>
          )}
          {(enabled || newest.length > 0) && (
            <div class="observer-recent">
              <div class="observer-heading">Recent</div>
              <p class="observer-model">Analyzed locally by {model_for_role('observer').displayName}</p>
              {newest.length === 0 ? (
                <p class="observer-line">Waiting for first observation...</p>
              ) : (
                <ul class="observer-list">
                  {newest.map((o, i) => (
                    <li key={`${String(o.timestamp)}-${i}`}>
                      <strong>{o.app ?? ''}</strong> — {o.summary}
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
