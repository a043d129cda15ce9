import { Construction } from 'lucide-preact';

// What a part of the page shows until its own module is built.
export function Placeholder({ name, note }: { name: string; note?: string }) {
  return (
    <div class="placeholder" data-placeholder={name}>
      <Construction size={20} aria-hidden="true" />
      <div>
        <div class="placeholder-name">{name}</div>
        <div class="placeholder-note">{note ?? 'Coming in a later update.'}</div>
      </div>
    </div>
  );
}
