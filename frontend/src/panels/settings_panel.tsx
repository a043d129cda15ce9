// The settings: two groups of sections (Basic and Advanced), each section a thin face of the
// piece it configures.
import { useEffect, useState } from 'preact/hooks';
import { Check, Loader2, X } from 'lucide-preact';
import type { AccountUser } from '../account/account_client';
import { get_session } from '../account/account_client';
import { CLOUD_MODELS, MAX_MAX_TOKENS, MIN_MAX_TOKENS, test_hosted_key, type CloudConfig } from '../chat/cloud';
import { is_local_server_online } from '../chat/local_model';
import { forced_target } from '../chat/route_switch';
import { is_cloud_reachable } from '../chat/routing';
import { deactivate_profile, get_profile } from '../dating/dating_client';
import { active_profile, type DatingProfile } from '../dating/dating_types';
import { error_text } from '../platform/bridge';
import { privacy_claim } from '../platform/privacy';
import { PermissionsTab } from '../tools/permissions_tab';
import { socket_opens } from './gateway_probe';
import { ModelLibrary } from './model_library';
import { load_channels, place_of_key, SECTIONS, section_of, set_channel_enabled, switch_group, type Group, type Place } from './settings_logic';
import { ProjectWatcherSwitch } from '../agents/project_watcher_switch';
import { AutoReplyFullSettings, AutoReplySettings } from '../behaviours/autoreply_settings';
import { HeartbeatSwitches } from '../behaviours/heartbeat_switches';
import { VoiceWakeSettings } from '../behaviours/voice_wake_settings';
import { Switch, SystemSection } from './system_section';
import './panels.css';

export interface SettingsPanelProps {
  cloudConfig: CloudConfig;
  onSaveCloudConfig: (config: CloudConfig) => Promise<unknown>;
  user: AccountUser;
  initialTab: string | null;
  onOpenBackground?: () => void;
  onOpenCapabilities?: () => void;
}

const OVERVIEW_GATEWAY_LIMIT_MS = 3000;
const CLOUD_MODEL_LABELS: Record<string, string> = {
  'claude-sonnet-4-6': 'Sonnet 4.6 (balanced)',
  'claude-opus-4-6': 'Opus 4.6 (strongest)',
  'claude-haiku-4-5-20251001': 'Haiku 4.5 (fastest)',
};
const PRIVACY_LOCAL_TEXT =
  'Kivo runs entirely on your machine. Conversations, code, and personal data never leave this device unless you explicitly enable Cloud mode. Cloud escalation sends only the current task — never your files, memory, or history.';

function Status(props: { ok: boolean | null }) {
  if (props.ok === null) return <span class="pn-muted">…</span>;
  return (
    <span class={props.ok ? 'pn-ok-text' : 'pn-error-text'}>
      <span class={`pn-dot ${props.ok ? 'pn-dot-online' : 'pn-dot-offline'}`} aria-hidden="true" /> {props.ok ? 'Connected' : 'Offline'}
    </span>
  );
}

function Overview(props: { server: boolean | null; internet: boolean | null; onOpenBackground?: () => void; onOpenCapabilities?: () => void }) {
  const [gateway, set_gateway] = useState<boolean | null>(null);
  useEffect(() => {
    let gone = false;
    void socket_opens(18790, OVERVIEW_GATEWAY_LIMIT_MS).then((ok) => {
      if (!gone) set_gateway(ok);
    });
    return () => {
      gone = true;
    };
  }, []);
  return (
    <>
      <section class="pn-card" aria-labelledby="health-title">
        <h3 id="health-title">System Health</h3>
        <div class="pn-health-grid">
          <div class="pn-health-card" data-card="ollama">
            <div class="pn-row-title">Ollama</div>
            <div class="pn-muted">Local AI runtime</div>
            <Status ok={props.server} />
          </div>
          <div class="pn-health-card" data-card="internet">
            <div class="pn-row-title">Internet</div>
            <div class="pn-muted">Cloud escalation</div>
            <Status ok={props.internet} />
          </div>
          <div class="pn-health-card" data-card="gateway">
            <div class="pn-row-title">Gateway</div>
            <div class="pn-muted">ws://localhost:18790</div>
            {gateway === null ? <span class="pn-muted">…</span> : <span class={gateway ? 'pn-ok-text' : 'pn-error-text'}>{gateway ? 'Running' : 'Offline'}</span>}
          </div>
        </div>
      </section>
      <section class="pn-card" aria-labelledby="launch-title">
        <h3 id="launch-title">Quick Launch</h3>
        <div class="pn-health-grid">
          <button type="button" class="pn-launch" disabled={!props.onOpenCapabilities} onClick={props.onOpenCapabilities}>
            <span class="pn-row-title">Capabilities</span>
            <span class="pn-muted">60+ tools & presets</span>
          </button>
          <button type="button" class="pn-launch" disabled={!props.onOpenBackground} onClick={props.onOpenBackground}>
            <span class="pn-row-title">Background Tasks</span>
            <span class="pn-muted">Briefings & automation</span>
          </button>
        </div>
      </section>
    </>
  );
}

