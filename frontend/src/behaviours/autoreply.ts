// Message auto-reply.
import { read_flag } from '../platform/storage';
import { STORAGE_KEYS } from '../platform/storage_keys';

export function init_autoreply(): void {}

export function autoreply_enabled(): boolean {
  return read_flag(STORAGE_KEYS.imessage_enabled);
}

export function start_message_monitor(): void {}

export function stop_autoreply(): void {}
