// The eight setup steps. The form lives in the page; each step edits its own fields.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { ArrowLeft, ArrowRight, Plus, Sparkles } from 'lucide-preact';
import type { SetupForm } from './dating_client';
import { LAST_STEP, STEP_NAMES, toggled } from './dating_logic';

export interface SetupViewProps {
  step: number;
  form: SetupForm;
  error: string | null;
  finishing: boolean;
  onForm: (form: SetupForm) => void;
  onStep: (step: number) => void;
  onLanding: () => void;
  onFinish: () => void;
}

const AGE_RANGES = ['18-24', '25-30', '31-35', '36-40', '41-50', '50+'];
const GENDERS: Array<[string, string]> = [
  ['male', 'Male'],
  ['female', 'Female'],
  ['non_binary', 'Non-binary'],
  ['other', 'Other'],
];
const GOALS: Array<[string, string]> = [
  ['long_term', 'Long-term relationship'],
  ['casual', 'Casual dating'],
  ['friends_first', 'Friends first'],
  ['not_sure', 'Not sure yet'],
];

const BIG5: Array<{ key: string; question: string; low: string; high: string }> = [
  { key: 'openness', question: 'How open are you to new experiences and ideas?', low: 'Practical & Conventional', high: 'Creative & Curious' },
  { key: 'conscientiousness', question: 'How structured is your approach to life?', low: 'Spontaneous & Flexible', high: 'Organized & Disciplined' },
  { key: 'extraversion', question: 'Where do you recharge?', low: 'Quiet & Reserved', high: 'Outgoing & Energetic' },
  { key: 'agreeableness', question: 'How do you approach others?', low: 'Direct & Analytical', high: 'Warm & Cooperative' },
  { key: 'emotional_stability', question: 'How do you handle stress?', low: 'Sensitive & Intense', high: 'Calm & Resilient' },
];

const INTEREST_GROUPS: Array<[string, string[]]> = [
  ['Creative', ['Art', 'Music', 'Writing', 'Photography', 'Film', 'Design', 'Cooking', 'Crafts']],
  ['Active', ['Hiking', 'Running', 'Yoga', 'Gym', 'Cycling', 'Swimming', 'Dancing', 'Rock Climbing']],
  ['Intellectual', ['Reading', 'Science', 'History', 'Philosophy', 'Podcasts', 'Learning Languages', 'Chess', 'Debate']],
  ['Social', ['Travel', 'Board Games', 'Concerts', 'Festivals', 'Dining Out', 'Wine Tasting', 'Volunteering', 'Karaoke']],
  ['Tech', ['Programming', 'Gaming', 'AI/ML', 'Startups', 'Crypto', 'Gadgets', 'Open Source', '3D Printing']],
  ['Nature', ['Gardening', 'Camping', 'Birdwatching', 'Surfing', 'Skiing', 'Stargazing', 'Animals', 'Foraging']],
];

const VALUE_CHOICES = ['Honesty', 'Kindness', 'Ambition', 'Creativity', 'Family', 'Freedom', 'Adventure', 'Stability', 'Humor', 'Loyalty', 'Growth', 'Spirituality', 'Justice', 'Empathy', 'Courage', 'Simplicity'];
const MAX_TOGGLED_VALUES = 8;
const MIN_VALUES = 3;

const EXERCISE = ['never', 'sometimes', 'regularly', 'daily'];
const SOCIAL: Array<[string, string]> = [
  ['introvert', 'Introvert — small groups'],
  ['balanced', 'Ambivert — depends'],
  ['extrovert', 'Extrovert — the more the merrier'],
];
const COOKING = ['never cook', 'basic meals', 'enjoy cooking', 'passionate chef'];

const HUMOR = ['Dry/deadpan', 'Sarcastic', 'Wordplay/puns', 'Self-deprecating', 'Dark humor', 'Slapstick', 'Observational', 'Absurdist'];
const LOVE_LANGUAGES = ['Words of affirmation', 'Quality time', 'Physical touch', 'Acts of service', 'Receiving gifts'];
const MAX_LOVE_LANGUAGES = 2;

