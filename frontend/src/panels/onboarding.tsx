// The first-start introduction: a few steps that show what the assistant does (some run a real
// request), then the life modes the user picks. Shown once per installation of the page's storage.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { forced_target } from '../chat/route_switch';
import { is_macos } from '../platform/bridge';
import { observer_start } from '../platform/commands';
import { use_dialog } from '../platform/dialog';
import { privacy_claim } from '../platform/privacy';
import { write_json, write_text } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { LIFE_MODES } from './presets';
import './setup.css';

export type OnboardingStepId = 'welcome' | 'messages' | 'system' | 'observer' | 'pillars';

export interface OnboardingStep {
  id: OnboardingStepId;
  title: string;
  body: string[];
  action: string;
  prompt?: string;
  skipText?: string;
}

const RUNNING_MS = 1500;
const FADE_IN_MS = 50;

// The steps for this platform; outside macOS the message and observer steps are left out.
export function onboarding_steps(macos: boolean, routing = forced_target()): OnboardingStep[] {
  const machine = macos ? 'this Mac' : 'this PC';
  const steps: OnboardingStep[] = [
    {
      id: 'welcome',
      title: 'Meet Kivo',
      body: [
        privacy_claim(routing, `I'm your personal AI. I run entirely on ${machine} — your conversations, messages, and data never leave your machine.`, 'screen'),
        'Unlike other AI assistants, I can actually DO things: read your messages, control your music, manage your calendar, keep your Mac awake, and much more.',
        'Let me show you.',
      ],
      action: 'Show me what you can do',
      skipText: 'Skip intro',
    },
    {
      id: 'messages',
      title: 'Your messages, summarized',
      body: ['I can read your iMessages and help you reply — without you opening the Messages app.', "I'll check your latest messages right now."],
      action: 'Check my messages',
      prompt: 'Read my latest 5 iMessages and give me a quick, friendly summary. Keep it short and warm.',
      skipText: 'Not now',
    },
    {
      id: 'system',
      title: 'I control your Mac',
      body: ['Music, timers, dark mode, screenshots, file search, notifications — just ask in plain English.', 'Let me check how your Mac is doing right now.'],
      action: 'Check my Mac',
      prompt: "Quick system check: battery status, current Wi-Fi network, and what's playing on Spotify. Keep it to 2-3 sentences.",
      skipText: 'Skip',
    },
    {
      id: 'observer',
      title: "I'm always watching (in a good way)",
      body: [
        'Kivo can observe your screen in the background — at low resolution, privately, on your device only.',
        "This means I know what you're working on without you telling me. I can remind you about meetings, detect errors, and suggest actions.",
        'You control this completely. Turn it off anytime.',
      ],
      action: 'Enable observer',
      skipText: 'Keep it off for now',
    },
    {
      id: 'pillars',
      title: 'Pick your style',
      body: ['Everyone uses their Mac differently. Pick the life modes that fit you — I\'ll configure myself to match.', 'You can change these anytime in Settings.'],
      action: 'Finish setup',
    },
  ];
  return macos ? steps : steps.filter((s) => s.id !== 'messages' && s.id !== 'observer');
}

export function pillars_button_text(count: number): string {
  return count === 0 ? "Skip — I'll explore on my own" : `Activate ${count} mode${count === 1 ? '' : 's'}`;
}

function Pillars(props: { onDone: (chosen: string[]) => void }) {
  const [chosen, set_chosen] = useState<string[]>([]);
  const toggle = (id: string) => set_chosen((now) => (now.includes(id) ? now.filter((c) => c !== id) : [...now, id]));
  const emojis = LIFE_MODES.filter((m) => chosen.includes(m.id)).map((m) => m.emoji);
  return (
    <>
      <div class="pillars" role="group" aria-label="Life modes">
        {LIFE_MODES.map((mode) => (
          <button type="button" key={mode.id} class={`pillar ${chosen.includes(mode.id) ? 'pillar-on' : ''}`} aria-pressed={chosen.includes(mode.id)} onClick={() => toggle(mode.id)}>
            <span class="pillar-emoji" aria-hidden="true">
              {mode.emoji}
            </span>
            <span class="pillar-name">{mode.name}</span>
            <span class="pillar-tagline">{mode.tagline}</span>
          </button>
        ))}
      </div>
      <button type="button" class="btn btn-primary onboarding-action" onClick={() => props.onDone(LIFE_MODES.filter((m) => chosen.includes(m.id)).map((m) => m.id))}>
        {pillars_button_text(chosen.length)}
      </button>
      <p class="onboarding-selected">{emojis.length > 0 ? `Selected: ${emojis.join(' ')}` : 'Pick at least one to get started faster'}</p>
    </>
  );
}

