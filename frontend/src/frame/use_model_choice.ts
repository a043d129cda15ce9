// The model the user picked in the sidebar's menu (a tier or another installed model) and the
// installed models the menu lists, read each time it opens.
import { useEffect, useState } from 'preact/hooks';
import { list_local_models } from '../chat/local_model';
import { set_chat_override, type TierName } from '../chat/model_tiers';

export function use_model_choice() {
  const [tier, set_tier] = useState<TierName | null>(null);
  const [other, set_other] = useState<string | null>(null);
  const [installed, set_installed] = useState<string[]>([]);
  const [menu_open, set_menu_open] = useState(false);

  useEffect(() => {
    if (menu_open) void list_local_models().then((models) => set_installed(models.map((m) => m.name)));
  }, [menu_open]);

  return {
    tier,
    other,
    installed,
    menu_open,
    set_menu_open,
    pick_tier: (chosen: TierName) => {
      set_tier(chosen);
      set_other(null);
      set_chat_override(chosen);
    },
    pick_other: (name: string) => {
      set_other(name);
      set_tier(null);
    },
  };
}
