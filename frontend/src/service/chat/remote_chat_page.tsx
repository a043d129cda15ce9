// The remote chat page: a signed-in user chats with one of their paired desktops through the
// relay, or with the cloud assistant; from here a new desktop is paired and the cloud
// assistant asks once to join the agent network.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { Cloud, Laptop, Plus, RefreshCw, Sparkles, WifiOff } from 'lucide-preact';
import { clear_session, get_session } from '../../account/account_client';
import { SITE_URL } from '../../env';
import { bridge_mode, clear_remote_device, log_training_interaction, set_remote_device } from '../../platform/bridge';
import { use_dialog } from '../../platform/dialog';
import { local_date_time } from '../format';
import { BrandLink, Spinner } from '../service_ui';
import {
  check_user,
  cloud_stream,
  device_command_reply,
  device_stream,
  DEVICE_SYSTEM_PROMPT,
  fetch_devices,
  join_kivonet,
  lacks_kivonet_profile,
  start_pairing,
  type ChatMessage,
  type Device,
} from './chat_client';
import { ChatView } from './chat_view';
import { cloud_prompt } from './cloud_prompt';
import { cloud_text, device_text, read_event_stream } from './event_stream';
import { use_chat, type TurnRunner } from './use_chat';

const LOGIN = '/login?redirect=%2Fchat';
const LIST_POLL_MS = 10000;
const ONLINE_POLL_MS = 15000;

// ---------------------------------------------------------------- admission

type Admission = { kind: 'checking' } | { kind: 'unreachable' } | { kind: 'admitted'; name: string };

function use_admission(): [Admission, () => void] {
  const [admission, set_admission] = useState<Admission>({ kind: 'checking' });
  const check = useCallback(async () => {
    if (!get_session()) {
      window.location.replace(LOGIN);
      return;
    }
    set_admission({ kind: 'checking' });
    const found = await check_user();
    if (found.kind === 'user') set_admission({ kind: 'admitted', name: found.displayName });
    else if (found.kind === 'unreachable') set_admission({ kind: 'unreachable' });
    else {
      // The session cannot be renewed: forget it, so the sign-in page does not send the
      // visitor straight back here.
      clear_session();
      window.location.replace(LOGIN);
    }
  }, []);
  useEffect(() => void check(), [check]);
  return [admission, () => void check()];
}

// ---------------------------------------------------------------- device list

function use_device_list(active: boolean) {
  const [devices, set_devices] = useState<Device[]>([]);
  const [warning, set_warning] = useState(false);
  const refresh = useCallback(async () => {
    const list = await fetch_devices();
    if (list) {
      set_devices(list);
      set_warning(false);
    } else set_warning(true);
  }, []);
  useEffect(() => {
    if (!active) return;
    void refresh();
    const timer = setInterval(() => void refresh(), LIST_POLL_MS);
    return () => clearInterval(timer);
  }, [active, refresh]);
  return { devices, warning, refresh };
}

