// The current user: determined once at load, again on every "SIGNED_IN", none on "SIGNED_OUT".
import { useCallback, useEffect, useState } from 'preact/hooks';
import { get_current_user, on_auth_change, type AccountUser } from '../account/account_client';

export function use_account() {
  const [determining, set_determining] = useState(true);
  const [user, set_user] = useState<AccountUser | null>(null);

  const refresh = useCallback(async () => {
    const current = await get_current_user();
    set_user(current);
    set_determining(false);
  }, []);

  useEffect(() => {
    void refresh();
    return on_auth_change((event) => {
      if (event === 'SIGNED_IN') void refresh();
      else set_user(null);
    });
  }, [refresh]);

  return { determining, user, refresh, signedOut: () => set_user(null) };
}
