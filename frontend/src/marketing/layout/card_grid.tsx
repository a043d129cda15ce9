import type { LucideIcon } from 'lucide-preact';
import type { Lang } from '../links';
import type { Localized } from '../page_modules';
import type { Faq } from '../structured_data';

export interface GridCard {
  icon: LucideIcon;
  title: string;
  text: string;
}

// A card's title and text in one language.
export type CardTexts = readonly [title: string, text: string];

// Cards whose icon (and whatever else their page needs, such as a style) is written once and
// whose texts come per language.
export type LocalCards<Facts = unknown> = ReadonlyArray<{ icon: LucideIcon } & Facts & Localized<CardTexts>>;

// The cards that have texts in `lang`, as the page shows them.
export function cards_in<Facts>(cards: LocalCards<Facts>, lang: Lang): Array<GridCard & Facts> {
  return cards.flatMap(({ en, sv, ...facts }) => {
    const texts = lang === 'en' ? en : sv;
    return texts ? [{ ...(facts as { icon: LucideIcon } & Facts), title: texts[0], text: texts[1] }] : [];
  });
}

// One icon card of a list; `style` is a class of its own beside `mk-card`.
export function IconCard({ card, style }: { card: GridCard; style?: string }) {
  return (
    <li class={style ? `mk-card ${style}` : 'mk-card'}>
      <span class="mk-card-icon" aria-hidden="true">
        <card.icon size={20} />
      </span>
      <h3>{card.title}</h3>
      <p class="mk-dim">{card.text}</p>
    </li>
  );
}

// A grid of icon cards, the information pages' usual way to list abilities.
export function CardGrid({ cards, columns = 3 }: { cards: readonly GridCard[]; columns?: 2 | 3 | 4 }) {
  return (
    <ul class={`mk-grid card-grid card-grid-${columns}`}>
      {cards.map((card) => (
        <IconCard key={card.title} card={card} />
      ))}
    </ul>
  );
}

// The lists the information pages and the Swedish landing share, fed by each language's texts.

// Numbered steps, each a title and a line.
export function StepList({ steps, class: list_class }: { steps: readonly CardTexts[]; class: string }) {
  return (
    <ol class={list_class}>
      {steps.map(([step, text], index) => (
        <li key={step} class="mk-card">
          <span class="step-number">{index + 1}</span>
          <h3>{step}</h3>
          <p class="mk-dim">{text}</p>
        </li>
      ))}
    </ol>
  );
}

// The three permission levels, each card styled by its level.
export function PermissionLevels({ levels }: { levels: ReadonlyArray<GridCard & { class: string }> }) {
  return (
    <ul class="mk-permission-levels">
      {levels.map((level) => (
        <IconCard key={level.title} card={level} style={level.class} />
      ))}
    </ul>
  );
}

// The cycle's stages in order; `stage` names the n-th stage in the page's language.
export function CycleList(props: { stages: readonly GridCard[]; stage: (n: number) => string; heading: 'h2' | 'h3'; heading_class?: string }) {
  const Heading = props.heading;
  return (
    <ol class="cycle">
      {props.stages.map((stage, index) => (
        <li key={stage.title} class="mk-card">
          <span class="mk-card-icon" aria-hidden="true">
            <stage.icon size={20} />
          </span>
          <span class="cycle-stage">{props.stage(index + 1)}</span>
          <Heading class={props.heading_class}>{stage.title}</Heading>
          <p class="mk-dim">{stage.text}</p>
        </li>
      ))}
    </ol>
  );
}

export function FaqList({ questions }: { questions: readonly Faq[] }) {
  return (
    <div class="faq">
      {questions.map((q) => (
        <div class="faq-item" key={q.question}>
          <h3>{q.question}</h3>
          <p>{q.answer}</p>
        </div>
      ))}
    </div>
  );
}
