import {
  AppWindow,
  BellRing,
  Calendar,
  Camera,
  Coffee,
  CloudSun,
  FileText,
  Focus,
  HeartPulse,
  Image,
  MessageSquare,
  Music,
  ScrollText,
  Terminal,
  Timer,
  Volume2,
} from 'lucide-preact';
import { CardGrid, type GridCard } from '../layout/card_grid';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/capabilities',
  'Capabilities — Kivo',
  'The desktop tools built into Kivo: messages, music, calendar, speech, notes and reminders, windows, files, timers, system health, weather, screenshots, images, shell commands, focus mode and scripting.',
);

const CARDS: GridCard[] = [
  { icon: MessageSquare, title: 'Messages', text: 'Read, summarise and send messages from one place.' },
  { icon: Music, title: 'Music', text: 'Play, pause, skip and find the right playlist.' },
  { icon: Calendar, title: 'Calendar', text: 'See what is next, find a free slot, add an event.' },
  { icon: Coffee, title: 'Stay awake', text: 'Keep the computer from sleeping during a long job.' },
  { icon: Volume2, title: 'Speech', text: 'Read any text aloud, in a voice you choose.' },
  { icon: BellRing, title: 'Notes and reminders', text: 'Jot a note or set a reminder in a sentence.' },
  { icon: AppWindow, title: 'Windows', text: 'Open, focus and arrange apps and windows.' },
  { icon: FileText, title: 'Files', text: 'Find, read, write and tidy files and folders.' },
  { icon: Timer, title: 'Timers', text: 'Set timers and alarms by voice or text.' },
  { icon: HeartPulse, title: 'System health', text: 'Battery, disk, memory and network at a glance.' },
  { icon: CloudSun, title: 'Weather', text: 'Today and the week ahead, wherever you are.' },
  { icon: Camera, title: 'Screenshots', text: 'Capture the screen and ask about what is on it.' },
  { icon: Image, title: 'Images', text: 'Describe, resize and convert images.' },
  { icon: Terminal, title: 'Shell commands', text: 'Run commands safely, with dangerous ones blocked.' },
  { icon: Focus, title: 'Focus mode', text: 'Silence notifications while you concentrate.' },
  { icon: ScrollText, title: 'Scripting', text: 'Automate apps with small scripts Kivo writes for you.' },
];

const EXAMPLES = [
  'Play something calm and set a 25-minute timer',
  'What is on my calendar tomorrow afternoon?',
  'Summarise the unread messages from today',
  'Keep the computer awake until the export is done',
  'Find the contract PDF I saved last week',
  'Take a screenshot and explain this error',
  'Remind me to call the dentist at 9',
  'How much disk space is left?',
];

export function Page() {
  return (
    <InfoPage lang="en" kicker="Capabilities" title="Sixteen things Kivo does on your desktop" lead="Built-in tools the assistant uses on your behalf — each one covered by the permissions you set.">
      <div class="mk-wrap">
        <CardGrid cards={CARDS} columns={4} />
      </div>
      <section class="info-section" aria-labelledby="examples">
        <div class="mk-wrap">
          <h2 id="examples">Try asking</h2>
          <ul class="example-list">
            {EXAMPLES.map((example) => (
              <li key={example}>“{example}”</li>
            ))}
          </ul>
        </div>
      </section>
    </InfoPage>
  );
}