const DEAL_BREAKERS = ['Smoking', 'Excessive drinking', 'No ambition', 'Dishonesty', 'Poor hygiene', 'Negativity', 'Closed-mindedness', 'No sense of humor', 'Controlling behavior', "Doesn't want kids", 'Wants kids', 'Long distance'];
const PRIVACY: Array<[string, string, string]> = [
  ['minimal', 'Minimal', '3 interests, age range, city only'],
  ['balanced', 'Balanced', 'Interests, personality, values, style, bio'],
  ['open', 'Open', 'Everything + lifestyle signals and daily patterns'],
];
const PACE: Array<[string, string]> = [
  ['slow', 'Slow (1/day)'],
  ['standard', 'Standard (2-3/day)'],
  ['eager', 'Eager (all at once)'],
];

function Field(props: { label: string; children: ComponentChildren }) {
  return (
    <div class="dt-field">
      <div class="dt-field-label">{props.label}</div>
      {props.children}
    </div>
  );
}

// One button per choice; the chosen ones pressed.
export function Choices(props: { label: string; options: Array<[string, string]>; chosen: (value: string) => boolean; onChoose: (value: string) => void }) {
  return (
    <div class="dt-choices" role="group" aria-label={props.label}>
      {props.options.map(([value, label]) => (
        <button type="button" key={value} class="dt-choice" aria-pressed={props.chosen(value)} onClick={() => props.onChoose(value)}>
          {label}
        </button>
      ))}
    </div>
  );
}

const same = (list: string[]): Array<[string, string]> => list.map((v) => [v, v]);

