import { CardGrid, cards_in, PermissionLevels } from '../layout/card_grid';
import { SAFETY_PILLARS, PERMISSION_LEVELS } from '../cards/safety';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/safety',
  'Safety and control — Kivo',
  'Transparency and control in Kivo: an action log of everything it does, local processing, no telemetry, and three permission levels for every tool.',
);

const PILLARS = cards_in(SAFETY_PILLARS, 'en');

const LEVELS = cards_in(PERMISSION_LEVELS, 'en');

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
          <PermissionLevels levels={LEVELS} />
        </div>
      </section>
    </InfoPage>
  );
}
