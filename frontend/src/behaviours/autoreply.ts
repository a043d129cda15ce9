// Message auto-reply.
import { read_flag } from '../frame/storage';
import { STORAGE_KEYS } from '../frame/storage_keys';

export function init_autoreply(): void {}

export function autoreply_enabled(): boolean {
  return read_flag(STORAGE_KEYS.imessage_enabled);
}

export function start_message_monitor(): void {}

export function stop_autoreply(): void {}
