// Starts the stand-in with every route family. Tests reach each family's state through the
// returned object (`accounts`, `relay`, `dating`, `market`, `admin`).
import { register_accounts } from './accounts';
import { register_admin_analytics } from './admin_analytics';
import { Standin } from './core';
import { register_dating } from './dating';
import { register_device_relay } from './device_relay';
import { register_marketplace_community } from './marketplace_community';

export { STANDIN_PASSWORD, type Fault, type LoggedRequest, type StandinAnswer, type TokenPair } from './core';
export { ADMIN_USER, TEST_USER } from './accounts';
export { HOSTILE_TEXTS } from './marketplace_community';

export type ApiStandin = Awaited<ReturnType<typeof start_api_standin>>;

export async function start_api_standin(port = 0) {
  const standin = new Standin();
  const families = {
    accounts: register_accounts(standin),
    relay: register_device_relay(standin),
    dating: register_dating(standin),
    market: register_marketplace_community(standin),
    admin: register_admin_analytics(standin),
  };
  await standin.listen(port);
  return Object.assign(standin, families);
}
