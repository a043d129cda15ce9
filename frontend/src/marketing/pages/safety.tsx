import { CircleCheck, CircleHelp, CircleX, HardDrive, ListTree, EyeOff } from 'lucide-preact';
import { CardGrid, type GridCard } from '../layout/card_grid';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/safety',
  'Safety and control — Kivo',
  'Transparency and control in Kivo: an action log of everything it does, local processing, no telemetry, and three permission levels for every tool.',
);

const PILLARS: GridCard[] = [
  { icon: ListTree, title: 'Action log', text: 'Every tool Kivo used, with what it was asked and what happened, in one list you can search.' },
  { icon: HardDrive, title: 'Local processing', text: 'Models, memories and history stay on your computer unless you choose a hosted model.' },
  { icon: EyeOff, title: 'No telemetry', text: 'The app sends no usage data. What you do with Kivo is your business.' },
];

const LEVELS = [
  { icon: CircleCheck, class: 'permission-allow', name: 'Always allow', text: 'For harmless tools you use all the time, like checking the weather or the calendar.' },
  { icon: CircleHelp, class: 'permission-ask', name: 'Ask every time', text: 'Kivo explains what it wants to do and waits for your yes — for sending, deleting or running commands.' },
  { icon: CircleX, class: 'permission-deny', name: 'Always deny', text: 'Tools Kivo may never use. The request is refused and the refusal is logged.' },
];

export function Page() {
  return (
    <InfoPage lang="en" kicker="Safety" title="Transparent by design, in your control" lead="An assistant that acts on your computer has to earn trust. This is how Kivo does it.">
      <div class="mk-wrap">
        <CardGrid cards={PILLARS} columns={3} />
      </div>
      <section class="info-section" aria-labelledby="levels">
        <div class="mk-wrap">
          <h2 id="levels">Three permission levels for every tool</h2>
          <p class="mk-lead">Each tool has its own setting. Dangerous shell commands are blocked whatever the setting.</p>
          <ul class="permission-levels">
            {LEVELS.map((level) => (
              <li key={level.name} class={`mk-card ${level.class}`}>
                <span class="mk-card-icon" aria-hidden="true">
                  <level.icon size={20} />
                </span>
                <h3>{level.name}</h3>
                <p class="mk-dim">{level.text}</p>
              </li>
            ))}
          </ul>
        </div>
      </section>
    </InfoPage>
  );
}