// A text field that adds its trimmed text on Enter or on its plus button.
function AddOwn(props: { placeholder: string; onAdd: (text: string) => void }) {
  const [text, set_text] = useState('');
  const add = () => {
    const value = text.trim();
    if (!value) return;
    props.onAdd(value);
    set_text('');
  };
  return (
    <div class="dt-add-own">
      <input
        type="text"
        class="dt-input"
        placeholder={props.placeholder}
        aria-label={props.placeholder}
        value={text}
        onInput={(e) => set_text(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            add();
          }
        }}
      />
      <button type="button" class="dt-icon-btn" aria-label={`Add: ${props.placeholder}`} onClick={add}>
        <Plus size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

function StepHead(props: { title: string; line: string }) {
  return (
    <div class="dt-step-head">
      <h2>{props.title}</h2>
      <p>{props.line}</p>
    </div>
  );
}

function Basics({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="The Basics" line="Who are you and who are you looking for?" />
      <Field label="Age Range">
        <Choices label="Age Range" options={same(AGE_RANGES)} chosen={(v) => form.age_range === v} onChoose={(v) => set({ age_range: v })} />
      </Field>
      <Field label="Gender">
        <Choices label="Gender" options={GENDERS} chosen={(v) => form.gender === v} onChoose={(v) => set({ gender: v })} />
      </Field>
      <Field label="Looking for">
        <Choices label="Looking for" options={GENDERS} chosen={(v) => form.seeking.includes(v)} onChoose={(v) => set({ seeking: toggled(form.seeking, v) })} />
      </Field>
      <Field label="What are you looking for?">
        <Choices label="What are you looking for?" options={GOALS} chosen={(v) => form.relationship_goal === v} onChoose={(v) => set({ relationship_goal: v })} />
      </Field>
      <div class="dt-two">
        <label class="dt-field">
          <span class="dt-field-label">City</span>
          <input type="text" class="dt-input" placeholder="e.g. Stockholm" value={form.location_city} onInput={(e) => set({ location_city: e.currentTarget.value })} />
        </label>
        <label class="dt-field">
          <span class="dt-field-label">Country</span>
          <input type="text" class="dt-input" placeholder="e.g. Sweden" value={form.location_country} onInput={(e) => set({ location_country: e.currentTarget.value })} />
        </label>
      </div>
    </>
  );
}

function Personality({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="Your Personality" line="Where do you fall on these spectrums? There are no wrong answers." />
      {BIG5.map((trait) => {
        const stored = form.personality_big5[trait.key];
        const value = typeof stored === 'number' ? Math.round(stored * 100) : 50;
        return (
          <div class="dt-field" key={trait.key}>
            <label class="dt-field-label" for={`big5-${trait.key}`}>
              {trait.question}
            </label>
            <input
              id={`big5-${trait.key}`}
              type="range"
              class="dt-slider"
              min={0}
              max={100}
              value={value}
              onInput={(e) => set({ personality_big5: { ...form.personality_big5, [trait.key]: Number(e.currentTarget.value) / 100 } })}
            />
            <div class="dt-slider-ends">
              <span>{trait.low}</span>
              <span>{trait.high}</span>
            </div>
          </div>
        );
      })}
    </>
  );
}

function Interests({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="Your Interests" line="Pick everything that resonates. Kivo uses these for the first conversation round." />
      {INTEREST_GROUPS.map(([group, items]) => (
        <Field label={group} key={group}>
          <Choices label={group} options={same(items)} chosen={(v) => form.interests.includes(v)} onChoose={(v) => set({ interests: toggled(form.interests, v) })} />
        </Field>
      ))}
      <AddOwn placeholder="Something unique to you..." onAdd={(v) => set({ interests: [...form.interests, v] })} />
      <p class="dt-count">{form.interests.length} selected</p>
    </>
  );
}

function Values({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="Your Values" line="Pick your top 5. Kivo uses these for the deepest conversation rounds." />
      <Choices
        label="Values"
        options={same(VALUE_CHOICES)}
        chosen={(v) => form.values.includes(v)}
        onChoose={(v) => set({ values: toggled(form.values, v, MAX_TOGGLED_VALUES) })}
      />
      <AddOwn placeholder="Add your own value..." onAdd={(v) => set({ values: [...form.values, v] })} />
      <p class="dt-count">{form.values.length} selected (pick at least 3)</p>
    </>
  );
}

function Lifestyle({ form, set }: StepProps) {
  const routine = form.daily_routine;
  return (
    <>
      <StepHead title="Your Lifestyle" line="How do you spend your days? This feeds the lifestyle matching round." />
      <Field label="Morning or night person?">
        <Choices
          label="Morning or night person?"
          options={[
            ['true', 'Early bird 🌅'],
            ['false', 'Night owl 🦉'],
          ]}
          chosen={(v) => String(routine.morning_person) === v}
          onChoose={(v) => set({ daily_routine: { ...routine, morning_person: v === 'true' } })}
        />
      </Field>
      <Field label="Exercise">
        <Choices label="Exercise" options={same(EXERCISE)} chosen={(v) => routine.exercise_frequency === v} onChoose={(v) => set({ daily_routine: { ...routine, exercise_frequency: v } })} />
      </Field>
      <Field label="Social energy">
        <Choices label="Social energy" options={SOCIAL} chosen={(v) => form.social_style === v} onChoose={(v) => set({ social_style: v })} />
      </Field>
      <Field label="Cooking">
        <Choices label="Cooking" options={same(COOKING)} chosen={(v) => routine.cooking === v} onChoose={(v) => set({ daily_routine: { ...routine, cooking: v } })} />
      </Field>
    </>
  );
}

function Connect({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="How You Connect" line="Your humor and communication style directly shape the AI conversations." />
      <Field label="Your humor style (pick all that fit)">
        <Choices label="Your humor style" options={same(HUMOR)} chosen={(v) => form.humor_style.includes(v)} onChoose={(v) => set({ humor_style: toggled(form.humor_style, v) })} />
      </Field>
      <Field label="Love languages (top 2)">
        <Choices
          label="Love languages"
          options={same(LOVE_LANGUAGES)}
          chosen={(v) => form.love_languages.includes(v)}
          onChoose={(v) => set({ love_languages: toggled(form.love_languages, v, MAX_LOVE_LANGUAGES) })}
        />
      </Field>
      <label class="dt-field">
        <span class="dt-field-label">Kivo Bio — how your AI introduces you</span>
        <textarea
          class="dt-input"
          rows={3}
          placeholder="e.g. A curious engineer who bakes sourdough on Sundays and never says no to a sunrise hike."
          value={form.kivo_bio}
          onInput={(e) => set({ kivo_bio: e.currentTarget.value })}
        />
        <span class="dt-hint">This is what your Kivo says about you in the first conversation round.</span>
      </label>
    </>
  );
}

function Boundaries({ form, set }: StepProps) {
  return (
    <>
      <StepHead title="Your Boundaries" line="Deal breakers, privacy level, and matching speed." />
      <Field label="Deal breakers">
        <Choices label="Deal breakers" options={same(DEAL_BREAKERS)} chosen={(v) => form.deal_breakers.includes(v)} onChoose={(v) => set({ deal_breakers: toggled(form.deal_breakers, v) })} />
        <AddOwn placeholder="Add your own..." onAdd={(v) => set({ deal_breakers: [...form.deal_breakers, v] })} />
      </Field>
      <Field label="Privacy level">
        <div class="dt-options" role="group" aria-label="Privacy level">
          {PRIVACY.map(([value, label, line]) => (
            <button type="button" key={value} class="dt-option" aria-pressed={form.share_level === value} onClick={() => set({ share_level: value })}>
              <span class="dt-option-name">{label}</span>
              <span class="dt-option-line">{line}</span>
            </button>
          ))}
        </div>
      </Field>
      <Field label="Matching pace">
        <Choices label="Matching pace" options={PACE} chosen={(v) => form.match_pace === v} onChoose={(v) => set({ match_pace: v })} />
      </Field>
    </>
  );
}

const GENDER_LABEL = Object.fromEntries(GENDERS);

function SummaryList(props: { label: string; items: string[]; limit?: number }) {
  if (props.items.length === 0) return null;
  const shown = props.limit === undefined ? props.items : props.items.slice(0, props.limit);
  const rest = props.items.length - shown.length;
  return (
    <div class="dt-summary-list">
      <div class="dt-field-label">{props.label}</div>
      <div class="dt-chips">
        {shown.map((item, i) => (
          <span class="dt-chip" key={i}>
            {item}
          </span>
        ))}
        {rest > 0 && <span class="dt-chip dt-chip-dim">+{rest}</span>}
      </div>
    </div>
  );
}

function Preview({ form }: StepProps) {
  const place = [form.location_city, form.location_country].filter((v) => v.trim()).join(', ') || 'Anywhere';
  return (
    <>
      <StepHead title="Ready to Match" line="Review your profile. Kivo will use all of this to find your person." />
      <div class="dt-summary">
        <div class="dt-summary-line">
          {form.age_range} · {GENDER_LABEL[form.gender] ?? form.gender}
        </div>
        <div class="dt-summary-line">{place}</div>
        <div class="dt-summary-line">Looking for: {form.relationship_goal.replace('_', ' ')}</div>
        {form.kivo_bio && <p class="dt-summary-bio">“{form.kivo_bio}”</p>}
        <SummaryList label={`Interests (${form.interests.length})`} items={form.interests} limit={8} />
        <SummaryList label={`Values (${form.values.length})`} items={form.values} />
        <SummaryList label="Humor" items={form.humor_style} />
        <SummaryList label="Love languages" items={form.love_languages} />
        <SummaryList label="Deal breakers" items={form.deal_breakers} />
        <div class="dt-summary-facts">
          <span>Sharing: {form.share_level}</span>
          <span>Pace: {form.match_pace}</span>
          <span>Social: {form.social_style}</span>
        </div>
      </div>
      <p class="dt-consent">
        You may match with AI companions and real people so we can train your Kivo to understand you fully. By continuing you agree to our{' '}
        <a href="/terms">terms</a>.
      </p>
    </>
  );
}

interface StepProps {
  form: SetupForm;
  set: (fields: Partial<SetupForm>) => void;
}

const STEPS = [Basics, Personality, Interests, Values, Lifestyle, Connect, Boundaries, Preview];

export function SetupView(props: SetupViewProps) {
  const { step, form } = props;
  const Step = STEPS[step]!;
  const set = (fields: Partial<SetupForm>) => props.onForm({ ...form, ...fields });
  const blocked = step === 3 && form.values.length < MIN_VALUES;
  return (
    <div class="dt-setup">
      <button type="button" class="dt-link-btn" aria-label="Back to Kivo Dating" onClick={props.onLanding}>
        <ArrowLeft size={15} aria-hidden="true" /> Back
      </button>
      <ol class="dt-progress" aria-label="Setup steps">
        {STEP_NAMES.map((name, i) => (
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
      <section class="dt-step" data-step={step}>
        <Step form={form} set={set} />
      </section>
      <div class="dt-step-nav">
        {step > 0 && (
          <button type="button" class="btn" onClick={() => props.onStep(step - 1)}>
            Back
          </button>
        )}
        {step < LAST_STEP ? (
          <button type="button" class="btn btn-primary" disabled={blocked} onClick={() => props.onStep(step + 1)}>
            Next: {STEP_NAMES[step + 1]} <ArrowRight size={15} aria-hidden="true" />
          </button>
        ) : (
          <button type="button" class="btn btn-primary" disabled={props.finishing} onClick={props.onFinish}>
            <Sparkles size={15} aria-hidden="true" /> Start Kivo Dating
          </button>
        )}
      </div>
    </div>
  );
}
