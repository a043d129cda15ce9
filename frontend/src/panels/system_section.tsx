// The settings' System section: self-directed mode, remote access through the maker's relay
// with pairing, and the local gateway card.
import { useEffect, useState } from 'preact/hooks';
import { Loader2, RefreshCw } from 'lucide-preact';
import { get_session } from '../account/account_client';
import { SITE_URL } from '../env';
import { is_desktop_app } from '../platform/bridge';
import { read_gateway_token, relay_configure, relay_get_fingerprint, relay_status, restart_gateway } from '../platform/commands';
import { set_self_directed } from '../agents/autonomous';
import { read_flag } from '../platform/storage';
import { service_fetch, read_json_body, error_field } from '../platform/service';
import { STORAGE_KEYS } from '../platform/storage_keys';
import { find_gateway_port } from './gateway_probe';
import { pairing_code } from './settings_logic';

const PAIR_POLL_MS = 5000;
const GATEWAY_LIMIT_MS = 2000;
const RESTART_WAIT_MS = 2000;
// The maker's web chat page, where a pairing starts.
const WEB_CHAT = `${SITE_URL}/chat`;

export function Switch(props: { label: string; on: boolean; disabled?: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      class={`pn-switch ${props.on ? 'pn-switch-on' : ''}`}
      aria-checked={props.on}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.on)}
    >
      <span class="pn-switch-knob" />
    </button>
  );
}

function AutonomousMode() {
  const [on, set_on] = useState(() => read_flag(STORAGE_KEYS.self_directed));
  return (
    <section class="pn-card" aria-labelledby="autonomous-title">
      <h3 id="autonomous-title">Autonomous Mode</h3>
      <div class="pn-row pn-row-between">
        <div>
          <div class="pn-row-title">Self-directed mode</div>
          <p class="pn-muted">
            When the Loop queue is empty, Kivo generates her own next goal from memory, observations, and calendar. Runs only during idle time. Use with caution.
          </p>
        </div>
        <Switch
          label="Self-directed mode"
          on={on}
          onChange={(next) => {
            set_self_directed(next);
            set_on(next);
          }}
        />
      </div>
      {on && <p class="pn-warn-text">⚠ Kivo will act autonomously without prompting.</p>}
      <p class="pn-muted">Goal-directed Loop mode is always available via the ∞ button in the chat input regardless of this setting.</p>
    </section>
  );
}

type PairState = 'idle' | 'confirming' | 'success' | 'error';

interface Relay {
  enabled: boolean;
  connected: boolean;
  deviceId: string | null;
}

