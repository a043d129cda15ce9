// The page's only way to the native side. The desktop shell installs window.__KIVO_IPC__
// before any page script runs; nothing else in the page touches it.
import { training_check, training_log_interaction, training_start, training_status } from './commands';
import { error_field, failure_text, read_json_body, service_fetch } from './service';

type Unlisten = () => void;

interface KivoIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __KIVO_IPC__?: KivoIpc;
  }
}

export type CommandArgs = Record<string, unknown>;

function ipc(): KivoIpc | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = window.__KIVO_IPC__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

export function is_desktop_app(): boolean {
  return ipc() !== undefined;
}

// ---------------------------------------------------------------- remote device

export interface RemoteDevice {
  deviceId: string;
  accessToken: string;
}

let remote_device: RemoteDevice | null = null;

export function set_remote_device(deviceId: string, accessToken: string): void {
  remote_device = { deviceId, accessToken };
}

export function clear_remote_device(): void {
  remote_device = null;
}

export type BridgeMode = 'desktopapp' | 'remote' | 'unavailable';

export function bridge_mode(): BridgeMode {
  if (is_desktop_app()) return 'desktopapp';
  return remote_device ? 'remote' : 'unavailable';
}

// ---------------------------------------------------------------- calls

const REMOTE_TIMEOUT_MS = 30000;

// A rejection of the desktop path is the command's plain error text; everything else
// rejects with an Error. Callers that show a failure use this.
export function error_text(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function call_remote(device: RemoteDevice, name: string, args: CommandArgs | undefined): Promise<unknown> {
  const response = await service_fetch('/api/device/command', {
    method: 'POST',
    access_token: device.accessToken,
    body: { deviceId: device.deviceId, command: name, args, requestId: crypto.randomUUID() },
    time_limit_ms: REMOTE_TIMEOUT_MS,
  });
  const body = await read_json_body(response);
  if (!response.ok) throw new Error(failure_text(body, `Remote command failed: ${response.status}`, `HTTP ${response.status}`));
  const reply = (body.json ? body.value : null) as { success?: unknown; output?: unknown; error?: unknown } | null;
  // Only an explicit success counts: a reply that does not say so is not taken as a result.
  if (!reply || reply.success !== true) {
    throw new Error(error_field(reply) ?? 'Command failed on device');
  }
  return reply.output;
}

// Runs a native command wherever one can run: the desktop that shows the page, else a paired
// remote device, else nowhere.
export async function call_device_command<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  const bridge = ipc();
  if (bridge) return (await bridge.invoke(name, args)) as T;
  if (remote_device) return (await call_remote(remote_device, name, args)) as T;
  throw new Error(
    `Cannot call ${name} — no connection available. Connect a device in Settings to use Kivo remotely.`,
  );
}

// For callers that only ever talk to the local desktop; they test is_desktop_app first and
// keep their own fallback outside it.
export async function desktop_invoke<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  const bridge = ipc();
  if (!bridge) throw new Error(`Cannot call ${name} — Kivo is not running in the desktop app.`);
  return (await bridge.invoke(name, args)) as T;
}

// Subscribes to a native event; outside the desktop there is nothing to hear.
export async function listen_event<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = ipc();
  if (!bridge) return () => {};
  return bridge.listen(event, (payload) => handler(payload as T));
}

// ---------------------------------------------------------------- training

export interface TrainingReadiness {
  mlxAvailable: boolean;
  ollamaRunning: boolean;
  exampleCount: number;
  minExamples: number;
  ready: boolean;
  [field: string]: unknown;
}

export interface TrainingStatus {
  lastTrained: string;
  adapterCount: number;
  logTail: string;
  [field: string]: unknown;
}

export async function log_training_interaction(
  userMessage: string,
  assistantResponse: string,
  modelSource: string,
): Promise<void> {
  if (!is_desktop_app()) return;
  try {
    await training_log_interaction(userMessage, assistantResponse, modelSource);
  } catch {
    // training data is best effort; a chat turn never fails because of it
  }
}

export async function get_training_readiness(): Promise<TrainingReadiness> {
  if (is_desktop_app()) {
    try {
      return (await training_check()) as TrainingReadiness;
    } catch {
      // fall through to the not-ready record
    }
  }
  return { mlxAvailable: false, ollamaRunning: false, exampleCount: 0, minExamples: 30, ready: false };
}

export async function get_training_status(): Promise<TrainingStatus> {
  if (is_desktop_app()) {
    try {
      return (await training_status()) as TrainingStatus;
    } catch {
      // fall through to the never-trained record
    }
  }
  return { lastTrained: 'never', adapterCount: 0, logTail: '' };
}

export async function start_training(): Promise<unknown> {
  if (!is_desktop_app()) throw new Error('Training runs only in the Kivo desktop app.');
  return training_start();
}

// ---------------------------------------------------------------- platform

export type Platform = 'macos' | 'windows' | 'web';

export function platform_of_user_agent(user_agent: string): Platform {
  const ua = user_agent.toLowerCase();
  if (ua.includes('macintosh') || ua.includes('mac os')) return 'macos';
  if (ua.includes('windows')) return 'windows';
  return 'web';
}

let platform: Platform | undefined;

// Decided once per page life.
export function detect_platform(): Platform {
  platform ??= platform_of_user_agent(typeof navigator === 'undefined' ? '' : navigator.userAgent);
  return platform;
}

export function is_macos(): boolean {
  return detect_platform() === 'macos';
}

// Model tools that only make sense on macOS; the capabilities panel hides them elsewhere.
export const MACOS_ONLY_TOOLS: readonly string[] = [
  'send_imessage',
  'read_imessages',
  'applescript',
  'run_applescript',
  'calendar_today',
  'calendar_create',
  'notes_list',
  'notes_create',
  'reminders_today',
  'reminders_create',
  'observer_start',
  'observer_stop',
  'relay_configure',
  'relay_status',
  'computer_action',
  'imessage_monitor',
];