function Models(props: { config: CloudConfig; onConfig: (c: CloudConfig) => void; onSave: () => void; saveError: string }) {
  const [testing, set_testing] = useState(false);
  const [result, set_result] = useState<'success' | 'error' | null>(null);
  const { config } = props;
  return (
    <>
      <section class="pn-card" aria-labelledby="key-title">
        <h3 id="key-title">Anthropic API Key</h3>
        <p class="pn-muted">Optional — for your own billing</p>
        <div class="pn-row">
          <input
            type="password"
            aria-label="Anthropic API Key"
            placeholder="sk-ant-api03-..."
            autoComplete="off"
            value={config.apiKey}
            onInput={(e) => props.onConfig({ ...config, apiKey: e.currentTarget.value })}
          />
          <button
            type="button"
            class="btn btn-small"
            disabled={!config.apiKey || testing}
            onClick={() => {
              set_testing(true);
              set_result(null);
              void test_hosted_key(config.apiKey).then((r) => {
                set_result(r);
                set_testing(false);
              });
            }}
          >
            Test
          </button>
          {testing && <Loader2 size={14} class="pn-spin" aria-label="Testing" />}
          {result === 'success' && <Check size={14} class="pn-mark-ok" role="img" aria-label="Key works" />}
          {result === 'error' && <X size={14} class="pn-mark-fail" role="img" aria-label="Key failed" />}
        </div>
        <p class="pn-hint">
          Get a key at{' '}
          <a href="https://console.anthropic.com" target="_blank" rel="noreferrer">
            console.anthropic.com
          </a>
          . It stays on this machine and is never uploaded.
        </p>
        <label class="pn-field">
          <span>Cloud Model</span>
          <select value={config.model} onChange={(e) => props.onConfig({ ...config, model: e.currentTarget.value })}>
            {CLOUD_MODELS.map((m) => (
              <option key={m} value={m}>
                {CLOUD_MODEL_LABELS[m]}
              </option>
            ))}
          </select>
        </label>
        <label class="pn-field">
          <span>Max Tokens</span>
          <input type="number" min={MIN_MAX_TOKENS} max={MAX_MAX_TOKENS} value={config.maxTokens} onInput={(e) => props.onConfig({ ...config, maxTokens: Number(e.currentTarget.value) })} />
        </label>
        <div class="pn-row">
          <button type="button" class="btn btn-primary btn-small" onClick={props.onSave}>
            Save
          </button>
          {props.saveError && (
            <span class="pn-error-text" role="alert">
              {props.saveError}
            </span>
          )}
        </div>
      </section>
      <section class="pn-card" aria-labelledby="library-title">
        <h3 id="library-title">Local Model Library</h3>
        <ModelLibrary />
      </section>
    </>
  );
}

function Profile({ user }: { user: AccountUser }) {
  const name = user.displayName || 'User';
  return (
    <section class="pn-card" aria-labelledby="account-title">
      <h3 id="account-title">Account</h3>
      <div class="pn-row">
        <span class="pn-avatar" aria-hidden="true">
          {(user.displayName?.[0] ?? '?').toUpperCase()}
        </span>
        <div>
          <div class="pn-row-title">{name}</div>
          <div class="pn-muted">{user.email}</div>
        </div>
      </div>
    </section>
  );
}

