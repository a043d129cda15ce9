// The header's routing switch as the model clients see it. The frame writes it on every change;
// "local" keeps every request of the page on this machine, fallbacks included.
export type ForcedTarget = 'auto' | 'local' | 'cloud';

let forced: ForcedTarget = 'auto';

export function set_forced_target(target: ForcedTarget): void {
  forced = target;
}

export function forced_target(): ForcedTarget {
  return forced;
}

export function local_only(): boolean {
  return forced === 'local';
}
