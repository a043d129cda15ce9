import { CardGrid, cards_in, StepList } from '../layout/card_grid';
import { INTEGRATIONS, CONNECT_STEPS } from '../cards/integrations';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/integrations',
  'Integrations — Kivo',
  'Connect Kivo to your mail, calendar, files, team chat, music, code, notes and tasks in one click each: enable, connect, use.',
);

const SERVICES = cards_in(INTEGRATIONS, 'en');

const STEPS = CONNECT_STEPS.en;

export function Page() {
  return (
    <InfoPage lang="en" kicker="Integrations" title="Connect the services you already use" lead="One click each. Kivo only uses a connection when a request needs it, and every use is logged.">
      <div class="mk-wrap">
        <CardGrid cards={SERVICES} columns={4} />
      </div>
      <section class="info-section" aria-labelledby="steps">
        <div class="mk-wrap">
          <h2 id="steps">Three steps</h2>
          <StepList steps={STEPS} class="steps" />
        </div>
      </section>
    </InfoPage>
  );
}
