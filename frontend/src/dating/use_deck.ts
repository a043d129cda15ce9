// The discovery deck shared by the dating page and the main page's dating panel: the service's
// candidates, or example profiles when it offers none or cannot be reached, so the deck is
// never empty.
import { useCallback, useRef, useState } from 'preact/hooks';
import { get_discover, swipe, type SwipeAction } from './dating_client';
import { read_discover_profiles, type DiscoverProfile } from './dating_types';
import { is_example_profile, select_example_profiles } from './example_profiles';

export interface Deck {
  cards: DiscoverProfile[];
  position: number;
  examples: boolean;
  loading: boolean;
  swiping: SwipeAction | null;
  current: DiscoverProfile | null;
  load: () => Promise<void>;
  swipe: (action: SwipeAction) => Promise<void>;
}

export function use_deck(onMutual: (card: DiscoverProfile) => void): Deck {
  const [cards, set_cards] = useState<DiscoverProfile[]>([]);
  const [position, set_position] = useState(0);
  const [examples, set_examples] = useState(false);
  const [loading, set_loading] = useState(false);
  const [swiping, set_swiping] = useState<SwipeAction | null>(null);
  const in_flight = useRef(false);
  const now = useRef({ cards, position });
  now.current = { cards, position };
  const mutual = useRef(onMutual);
  mutual.current = onMutual;

  const load = useCallback(async () => {
    set_loading(true);
    let real: DiscoverProfile[] = [];
    try {
      const reply = await get_discover();
      if (reply.ok) real = read_discover_profiles(reply.body?.profiles);
    } catch {
      // no reply: examples below
    }
    set_cards(real.length > 0 ? real : select_example_profiles(20));
    set_examples(real.length === 0);
    set_position(0);
    set_loading(false);
  }, []);

  const act = useCallback(
    async (action: SwipeAction) => {
      const { cards, position } = now.current;
      const card = cards[position];
      if (!card || in_flight.current) return;
      in_flight.current = true;
      set_swiping(action);
      if (!is_example_profile(card)) {
        try {
          const reply = await swipe(card.id, action);
          if (reply.ok && reply.body?.mutual === true) mutual.current(card);
        } catch {
          // ignored: the deck moves on
        }
      }
      if (position + 1 < cards.length) set_position(position + 1);
      else await load();
      in_flight.current = false;
      set_swiping(null);
    },
    [load],
  );

  return { cards, position, examples, loading, swiping, current: cards[position] ?? null, load, swipe: act };
}
