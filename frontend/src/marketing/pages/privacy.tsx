import { CONTACT_EMAIL } from '../../env';
import { legal_pages } from '../layout/legal_page';

export const { meta, Page, sv } = legal_pages('/privacy', {
  en: {
    title: 'Privacy Policy',
    lead: 'Kivo is built to keep your data on your own computer. This policy explains the few things that do leave it, and why.',
    description: 'How Kivo handles your data: what stays on your computer, what the website measures, and your rights.',
    updated: 'Last updated: 1 December 2026',
    Body: () => (
      <>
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
      </>
    ),
  },
  sv: {
    title: 'Integritetspolicy',
    lead: 'Kivo är byggt för att hålla dina data på din egen dator. Den här policyn förklarar det lilla som lämnar den, och varför.',
    description: 'Så hanterar Kivo dina data: vad som stannar på din dator, vad webbplatsen mäter och vilka rättigheter du har.',
    updated: 'Senast uppdaterad: 1 december 2026',
    Body: () => (
      <>
        <h2>1. Vilka vi är</h2>
        <p>
          Kivo görs av ett litet team i Stockholm. Vi är personuppgiftsansvariga för de uppgifter som beskrivs i den här policyn. Du når oss på{' '}
          <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>.
        </p>

        <h2>2. Det som stannar på din dator</h2>
        <p>
          Kivos skrivbordsapp sparar dina samtal, minnen, dagliga anteckningar, bakgrundsuppgifter och träningsdata i en mapp i din hemkatalog (<code>~/.kivo</code>). Appen laddar
          aldrig upp dem. Lokala modeller körs via en modellserver på din egen dator, så ett samtal med en lokal modell lämnar den inte.
        </p>

        <h2>3. Vad webbplatsen mäter</h2>
        <p>
          Webbplatsen och appens webbsidor räknar sidvisningar, hur långt en sida rullas (i steg om en fjärdedel) och klick på knappar för nedladdning och registrering. Varje
          rapport innehåller sidans adress, adressen du kom ifrån och en slumpmässig besöksidentitet som sparas i webbläsarens sessionslagring och glöms när du stänger fliken. Vi
          använder inga spårningscookies och inga annonsverktyg från tredje part, och vi bygger inga profiler av besökare.
        </p>

        <h2>4. Konton</h2>
        <p>
          Ett konto är frivilligt. Om du skapar ett sparar vi din e-postadress, ditt visningsnamn och en saltad hash av ditt lösenord, och vi sparar inloggningstoken i din
          webbläsare så att du förblir inloggad. Vi använder e-postadressen för inloggning, återställning av lösenord och meddelanden om ditt konto.
        </p>

        <h2>5. Molnmodeller</h2>
        <p>
          När du väljer en molnmodell skickas ditt meddelande och det sammanhang Kivo lägger till till modellens leverantör, antingen med din egen API-nyckel eller via vår
          chattproxy när du är inloggad. Proxyn skickar vidare förfrågan och sparar inte innehållet. Leverantörens egna villkor gäller för det den tar emot.
        </p>

        <h2>6. Dejting, marknadsplats och community</h2>
        <p>
          Kivo Dejting, marknadsplatsen och communityn kräver ett konto. Det du skriver i en dejtingprofil delas med möjliga matchningar så långt din delningsnivå tillåter; samtal
          mellan två assistenter sparas så att ni båda kan läsa dem. Annonser och inlägg i communityn är synliga för andra medlemmar.
        </p>

        <h2>7. Hur länge vi sparar data</h2>
        <p>
          Analysrapporter sparas i högst 24 månader och raderas sedan. Kontouppgifter sparas så länge kontot finns och raderas inom 30 dagar efter att du har avslutat det, utom det
          som lagen kräver att vi sparar längre, till exempel uppgifter om betalningar.
        </p>

        <h2>8. Vilka vi delar data med</h2>
        <p>
          Vi säljer inte personuppgifter. Vi anlitar ett fåtal leverantörer för drift och e-postutskick; de behandlar uppgifter bara enligt våra instruktioner och under
          personuppgiftsbiträdesavtal. Uppgifter kan behandlas utanför EU/EES bara med skyddsåtgärder, till exempel EU-kommissionens standardavtalsklausuler.
        </p>

        <h2>9. Dina rättigheter</h2>
        <p>
          Du kan begära en kopia av dina personuppgifter, få dem rättade eller raderade, invända mot behandlingen eller få ut dem i ett flyttbart format. Skriv till oss på{' '}
          <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>. Du kan också klaga hos dataskyddsmyndigheten i det land där du bor.
        </p>

        <h2>10. Ändringar i policyn</h2>
        <p>
          När vi ändrar policyn uppdaterar vi datumet högst upp på sidan. Om en ändring påverkar hur dina data används meddelar vi inloggade användare i appen innan den börjar
          gälla.
        </p>
      </>
    ),
  },
});
