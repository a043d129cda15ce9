import { CONTACT_EMAIL } from '../../env';
import { legal_pages } from '../layout/legal_page';
import { DISPUTE_PLATFORM } from '../links';

export const { meta, Page, sv } = legal_pages('/terms', {
  en: {
    title: 'Terms of Service',
    lead: 'The rules for using Kivo, written to be read.',
    description: 'The terms for using the Kivo desktop app, its website and its optional online services.',
    updated: 'Last updated: 1 December 2026',
    Body: () => (
      <>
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
      </>
    ),
  },
  sv: {
    title: 'Användarvillkor',
    lead: 'Reglerna för att använda Kivo, skrivna för att läsas.',
    description: 'Villkoren för att använda Kivos skrivbordsapp, webbplats och frivilliga onlinetjänster.',
    updated: 'Senast uppdaterade: 1 december 2026',
    Body: () => (
      <>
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
      </>
    ),
  },
});
