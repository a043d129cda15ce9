import { CONTACT_EMAIL } from '../../../env';
import { InfoPage } from '../../layout/info_page';
import { DISPUTE_PLATFORM } from '../../links';
import { marketing_meta } from '../../page_meta';

export const meta = marketing_meta('/sv/terms', 'Användarvillkor — Kivo', 'Villkoren för att använda Kivos skrivbordsapp, webbplats och frivilliga onlinetjänster.');

export function Page() {
  return (
    <InfoPage lang="sv" narrow kicker="Juridik" title="Användarvillkor" lead="Reglerna för att använda Kivo, skrivna för att läsas.">
      <div class="mk-text info-body">
        <p class="legal-updated">Senast uppdaterade: 1 december 2026</p>

        <h2>1. Avtal</h2>
        <p>
          Villkoren gäller när du laddar ner eller använder Kivos skrivbordsapp, besöker webbplatsen eller använder Kivos onlinetjänster, till exempel konton, chattproxyn för
          molnmodeller, fjärråtkomst, Kivo Dejting, marknadsplatsen, communityn och Kivonet. Genom att använda dem godtar du villkoren.
        </p>

        <h2>2. Appen</h2>
        <p>
          Vi ger dig en personlig, icke-exklusiv licens att installera och använda Kivo på datorer som du äger eller förfogar över. Du får inte sälja vidare appen eller ta bort dess
          upplysningar. Appen körs på din dator och agerar på dina instruktioner; du bestämmer vilka verktyg den får använda.
        </p>

        <h2>3. Ditt ansvar för åtgärder</h2>
        <p>
          Kivo kan läsa och skriva filer, köra kommandon och skicka meddelanden när du tillåter det. Se över behörigheterna du ger, särskilt för verktyg som är satta till tillåt
          alltid. Vi bygger Kivo för att spärra farliga kommandon och logga varje åtgärd, men du ansvarar för vad du ber den göra.
        </p>

        <h2>4. Konton</h2>
        <p>
          Vissa tjänster kräver ett konto. Ange korrekta uppgifter, håll ditt lösenord för dig själv och säg till om du tror att någon annan har använt ditt konto. Du måste ha fyllt
          18 år för att använda Kivo Dejting.
        </p>

        <h2>5. Godtagbar användning</h2>
        <p>Använd inte Kivo eller dess tjänster för att bryta mot lagen, trakassera eller vilseleda människor, skicka skräppost eller kringgå skydden i appen eller i andras system.</p>

        <h2>6. Marknadsplats och betaltillägg</h2>
        <p>
          Priser visas innan du köper. Säljare på marknadsplatsen ansvarar för sina rutiner; vi granskar annonser men kan inte garantera att varje rutin fungerar för dig. Om ett
          betaltillägg inte fungerar som det beskrivs, skriv till oss så rättar vi det eller betalar tillbaka.
        </p>

        <h2>7. Molnmodeller</h2>
        <p>När du använder en molnmodell gäller även leverantörens egna villkor för det du skickar. Med din egen API-nyckel fakturerar leverantören dig direkt.</p>

        <h2>8. Garanti och ansvar</h2>
        <p>
          Kivo tillhandahålls i befintligt skick. AI-svar kan vara fel; kontrollera viktiga resultat. I den utsträckning lagen tillåter ansvarar vi inte för indirekta förluster.
          Ingenting i villkoren begränsar de rättigheter du har som konsument enligt lagen i det land där du bor.
        </p>

        <h2>9. Ändringar och uppsägning</h2>
        <p>
          Vi kan uppdatera villkoren och säger i så fall till här och, vid större ändringar, i appen. Du kan sluta använda Kivo när som helst och avsluta ditt konto i
          inställningarna. Vi kan stänga konton som allvarligt bryter mot villkoren.
        </p>

        <h2>10. Lag och tvister</h2>
        <p>
          Svensk lag gäller för villkoren. Är du konsument inom EU kan du också vända dig till EU-kommissionens{' '}
          <a href={DISPUTE_PLATFORM} target="_blank" rel="noopener noreferrer">
            plattform för tvistlösning online
          </a>
          . Frågor: <a href={`mailto:${CONTACT_EMAIL}`}>{CONTACT_EMAIL}</a>.
        </p>
      </div>
    </InfoPage>
  );
}
