import { Construction } from 'lucide-preact';

// What a part of the page shows until its own module is built: its name and one plain line,
// nothing more. `detail` lands in a data attribute for tests, never on screen.
export function Placeholder({ name, detail }: { name: string; detail?: string }) {
  return (
    <div class="placeholder" data-placeholder={name} data-detail={detail}>
      <Construction size={20} aria-hidden="true" />
      <div>
        <div class="placeholder-name">{name}</div>
        <div class="placeholder-note">Not available in this build yet.</div>
      </div>
    </div>
  );
}