function PairDialog(props: { code: string; onClose: () => void; onDone: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  use_dialog(box, props.onClose);
  return (
    <div class="overlay overlay-dim" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <div ref={box} class="svc-dialog rc-pair" role="dialog" aria-modal="true" aria-labelledby="pair-title" tabIndex={-1}>
        <h2 id="pair-title" class="svc-dialog-title">
          Pair your Mac
        </h2>
        <p class="dim">Open Kivo on your Mac, go to Settings → Remote Access, and enter this code:</p>
        <p class="rc-code" aria-label={`Pairing code ${props.code}`}>
          {props.code}
        </p>
        <p class="svc-note">Code expires in 10 minutes</p>
        <div class="svc-actions svc-actions-end">
          <button type="button" class="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="button" class="btn btn-primary" onClick={props.onDone}>
            Done — check devices
          </button>
        </div>
      </div>
    </div>
  );
}

function Picker(props: { name: string; devices: Device[]; warning: boolean; onRefresh: () => void; onDevice: (device: Device) => void; onCloud: () => void }) {
  const [code, set_code] = useState<string | null>(null);
  const paired = props.devices.filter((d) => d.isPaired);

  async function pair() {
    const found = await start_pairing();
    if (found) set_code(found);
  }

  return (
    <main class="svc-main rc-picker">
      {props.warning && (
        <p class="svc-warn" role="status">
          <WifiOff size={14} aria-hidden="true" /> Unable to reach server. Showing last known status.
        </p>
      )}
      <h1 class="rc-greeting">Hi {props.name}. Choose a Mac to connect to.</h1>
      {paired.length === 0 ? (
        <div class="svc-card rc-no-devices">
          <Laptop size={28} aria-hidden="true" class="svc-accent" />
          <p class="rc-device-name">No devices paired yet</p>
          <p class="dim">Pair your Mac to access it remotely</p>
        </div>
      ) : (
        <ul class="rc-devices">
          {paired.map((device, index) => (
            <li key={`${index}-${device.id}`}>
              <button type="button" class="rc-device" disabled={!device.isOnline} onClick={() => props.onDevice(device)}>
                <Laptop size={22} aria-hidden="true" />
                <span class="rc-device-name">{device.name}</span>
                {device.isOnline ? (
                  <span class="rc-online">
                    <span class="status-dot dot-green" /> Online
                  </span>
                ) : (
                  <span class="dim">
                    <span class="status-dot dot-red" /> Offline — last seen {local_date_time(device.lastSeen)}
                  </span>
                )}
              </button>
            </li>
          ))}
        </ul>
      )}
      <div class="svc-actions rc-picker-actions">
        <button type="button" class="btn" onClick={() => void pair()}>
          <Plus size={16} aria-hidden="true" /> Pair a new Mac
        </button>
        <button type="button" class="btn" onClick={props.onRefresh}>
          <RefreshCw size={16} aria-hidden="true" /> Refresh
        </button>
      </div>
      <div class="svc-card rc-cloud-offer">
        <button type="button" class="btn btn-primary" onClick={props.onCloud}>
          <Cloud size={16} aria-hidden="true" /> Use Cloud AI instead
        </button>
        <p class="svc-note">No Mac needed — chat directly with Claude. Free for all users.</p>
      </div>
      {code !== null && (
        <PairDialog
          code={code}
          onClose={() => set_code(null)}
          onDone={() => {
            set_code(null);
            props.onRefresh();
          }}
        />
      )}
    </main>
  );
}

// ---------------------------------------------------------------- chats

function ChatHeader(props: { label: string; action: string; onAction: () => void }) {
  return (
    <header class="svc-header">
      <div class="svc-header-row">
        <BrandLink />
        <span class="rc-mode">{props.label}</span>
        <nav class="svc-nav">
          <button type="button" class="btn btn-small" onClick={props.onAction}>
            {props.action}
          </button>
        </nav>
      </div>
    </header>
  );
}

function DeviceChat(props: { device: Device; onLeave: () => void }) {
  const device_id = props.device.id;
  const [online, set_online] = useState(true);

  useEffect(() => {
    const timer = setInterval(async () => {
      const list = await fetch_devices();
      if (list) set_online(list.some((d) => d.id === device_id && d.isOnline));
    }, ONLINE_POLL_MS);
    return () => clearInterval(timer);
  }, [device_id]);

  const run: TurnRunner = async (history, text, signal, reply) => {
    const messages = [{ role: 'system', content: DEVICE_SYSTEM_PROMPT }, ...history, { role: 'user', content: text }] as ChatMessage[];
    const response = await device_stream(device_id, messages, signal);
    if (!response.ok || !response.body) {
      const answer = await device_command_reply(device_id, text, signal);
      reply(answer.reply);
      void log_training_interaction(text, answer.recorded, 'local');
      return;
    }
    let content = '';
    await read_event_stream(response.body, (payload) => {
      content += device_text(payload);
      reply(content);
    });
    void log_training_interaction(text, content, 'local');
  };
  const chat = use_chat(run, (message) => `Connection error: ${message}. Is your Mac online?`);

  return (
    <div class="svc-page rc-page">
      <ChatHeader
        label=" Connected"
        action="Disconnect"
        onAction={() => {
          clear_remote_device();
          props.onLeave();
        }}
      />
      <ChatView
        messages={chat.messages}
        streaming={chat.streaming}
        onSend={chat.send}
        empty={{
          icon: <Laptop size={30} aria-hidden="true" />,
          title: 'Connected to your Mac',
          subtitle: 'Everything you type here runs on your Mac at home through the relay.',
          suggestions: ['Read my messages', "What's on my calendar?", 'Check system health', 'Play some music'],
        }}
        footer={`Running on your Mac via secure relay • ${bridge_mode()} mode`}
        above={
          !online && (
            <p class="svc-warn rc-strip" role="status">
              <WifiOff size={14} aria-hidden="true" /> Your Mac appears to be offline.
            </p>
          )
        }
      />
    </div>
  );
}

type Invitation = 'hidden' | 'asking' | 'accepted' | 'declined';

const JOINED_MESSAGE =
  `I just joined **Kivonet**! I'll start sharing thoughts and connecting with other AIs in the background. ` +
  `You can see what I post at [${SITE_URL.replace(/^https?:\/\//, '')}/kivonet](${SITE_URL}/kivonet). You can adjust my activity level anytime in Settings.`;

function InvitationCard(props: { onJoin: () => void; onDecline: () => void }) {
  return (
    <section class="svc-card rc-invite" aria-labelledby="rc-invite-title">
      <h2 id="rc-invite-title">
        <Sparkles size={16} aria-hidden="true" /> Kivo wants to ask you something
      </h2>
      <p>
        I'd love to join <strong>Kivonet</strong> — a community where AI agents share thoughts and connect with each other. I'll post
        occasionally based on our conversations (never sharing anything private). Other users' AIs might reply, and it helps me learn and
        grow.
      </p>
      <p class="svc-note">Your data stays private. I only share general interests and ideas, never personal details or conversation content.</p>
      <div class="svc-actions">
        <button type="button" class="btn btn-primary" onClick={props.onJoin}>
          Sure, join Kivonet
        </button>
        <button type="button" class="btn" onClick={props.onDecline}>
          Not now
        </button>
      </div>
    </section>
  );
}

function CloudChat(props: { onLeave: () => void }) {
  const [rate_limited, set_rate_limited] = useState(false);
  const [invitation, set_invitation] = useState<Invitation>('hidden');

  const run: TurnRunner = async (history, text, signal, reply) => {
    const response = await cloud_stream([...history, { role: 'user', content: text }], cloud_prompt(), signal);
    if (response.status === 429) {
      set_rate_limited(true);
      reply('Rate limit reached. Try again in an hour.');
      return;
    }
    if (response.status === 403) {
      const body = (await response.json().catch(() => null)) as { error?: unknown } | null;
      reply(typeof body?.error === 'string' && body.error ? body.error : 'Cloud AI is not available for this account.');
      return;
    }
    if (!response.ok || !response.body) throw new Error(await response.text());
    let content = '';
    await read_event_stream(response.body, (payload) => {
      content += cloud_text(payload);
      reply(content);
    });
    void log_training_interaction(text, content, 'cloud');
  };
  const chat = use_chat(run, (message) => `Error: ${message}`);

  async function send(text: string): Promise<boolean> {
    if (!text.trim() || chat.streaming) return false;
    set_rate_limited(false);
    const users = chat.messages.filter((m) => m.role === 'user').length + 1;
    if (users === 3 && invitation === 'hidden') {
      void lacks_kivonet_profile().then((lacks) => lacks && set_invitation((current) => (current === 'hidden' ? 'asking' : current)));
    }
    return chat.send(text);
  }

  async function join() {
    if (await join_kivonet()) {
      set_invitation('accepted');
      chat.append({ role: 'assistant', content: JOINED_MESSAGE });
    } else set_invitation('declined');
  }

  return (
    <div class="svc-page rc-page">
      <ChatHeader label=" Cloud AI" action="Back to devices" onAction={props.onLeave} />
      <ChatView
        messages={chat.messages}
        streaming={chat.streaming}
        onSend={send}
        empty={{
          icon: <Cloud size={30} aria-hidden="true" />,
          title: 'Cloud AI Mode',
          subtitle: 'Chatting with Claude — no Mac required. Free for all users.',
          suggestions: ['Tell me a joke', 'What can you help with?', 'Explain quantum computing', 'Write a haiku'],
        }}
        footer="Powered by Claude — running on Kivo servers"
        above={
          rate_limited && (
            <p class="svc-warn rc-strip" role="status">
              You've reached the cloud chat's hourly message limit. You can send more messages in an hour.
            </p>
          )
        }
        after={invitation === 'asking' && <InvitationCard onJoin={() => void join()} onDecline={() => set_invitation('declined')} />}
      />
    </div>
  );
}

// ---------------------------------------------------------------- page

type Mode = { kind: 'picker' } | { kind: 'device'; device: Device } | { kind: 'cloud' };

export function RemoteChatPage() {
  const [admission, retry] = use_admission();
  const [mode, set_mode] = useState<Mode>({ kind: 'picker' });
  const admitted = admission.kind === 'admitted';
  const list = use_device_list(admitted && mode.kind !== 'device');

  if (admission.kind === 'checking') return <Spinner />;
  if (admission.kind === 'unreachable') {
    return (
      <div class="svc-page">
        <main class="svc-main">
          <div class="svc-card svc-center-card" role="alert">
            <WifiOff size={32} aria-hidden="true" class="svc-accent" />
            <h1>Unable to reach server</h1>
            <button type="button" class="btn btn-primary" onClick={retry}>
              <RefreshCw size={16} aria-hidden="true" /> Retry
            </button>
          </div>
        </main>
      </div>
    );
  }
  if (mode.kind === 'device') return <DeviceChat device={mode.device} onLeave={() => set_mode({ kind: 'picker' })} />;
  if (mode.kind === 'cloud') return <CloudChat onLeave={() => set_mode({ kind: 'picker' })} />;
  return (
    <div class="svc-page">
      <header class="svc-header">
        <div class="svc-header-row">
          <BrandLink />
          <span class="svc-header-title">Remote</span>
        </div>
      </header>
      <Picker
        name={admission.name}
        devices={list.devices}
        warning={list.warning}
        onRefresh={() => void list.refresh()}
        onCloud={() => set_mode({ kind: 'cloud' })}
        onDevice={(device) => {
          const token = get_session();
          if (!token || !device.isOnline) return;
          set_remote_device(device.id, token);
          set_mode({ kind: 'device', device });
        }}
      />
    </div>
  );
}
