import type { LucideIcon } from 'lucide-preact';

export interface GridCard {
  icon: LucideIcon;
  title: string;
  text: string;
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