export function Onboarding(props: { onComplete: () => void; onSendPrompt: (text: string) => void }) {
  const steps = useRef(onboarding_steps(is_macos())).current;
  const [position, set_position] = useState(0);
  const [faded_in, set_faded_in] = useState(-1); // the position whose step has faded in
  const [running, set_running] = useState(false);
  const box = useRef<HTMLElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  use_dialog(box, () => {});

  // Each step starts with the keyboard on its first control, moved there in the same commit that
  // shows the step: a step can replace the control that had the keyboard (the pillars replace the
  // buttons), and until focus moves a key pressed lands on the page body and is lost.
  useLayoutEffect(() => {
    box.current?.querySelector<HTMLElement>('.pillar, .onboarding-action')?.focus();
    const fade = setTimeout(() => set_faded_in(position), FADE_IN_MS);
    return () => clearTimeout(fade);
  }, [position]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const complete = () => {
    write_text(STORAGE_KEYS.onboarding_complete, 'true');
    props.onComplete();
  };
  const next = () => {
    if (position + 1 >= steps.length) complete();
    else set_position(position + 1);
  };

  const step = steps[position]!;
  const act = () => {
    if (running) return;
    if (step.prompt) {
      props.onSendPrompt(step.prompt);
      set_running(true);
      timer.current = setTimeout(() => {
        set_running(false);
        next();
      }, RUNNING_MS);
    } else if (step.id === 'observer') {
      observer_start()
        .then(() => write_text(STORAGE_KEYS.observer_enabled, 'true'))
        .catch(() => {});
      next();
    } else next();
  };
  const skip = () => (position === 0 ? complete() : next());

  return (
    <div class="overlay overlay-dim">
      <section ref={box} class="dialog onboarding" role="dialog" aria-modal="true" aria-labelledby="onboarding-title" data-screen="onboarding" data-step={step.id} tabIndex={-1}>
        <div class="onboarding-bar" role="progressbar" aria-label="Introduction progress" aria-valuemin={1} aria-valuemax={steps.length} aria-valuenow={position + 1}>
          <div class="onboarding-bar-fill" style={{ width: `${((position + 1) / steps.length) * 100}%` }} />
        </div>
        <div class="onboarding-dots" aria-hidden="true">
          {steps.map((s, i) => (
            <span key={s.id} class={`onboarding-dot ${i === position ? 'onboarding-dot-on' : ''}`} />
          ))}
        </div>
        <div class={`onboarding-step ${faded_in === position ? 'onboarding-step-in' : ''}`}>
          <h2 id="onboarding-title" class="dialog-title">
            {step.title}
          </h2>
          {step.body.map((paragraph) => (
            <p class="dialog-text" key={paragraph}>
              {paragraph}
            </p>
          ))}
          {step.id === 'pillars' ? (
            <Pillars
              onDone={(chosen) => {
                write_json(STORAGE_KEYS.active_pillars, chosen);
                complete();
              }}
            />
          ) : (
            <div class="onboarding-actions">
              <button type="button" class="btn btn-primary onboarding-action" aria-disabled={running} onClick={act}>
                {running ? 'Running...' : step.action}
              </button>
              {step.skipText && (
                <button type="button" class="btn btn-ghost" aria-disabled={running} onClick={() => !running && skip()}>
                  {step.skipText}
                </button>
              )}
            </div>
          )}
        </div>
      </section>
    </div>
  );
}
