import { Clock, Eye, Hand, ListChecks, MonitorSmartphone, ShieldCheck, Smartphone, UserCheck } from 'lucide-preact';
import { CardGrid, type GridCard } from '../layout/card_grid';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/messaging',
  'Messaging and remote control — Kivo',
  'Kivo answers routine messages for you within the limits you set, and lets you reach your desktop assistant from your phone or any browser.',
);

const SAFEGUARDS: GridCard[] = [
  { icon: UserCheck, title: 'Only people you choose', text: 'Auto-replies go only to contacts on your list. Everyone else waits for you.' },
  { icon: Hand, title: 'Hands off the personal', text: 'Anything sensitive or emotional is left for you, with a note that it is waiting.' },
  { icon: Clock, title: 'Quiet hours and limits', text: 'Set when Kivo may reply and how many replies a conversation may get.' },
  { icon: Eye, title: 'You see everything', text: 'Every reply Kivo sent is in the log, with the message it answered.' },
];

const REMOTE: GridCard[] = [
  { icon: Smartphone, title: 'From your phone', text: 'Open the remote chat in your phone’s browser and talk to the Kivo on your desktop.' },
  { icon: MonitorSmartphone, title: 'From any browser', text: 'Pair a browser once with a code shown on your desktop.' },
  { icon: ListChecks, title: 'Real work, remotely', text: 'Ask for a file, check a build, start a task: your desktop does the work.' },
  { icon: ShieldCheck, title: 'Paired devices only', text: 'Only devices you paired can reach your assistant, and you can remove them any time.' },
];

export function Page() {
  return (
    <InfoPage lang="en" kicker="Messaging" title="Replies handled. Your desktop in your pocket." lead="Kivo can answer routine messages for you, carefully, and you can reach it from anywhere.">
      <section aria-labelledby="auto-replies">
        <div class="mk-wrap">
          <h2 id="auto-replies">Automatic replies, with safeguards</h2>
          <p class="mk-lead">
            “Running ten minutes late”, “Yes, Thursday works”, “Thanks, got it”. Kivo drafts replies in your style and, for the contacts and kinds of message you allow, sends them.
          </p>
          <CardGrid cards={SAFEGUARDS} columns={4} />
        </div>
      </section>
      <section class="info-section" aria-labelledby="remote">
        <div class="mk-wrap">
          <h2 id="remote">Remote control from a phone or browser</h2>
          <p class="mk-lead">Your assistant lives on your desktop, but you do not have to sit in front of it.</p>
          <CardGrid cards={REMOTE} columns={4} />
        </div>
      </section>
    </InfoPage>
  );
}
