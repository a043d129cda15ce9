import { CalendarDays, CheckSquare, Cloud, GitBranch, Headphones, Mail, MessagesSquare, NotebookPen } from 'lucide-preact';
import { CardGrid, type GridCard } from '../layout/card_grid';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/integrations',
  'Integrations — Kivo',
  'Connect Kivo to your mail, calendar, files, team chat, music, code, notes and tasks in one click each: enable, connect, use.',
);

const SERVICES: GridCard[] = [
  { icon: Mail, title: 'Email', text: 'Triage the inbox, draft replies and find that one message.' },
  { icon: CalendarDays, title: 'Calendar', text: 'Schedule, reschedule and prepare for meetings.' },
  { icon: Cloud, title: 'Cloud storage', text: 'Search and summarise documents wherever they are kept.' },
  { icon: MessagesSquare, title: 'Team chat', text: 'Catch up on channels and answer mentions.' },
  { icon: Headphones, title: 'Music streaming', text: 'Control playback and build playlists by mood.' },
  { icon: GitBranch, title: 'Code hosting', text: 'Review pull requests and follow failing builds.' },
  { icon: NotebookPen, title: 'Notes', text: 'Save ideas and pull up what you wrote before.' },
  { icon: CheckSquare, title: 'Task manager', text: 'Turn requests into tasks and keep them moving.' },
];

const STEPS = [
  ['Enable', 'Open Settings and switch on the service you want.'],
  ['Connect', 'Sign in once in your browser. Kivo keeps the access on your computer.'],
  ['Use', 'Just ask. Kivo uses the connection whenever a request needs it.'],
] as const;

export function Page() {
  return (
    <InfoPage lang="en" kicker="Integrations" title="Connect the services you already use" lead="One click each. Kivo only uses a connection when a request needs it, and every use is logged.">
      <div class="mk-wrap">
        <CardGrid cards={SERVICES} columns={4} />
      </div>
      <section class="info-section" aria-labelledby="steps">
        <div class="mk-wrap">
          <h2 id="steps">Three steps</h2>
          <ol class="steps">
            {STEPS.map(([step, text], index) => (
              <li key={step} class="mk-card">
                <span class="step-number">{index + 1}</span>
                <h3>{step}</h3>
                <p class="mk-dim">{text}</p>
              </li>
            ))}
          </ol>
        </div>
      </section>
    </InfoPage>
  );
}