function Channels() {
  const [channels, set_channels] = useState(load_channels);
  return (
    <section class="pn-card" aria-labelledby="channels-title">
      <h3 id="channels-title">Channels & Background Tasks</h3>
      <h4>Messaging Channels</h4>
      <ul class="pn-lib-list">
        {channels.map((channel) => (
          <li key={channel.id} class="pn-lib-row" data-channel={channel.id}>
            <span aria-hidden="true">{channel.icon}</span>
            <div class="pn-lib-row-text">
              <span class="pn-row-title">{channel.name}</span>
              {channel.needsSetup && !channel.connected && <span class="pn-muted">{channel.setupText}</span>}
            </div>
            <Switch
              label={channel.name}
              on={channel.enabled}
              disabled={channel.fixed}
              onChange={(on) => {
                set_channel_enabled(channel.id, on);
                set_channels(load_channels());
              }}
            />
          </li>
        ))}
      </ul>
      <h4>Background Tasks</h4>
      <p class="pn-muted">Kivo checks these periodically in the background</p>
      <HeartbeatSwitches />
      <ProjectWatcherSwitch />
    </section>
  );
}

function DatingSummary() {
  const [profile, set_profile] = useState<DatingProfile | null | 'loading'>(() => (get_session() ? 'loading' : null));
  useEffect(() => {
    if (!get_session()) return;
    get_profile()
      .then((reply) => {
        // "No profile yet" is an OK answer with no profile in it; a deactivated one counts as none.
        set_profile(reply.ok ? active_profile(reply.body?.profile) : null);
      })
      .catch(() => set_profile(null));
  }, []);
  return (
    <section class="pn-card" aria-labelledby="dating-title">
      <h3 id="dating-title">Kivo Dating</h3>
      <p class="pn-muted">
        Your Kivo talks to other Kivos to find compatible people. All data is anonymized and you control exactly what gets shared. No swiping, no photos — just genuine compatibility.
      </p>
      {profile === 'loading' ? (
        <p class="pn-muted">Loading...</p>
      ) : profile ? (
        <div>
          <div class="pn-row-title">{profile.display_alias || 'Your Profile'}</div>
          <p class="pn-muted">
            Share level: {profile.share_level || 'balanced'} · <span class="pn-ok-text">Active</span>
          </p>
          <dl class="pn-facts">
            <dt>Location</dt>
            <dd>{profile.location_city || 'Not set'}</dd>
            <dt>Match pace</dt>
            <dd>{profile.match_pace || 'standard'}</dd>
            <dt>Hidden topics</dt>
            <dd>{profile.hidden_topics.length} blocked</dd>
          </dl>
          <div class="pn-row">
            <a class="btn btn-small" href="/dating">
              Open Dating Dashboard
            </a>
            <button
              type="button"
              class="btn btn-small"
              onClick={() => {
                if (!window.confirm('Deactivate your dating profile? Your Kivos will stop matching.')) return;
                void deactivate_profile()
                  .catch(() => {})
                  .then(() => set_profile(null));
              }}
            >
              Deactivate profile
            </button>
          </div>
        </div>
      ) : (
        <div>
          <p class="pn-row-title">No dating profile yet</p>
          <a class="btn btn-small" href="/dating">
            Set Up Kivo Dating
          </a>
          <p class="pn-muted">Your Kivo will find compatible people for you</p>
        </div>
      )}
    </section>
  );
}

function Privacy() {
  return (
    <section class="pn-card" aria-labelledby="privacy-title">
      <h3 id="privacy-title">Privacy</h3>
      <div class="pn-privacy-box">
        <div class="pn-row-title">Privacy First</div>
        <p data-claim="privacy_box">{privacy_claim(forced_target(), PRIVACY_LOCAL_TEXT, 'privacy_box')}</p>
      </div>
      <h4>Local data locations</h4>
      <dl class="pn-facts">
        <dt>Memory</dt>
        <dd>
          <code>~/.kivo/memory.db</code>
        </dd>
        <dt>Training data</dt>
        <dd>
          <code>~/.kivo/training_data/</code>
        </dd>
        <dt>Conversations</dt>
        <dd>
          <code>~/.kivo/conversations.db</code>
        </dd>
        <dt>Settings</dt>
        <dd>
          <code>localStorage</code>
        </dd>
      </dl>
    </section>
  );
}

