import { CardGrid, cards_in } from '../layout/card_grid';
import { CAPABILITIES } from '../cards/capabilities';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/capabilities',
  'Capabilities — Kivo',
  'The desktop tools built into Kivo: messages, music, calendar, speech, notes and reminders, windows, files, timers, system health, weather, screenshots, images, shell commands, focus mode and scripting.',
);

const CARDS = cards_in(CAPABILITIES, 'en');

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
