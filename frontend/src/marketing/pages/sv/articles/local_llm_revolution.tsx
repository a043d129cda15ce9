import { ArticlePage, article_meta, type Article } from '../../../articles/article_page';

const ARTICLE: Article = {
  slug: 'local-llm-revolution',
  section: 'local_llm_article',
  title: 'Revolutionen för lokala språkmodeller',
  lead: 'Språkmodeller som körs på din egen dator har blivit tillräckligt bra för det mesta vardagsarbetet. Det förändrar vad en assistent kan vara.',
  description: 'Varför lokala språkmodeller ersätter molnmodeller för vardagsarbete: integritet, kostnad, snabbhet och en assistent som kan agera på din egen dator.',
  published: 'November 2026',
  reading: '7 minuters läsning',
  barButton: { label: 'Ladda ner gratis', href: 'download', cta: 'download' },
};

export const meta = article_meta(ARTICLE, 'sv');

export function Page() {
  return (
    <ArticlePage article={ARTICLE} lang="sv" related={['/alternatives/local-ai-agents', '/compare/kivo-vs-desktop-chat-app', '/compare/kivo-vs-autonomous-cloud-agent']}>
      <p>
        I några år betydde en kapabel språkmodell att du skickade dina ord till någon annans datacenter. De bästa modellerna var alldeles för stora för en vanlig dator, och de små
        var leksaker. Så är det inte längre.
      </p>
      <p>
        Dagens små och medelstora modeller skriver, sammanfattar, översätter, svarar på frågor om dina dokument och anropar verktyg pålitligt på en modern bärbar dator. De är inte
        världens största modeller, men för det mesta som människor faktiskt ber en assistent om räcker de.
      </p>

      <h2>Varför det spelar roll var modellen körs</h2>
      <h3>Integritet</h3>
      <p>
        En assistent är bara användbar om den känner ditt arbete: dina filer, dina anteckningar, din kalender, dina halvskrivna mejl. Att skicka allt det till en molntjänst är mycket
        begärt. En lokal modell läser det på din dator och ingenting lämnar den.
      </p>
      <h3>Kostnad</h3>
      <p>
        En molnmodell tar betalt för varje ord in och ut. En assistent som arbetar i bakgrunden, läser om anteckningar under natten eller kör en lång uppgift steg för steg, skulle
        dra på sig en ordentlig räkning. På din egen dator är merkostnaden elen.
      </p>
      <h3>Snabbhet och tillgänglighet</h3>
      <p>En lokal modell svarar utan nätverksfördröjning, fungerar på tåget eller planet och ligger aldrig nere för att en tjänst är överbelastad.</p>

      <h2>Från chattfönster till en assistent som agerar</h2>
      <p>
        Den större förändringen är vad som blir möjligt när modellen sitter bredvid dina filer och appar. Den kan söka i din kod, kolla kalendern, skriva ett svar i mejlappen och
        sätta en påminnelse – allt i en och samma förfrågan, med varje steg prövat mot de behörigheter du har satt.
      </p>
      <p>
        Den kan också arbeta när du inte gör det: befästa dagens anteckningar till bestående minnen, förbereda en morgonbriefing och fortsätta långa uppgifter från en sparad
        kontrollpunkt. Det är idén bakom Kivo.
      </p>

      <h2>När en molnmodell fortfarande vinner</h2>
      <ul>
        <li>Riktigt svåra resonemang, där de största modellerna är klart bättre.</li>
        <li>Mycket långa dokument som inte ryms i en liten modells kontext.</li>
        <li>Äldre datorer utan minne för en bra lokal modell.</li>
      </ul>
      <p>En förnuftig assistent använder båda. Kivo väljer en lokal modell som standard och skickar en förfrågan till en molnmodell bara när det behövs, och bara när du har tillåtit det.</p>

      <h2>Kom igång</h2>
      <p>
        Du behöver en Mac med Apple Silicon, en lokal modellserver och några gigabyte diskutrymme. Kivo sätter upp en modell åt dig vid första starten och väljer sedan mellan en
        snabb, en balanserad och en kraftfull lokal modell beroende på uppgiften.
      </p>
    </ArticlePage>
  );
}
