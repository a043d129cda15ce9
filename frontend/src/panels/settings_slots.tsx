// Places in the settings for controls that are not in this build yet. Each slot shows one plain
// line until its control replaces it.
function NotYet({ name }: { name: string }) {
  return (
    <p class="settings-slot" data-slot={name}>
      {name}: not available in this build yet.
    </p>
  );
}

// The short auto-reply controls of the Messages section.
export function AutoReplyShortSlot() {
  return <NotYet name="iMessage auto-reply" />;
}

// The full auto-reply controls of the Automation section.
export function AutoReplyFullSlot() {
  return <NotYet name="iMessage auto-reply" />;
}

export function VoiceWakeSlot() {
  return <NotYet name="Voice wake" />;
}

// The heartbeat checks with their switches, under "Background Tasks"; each row's schedule label
// comes from check_schedule_label.
export function HeartbeatSwitchesSlot() {
  return <NotYet name="Background checks" />;
}

export function ProjectWatcherSlot() {
  return <NotYet name="Project watcher" />;
}
