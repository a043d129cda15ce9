// The alert bar's cards: at most five, newest first.
import { useCallback, useState } from 'preact/hooks';
import type { AlertCard } from '../behaviours/heartbeat';
import { push_alert } from './frame_logic';

export function use_alerts() {
  const [cards, set_cards] = useState<AlertCard[]>([]);
  const add = useCallback((card: AlertCard) => set_cards((list) => push_alert(list, card)), []);
  const remove = useCallback((card: AlertCard) => set_cards((list) => list.filter((c) => c.id !== card.id)), []);
  return { cards, add, remove };
}
