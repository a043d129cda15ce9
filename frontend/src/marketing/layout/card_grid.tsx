import type { LucideIcon } from 'lucide-preact';
import type { Lang } from '../links';
import type { Localized } from '../page_modules';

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

// A grid of icon cards, the information pages' usual way to list abilities.
export function CardGrid({ cards, columns = 3 }: { cards: readonly GridCard[]; columns?: 2 | 3 | 4 }) {
  return (
    <ul class={`mk-grid card-grid card-grid-${columns}`}>
      {cards.map((card) => (
        <li key={card.title} class="mk-card">
          <span class="mk-card-icon" aria-hidden="true">
            <card.icon size={20} />
          </span>
          <h3>{card.title}</h3>
          <p class="mk-dim">{card.text}</p>
        </li>
      ))}
    </ul>
  );
}