function RemoteAccess() {
  const desktop = is_desktop_app();
  const [relay, set_relay] = useState<Relay>({ enabled: false, connected: false, deviceId: null });
  const [fingerprint, set_fingerprint] = useState<string | null>(null);
  const [pending, set_pending] = useState(false);
  const [code, set_code] = useState('');
  const [state, set_state] = useState<PairState>('idle');
  const [error, set_error] = useState('');
  // After a pairing the account knows the device; the relay may still refuse to carry commands.
  const [relay_ready, set_relay_ready] = useState(false);

  useEffect(() => {
    if (!desktop) return;
    relay_status()
      .then((value) => {
        const status = value as Partial<Relay> | null;
        set_relay({ enabled: status?.enabled === true, connected: status?.connected === true, deviceId: typeof status?.deviceId === 'string' ? status.deviceId : null });
      })
      .then(() => relay_get_fingerprint())
      .then((value) => set_fingerprint(typeof value === 'string' && value ? value : null))
      .catch(() => {});
  }, [desktop]);

  useEffect(() => {
    if (!desktop || !get_session()) return;
    let gone = false;
    const poll = () => {
      service_fetch('/api/device/pair/pending', { access_token: get_session() })
        .then(async (response) => {
          if (!response.ok) return;
          const body = await read_json_body(response);
          if (!gone && body.json && body.value && typeof body.value === 'object') set_pending((body.value as { hasPending?: unknown }).hasPending === true);
        })
        .catch(() => {});
    };
    poll();
    const timer = setInterval(poll, PAIR_POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [desktop]);

  if (!desktop) {
    return (
      <section class="pn-card" aria-labelledby="remote-title">
        <h3 id="remote-title">Remote Access</h3>
        <p>Remote Access is only available in the desktop app.</p>
        <p class="pn-muted">Download Kivo for Mac or Windows to enable this.</p>
      </section>
    );
  }

  const configure = async (enabled: boolean, deviceId: string | null): Promise<boolean> => {
    try {
      await relay_configure(get_session(), enabled, deviceId);
      return true;
    } catch {
      return false;
    }
  };

  const pair = async () => {
    if (code.length < 6) {
      set_state('error');
      set_error('Enter the 6-digit code from the Kivo web chat page.');
      return;
    }
    set_state('confirming');
    set_error('');
    let device_id: string | null = null;
    try {
      const response = await service_fetch('/api/device/pair/confirm', {
        method: 'POST',
        access_token: get_session(),
        body: { code, deviceFingerprint: fingerprint, deviceName: window.location.hostname || 'My Mac' },
      });
      const body = await read_json_body(response);
      const value = body.json ? body.value : null;
      if (!response.ok) {
        set_state('error');
        set_error(error_field(value) ?? 'Pairing failed');
        return;
      }
      const id = value && typeof value === 'object' ? (value as { deviceId?: unknown }).deviceId : undefined;
      device_id = typeof id === 'string' ? id : null;
    } catch {
      set_state('error');
      set_error('Connection failed. Check your internet.');
      return;
    }
    set_relay((r) => ({ ...r, deviceId: device_id }));
    set_code('');
    const ok = await configure(true, device_id);
    if (ok) set_relay((r) => ({ ...r, enabled: true }));
    set_relay_ready(ok);
    set_state('success');
  };

  const status = relay.connected ? 'Connected to relay server' : relay.enabled ? 'Connecting...' : 'Disabled — enable to access this Mac remotely';
  return (
    <section class="pn-card" aria-labelledby="remote-title">
      <div class="pn-row pn-row-between">
        <div>
          <h3 id="remote-title">Remote Access</h3>
          <p class="pn-muted">{status}</p>
        </div>
        <Switch
          label="Remote access"
          on={relay.enabled}
          onChange={(next) => {
            void configure(next, relay.deviceId).then((ok) => {
              if (ok) set_relay((r) => ({ ...r, enabled: next }));
            });
          }}
        />
      </div>
      {fingerprint && (
        <p class="pn-muted">
          Device fingerprint: <code>{fingerprint.slice(0, 12)}...</code>
        </p>
      )}
      <h4>Pair with Kivo Web</h4>
      {pending && state !== 'success' ? (
        <p class="pn-notice">Pairing request detected!</p>
      ) : (
        <p class="pn-muted">
          Start pairing on the <a href={WEB_CHAT} target="_blank" rel="noreferrer">Kivo web chat page</a> and type the 6-digit code shown there.
        </p>
      )}
      <div class="pn-row">
        <input
          aria-label="Pairing code"
          inputMode="numeric"
          placeholder="000000"
          value={code}
          onInput={(e) => {
            const next = pairing_code(e.currentTarget.value);
            e.currentTarget.value = next;
            set_code(next);
            set_state('idle');
            set_error('');
          }}
        />
        <button type="button" class="btn btn-small" disabled={code.length !== 6 || state === 'confirming'} onClick={() => void pair()}>
          {state === 'confirming' ? <Loader2 size={13} class="pn-spin" /> : null} Pair
        </button>
      </div>
      {state === 'error' && (
        <p class="pn-error-text" role="alert">
          {error}
        </p>
      )}
      {state === 'success' && (
        <p class={relay_ready ? 'pn-ok-text' : 'pn-warn-text'} role="status">
          {relay_ready ? 'Paired successfully! Remote access is now active.' : 'Paired with your account, but this desktop build cannot accept remote commands yet.'}
        </p>
      )}
    </section>
  );
}

type GatewayStatus = 'checking' | 'online' | 'offline';

function LocalGateway() {
  const [status, set_status] = useState<GatewayStatus>('checking');
  const [token, set_token] = useState<string | null>(null);
  const [restarting, set_restarting] = useState(false);

  const check = async () => {
    set_status('checking');
    const port = await find_gateway_port(GATEWAY_LIMIT_MS);
    set_status(port === null ? 'offline' : 'online');
    try {
      const value = await read_gateway_token();
      if (typeof value === 'string') set_token(value);
    } catch {
      // keep what was known
    }
  };
  useEffect(() => {
    void check();
  }, []);

  const restart = async () => {
    set_restarting(true);
    try {
      await restart_gateway();
      await new Promise((ok) => setTimeout(ok, RESTART_WAIT_MS));
      await check();
    } catch (error) {
      console.error('[Gateway] Restart failed:', error);
    } finally {
      set_restarting(false);
    }
  };

  const text = status === 'online' ? 'Running' : status === 'offline' ? 'Not running' : 'Checking...';
  return (
    <section class="pn-card" aria-labelledby="gateway-title">
      <h3 id="gateway-title">Local Gateway</h3>
      <p class="pn-muted">Always-on access on localhost:18790</p>
      <p class="pn-row" data-gateway={status}>
        <span class={`pn-dot pn-dot-${status}`} aria-hidden="true" /> {text}
        {status === 'online' && token && <code class="pn-muted">{token.slice(0, 8)}...</code>}
      </p>
      <div class="pn-row">
        {status === 'offline' && (
          <button type="button" class="btn btn-small" disabled={restarting} onClick={() => void restart()}>
            {restarting ? 'Restarting...' : 'Restart Gateway'}
          </button>
        )}
        <button type="button" class="btn btn-small" onClick={() => void check()}>
          <RefreshCw size={13} /> Refresh
        </button>
      </div>
    </section>
  );
}

export function SystemSection(props: { signedIn: boolean }) {
  return (
    <>
      <AutonomousMode />
      {props.signedIn ? (
        <RemoteAccess />
      ) : (
        <section class="pn-card">
          <h3>Remote Access</h3>
          <p class="pn-muted">Sign in to enable remote access.</p>
        </section>
      )}
      <LocalGateway />
    </>
  );
}
