import { CONTACT_EMAIL } from '../../../env';
import { InfoPage } from '../../layout/info_page';
import { marketing_meta } from '../../page_meta';

export const meta = marketing_meta(
  '/sv/privacy',
  'Integritetspolicy — Kivo',
  'Så hanterar Kivo dina data: vad som stannar på din dator, vad webbplatsen mäter och vilka rättigheter du har.',
);

export function Page() {
  return (
    <InfoPage lang="sv" narrow kicker="Juridik" title="Integritetspolicy" lead="Kivo är byggt för att hålla dina data på din egen dator. Den här policyn förklarar det lilla som lämnar den, och varför.">
      <div class="mk-text info-body">
        <p class="legal-updated">Senast uppdaterad: 1 december 2026</p>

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
      </div>
    </InfoPage>
  );
}
