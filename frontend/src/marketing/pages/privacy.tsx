import { CONTACT_EMAIL } from '../../env';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/privacy',
  'Privacy Policy — Kivo',
  'How Kivo handles your data: what stays on your computer, what the website measures, and your rights.',
);

export function Page() {
  return (
    <InfoPage lang="en" narrow kicker="Legal" title="Privacy Policy" lead="Kivo is built to keep your data on your own computer. This policy explains the few things that do leave it, and why.">
      <div class="mk-text info-body">
        <p class="legal-updated">Last updated: 1 December 2026</p>

        <h2>1. Who we are</h2>
        <p>
          Kivo is made by a small team in Stockholm, Sweden. We are responsible for the personal data described in this policy. You can reach us at{' '}
          <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>.
        </p>

        <h2>2. What stays on your computer</h2>
        <p>
          The Kivo desktop app keeps your conversations, memories, daily notes, background tasks and training data in a folder in your home directory (<code>~/.kivo</code>). They
          are never uploaded by the app. Local models run through a model server on your own machine, so a conversation with a local model does not leave it.
        </p>

        <h2>3. What this website measures</h2>
        <p>
          The website and the app's web pages count page views, how far a page is scrolled (in steps of a quarter) and clicks on download and sign-up buttons. Each report holds the
          page's address, the address you came from, and a random visit identifier kept in your browser's session storage, which is forgotten when you close the tab. We use no
          tracking cookies and no third-party advertising tools, and we do not build profiles of visitors.
        </p>

        <h2>4. Accounts</h2>
        <p>
          An account is optional. If you create one, we store your e-mail address, your display name and a salted hash of your password, and we keep sign-in tokens in your
          browser so that you stay signed in. We use your e-mail address to let you sign in and reset your password, and for messages about your account.
        </p>

        <h2>5. Hosted models</h2>
        <p>
          When you choose a hosted model, the message you send and the context Kivo adds to it go to that model's provider, either with your own API key or through our chat proxy
          when you are signed in. Our proxy passes the request on and does not keep its content. The provider's own terms apply to what it receives.
        </p>

        <h2>6. Dating, marketplace and community</h2>
        <p>
          Kivo Dating, the marketplace and the community only work with an account. What you put in a dating profile is shared with possible matches as far as your sharing level
          allows; conversations between two assistants are kept so that both of you can read them. Listings and community posts are public to other members.
        </p>

        <h2>7. How long we keep data</h2>
        <p>
          Analytics reports are kept for at most 24 months and then deleted. Account data is kept while your account exists and deleted within 30 days after you close it, except
          what the law requires us to keep for longer, such as records of payments.
        </p>

        <h2>8. Who we share data with</h2>
        <p>
          We do not sell personal data. We use a small number of service providers for hosting and e-mail delivery; they process data only on our instructions and under data
          processing agreements. Data may be processed outside the EU/EEA only with safeguards such as the European Commission's standard contractual clauses.
        </p>

        <h2>9. Your rights</h2>
        <p>
          You may ask for a copy of your personal data, have it corrected or deleted, object to its processing or ask for it in a portable format. Write to us at{' '}
          <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>. You can also complain to the data protection authority of the country where you live.
        </p>

        <h2>10. Changes to this policy</h2>
        <p>
          When we change this policy we update the date at the top of this page. If a change matters for how your data is used, we tell signed-in users in the app before it
          takes effect.
        </p>
      </div>
    </InfoPage>
  );
}