export function SettingsPanel(props: SettingsPanelProps) {
  const [place, set_place] = useState<Place>(() => place_of_key(props.initialTab));
  const [config, set_config] = useState<CloudConfig>(props.cloudConfig);
  const [save_error, set_save_error] = useState('');
  const [server, set_server] = useState<boolean | null>(null);
  const [internet, set_internet] = useState<boolean | null>(null);

  useEffect(() => {
    set_place(place_of_key(props.initialTab));
  }, [props.initialTab]);

  // The key arrives from the protected store after start-up, and a save hands back what it stored.
  useEffect(() => {
    set_config(props.cloudConfig);
  }, [props.cloudConfig]);

  useEffect(() => {
    let gone = false;
    void is_local_server_online()
      .catch(() => false)
      .then((ok) => !gone && set_server(ok));
    void is_cloud_reachable()
      .catch(() => false)
      .then((ok) => !gone && set_internet(ok));
    return () => {
      gone = true;
    };
  }, []);

  const save = () => {
    set_save_error('');
    props.onSaveCloudConfig(config).catch((error: unknown) => set_save_error(error_text(error)));
  };

  const section = section_of(place.section);
  const other: Group = place.group === 'basic' ? 'advanced' : 'basic';
  const body = (() => {
    switch (place.section) {
      case 'overview':
        return <Overview server={server} internet={internet} onOpenBackground={props.onOpenBackground} onOpenCapabilities={props.onOpenCapabilities} />;
      case 'models':
        return <Models config={config} onConfig={set_config} onSave={save} saveError={save_error} />;
      case 'messaging':
        return (
          <>
            <section class="pn-card" aria-labelledby="autoreply-title">
              <div class="pn-row pn-row-between">
                <h3 id="autoreply-title">iMessage Auto-Reply</h3>
                <button type="button" class="btn btn-small btn-ghost" onClick={() => set_place({ group: 'advanced', section: 'automation' })}>
                  Advanced
                </button>
              </div>
              <AutoReplySettings onAdvanced={() => set_place({ group: 'advanced', section: 'automation' })} />
            </section>
            <section class="pn-card" aria-labelledby="voicewake-title">
              <h3 id="voicewake-title">Voice Wake</h3>
              <VoiceWakeSettings />
            </section>
          </>
        );
      case 'profile':
        return <Profile user={props.user} />;
      case 'automation':
        return (
          <>
            <section class="pn-card" aria-labelledby="autoreply-full-title">
              <h3 id="autoreply-full-title">iMessage Auto-Reply</h3>
              <AutoReplyFullSettings />
            </section>
            <Channels />
          </>
        );
      case 'permissions':
        return <PermissionsTab />;
      case 'system':
        return <SystemSection signedIn={!!props.user} />;
      case 'dating-privacy':
        return (
          <>
            <DatingSummary />
            <Privacy />
          </>
        );
    }
  })();

  return (
    <div class="pn-settings-frame" data-section={place.section}>
      <div class="pn-settings-bar">
        <div class="segmented" role="group" aria-label="Settings group">
          {(['basic', 'advanced'] as const).map((group) => (
            <button type="button" key={group} class={`seg ${place.group === group ? 'seg-active' : ''}`} aria-pressed={place.group === group} onClick={() => set_place(switch_group(place, group))}>
              {group === 'basic' ? 'Basic' : 'Advanced'}
            </button>
          ))}
        </div>
        <kbd class="pn-esc-hint" aria-hidden="true">
          ESC
        </kbd>
      </div>
      <div class="pn-settings-columns">
        <nav class="pn-settings-nav" aria-label={place.group === 'basic' ? 'Essential' : 'Power User'}>
          <div class="pn-settings-nav-head">{place.group === 'basic' ? 'Essential' : 'Power User'}</div>
          {SECTIONS[place.group].map((s) => (
            <button
              type="button"
              key={s.key}
              class={`pn-settings-nav-item ${s.key === place.section ? 'pn-settings-nav-active' : ''}`}
              aria-current={s.key === place.section ? 'page' : undefined}
              onClick={() => set_place({ group: place.group, section: s.key })}
            >
              <span aria-hidden="true">{s.icon}</span> {s.label}
            </button>
          ))}
          <button type="button" class="pn-settings-nav-other" onClick={() => set_place(switch_group(place, other))}>
            {other === 'advanced' ? (
              <>
                <span class="pn-row-title">→ Advanced</span>
                <span class="pn-muted">Permissions, automation,</span>
                <span class="pn-muted">system & dating</span>
              </>
            ) : (
              <>
                <span class="pn-row-title">← Basic</span>
                <span class="pn-muted">Models, messaging,</span>
                <span class="pn-muted">profile & overview</span>
              </>
            )}
          </button>
        </nav>
        <div class="pn-settings-content">
          <h3 class="pn-settings-section-title">{section.label}</h3>
          <p class="pn-muted">{section.description}</p>
          {body}
        </div>
      </div>
    </div>
  );
}
