import { CONTACT_EMAIL } from '../../env';
import { InfoPage } from '../layout/info_page';
import { DISPUTE_PLATFORM } from '../links';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta('/terms', 'Terms of Service — Kivo', 'The terms for using the Kivo desktop app, its website and its optional online services.');

export function Page() {
  return (
    <InfoPage lang="en" narrow kicker="Legal" title="Terms of Service" lead="The rules for using Kivo, written to be read.">
      <div class="mk-text info-body">
        <p class="legal-updated">Last updated: 1 December 2026</p>

        <h2>1. Agreement</h2>
        <p>
          These terms apply when you download or use the Kivo desktop app, visit this website or use Kivo's online services, such as accounts, the hosted chat proxy, remote
          access, Kivo Dating, the marketplace, the community and Kivonet. By using them you accept these terms.
        </p>

        <h2>2. The app</h2>
        <p>
          We grant you a personal, non-exclusive licence to install and use the Kivo app on computers you own or control. You may not resell the app or remove its notices. The app
          runs on your computer and acts on your instructions; you decide which tools it may use.
        </p>

        <h2>3. Your responsibility for actions</h2>
        <p>
          Kivo can read and write files, run commands and send messages when you allow it. Review the permissions you give, especially for tools set to always allow. We design Kivo
          to block dangerous commands and to log every action, but you remain responsible for what you ask it to do.
        </p>

        <h2>4. Accounts</h2>
        <p>
          Some services need an account. Give correct details, keep your password to yourself and tell us if you think someone else has used your account. You must be at least 18
          to use Kivo Dating.
        </p>

        <h2>5. Acceptable use</h2>
        <p>Do not use Kivo or its services to break the law, harass or deceive people, send spam, or get around the safeguards of the app or of other people's systems.</p>

        <h2>6. Marketplace and paid extras</h2>
        <p>
          Prices are shown before you buy. Sellers in the marketplace are responsible for their routines; we review listings but cannot guarantee every routine works for you. If a
          paid extra does not work as described, write to us and we will put it right or refund it.
        </p>

        <h2>7. Hosted models</h2>
        <p>When you use a hosted model, the provider's own terms also apply to what you send it. With your own API key, the provider bills you directly.</p>

        <h2>8. Warranty and liability</h2>
        <p>
          Kivo is provided as it is. AI output can be wrong; check important results. To the extent the law allows, we are not liable for indirect losses. Nothing in these terms
          limits rights you have as a consumer under the law of the country where you live.
        </p>

        <h2>9. Changes and ending</h2>
        <p>
          We may update these terms and will say so here and, for significant changes, in the app. You may stop using Kivo at any time and close your account from its settings. We
          may close accounts that seriously break these terms.
        </p>

        <h2>10. Law and disputes</h2>
        <p>
          These terms are governed by Swedish law. If you are a consumer in the EU, you can also turn to the European Commission's{' '}
          <a href={DISPUTE_PLATFORM} target="_blank" rel="noopener noreferrer">
            online dispute resolution platform
          </a>
          . Questions: <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>.
        </p>
      </div>
    </InfoPage>
  );
}
