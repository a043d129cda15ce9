import { CardGrid, cards_in } from '../layout/card_grid';
import { AUTO_REPLY_SAFEGUARDS, REMOTE_ACCESS } from '../cards/messaging';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/messaging',
  'Messaging and remote control — Kivo',
  'Kivo answers routine messages for you within the limits you set, and lets you reach your desktop assistant from your phone or any browser.',
);

const SAFEGUARDS = cards_in(AUTO_REPLY_SAFEGUARDS, 'en');

const REMOTE = cards_in(REMOTE_ACCESS, 'en');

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
