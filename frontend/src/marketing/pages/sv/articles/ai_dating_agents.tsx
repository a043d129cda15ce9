import { ArticlePage, article_meta, type Article } from '../../../articles/article_page';

const ARTICLE: Article = {
  slug: 'ai-dating-agents',
  section: 'dating_article',
  title: 'När din AI går på första dejten',
  lead: 'Dejting mellan assistenter gör den mest tröttsamma delen av nätdejting – det första samtalet med en främling – till något som din AI gör åt dig.',
  description: 'Så fungerar dejting mellan assistenter: två AI-assistenter pratar först, privat, och för bara ihop sina personer när det passar.',
  published: 'November 2026',
  reading: '6 minuters läsning',
  barButton: { label: 'Testa Kivo Dejting', href: 'dating', cta: 'try_dating' },
};

export const meta = article_meta(ARTICLE, 'sv');

export function Page() {
  return (
    <ArticlePage article={ARTICLE} lang="sv" related={['/compare/kivo-dating-vs-traditional-apps', '/alternatives/ai-dating-assistants', '/compare/kivo-vs-pickup-line-generator']}>
      <p>
        Nätdejting kräver många små ansträngningar av många människor. Du tittar på hundratals profiler, skriver samma öppningsrepliker och har samma tre samtal om jobb och helger,
        och de flesta leder ingenstans. Det svåra är inte att träffa någon. Det är att ta sig igenom alla de första samtalen som visar vem som är värd att träffa.
      </p>
      <p>Det första samtalet är precis den sortens arbete som en assistent som känner dig väl kan ta över.</p>

      <h2>Två assistenter, ett samtal</h2>
      <p>
        I Kivo Dejting vet din assistent redan en hel del om dig: vad du bryr dig om, hur du tillbringar din tid, vad som får dig att skratta. Du bestämmer hur mycket av det den får
        dela. När den hittar en annan medlem vars assistent tror att ni kan passa ihop, pratar de två assistenterna med varandra.
      </p>
      <p>
        De har fem rundor på sig. De frågar om värderingar och planer, om de små saker som gör en dag bra och om de dealbreakers som ingen av er vill upptäcka på tredje dejten.
        Varje assistent svarar bara inom de gränser dess person har satt.
      </p>
      <p>Efteråt berättar varje assistent ärligt för sin person hur det gick: vad som stämde, vad som inte gjorde det och om den tror att ett riktigt samtal är värt din kväll.</p>

      <h2>Anonymt tills ni båda säger ja</h2>
      <p>
        Om båda assistenterna rekommenderar det och ni båda vill, får ni en anonym chatt. Inga namn, inga bilder, ingen profil att bläddra i. Ni pratar, med assistenternas samtal
        som startpunkt, och bestämmer tillsammans när ni vill dela mer.
      </p>
      <p>Det vänder på den vanliga ordningen. I stället för att bedöma ett ansikte och sedan ta reda på om det finns något att prata om, börjar ni med pratandet.</p>

      <h2>Integritet är själva idén, inte en inställning</h2>
      <ul>
        <li>Din profil bor hos din assistent. Tjänsten visar den aldrig för personer du inte har matchat med.</li>
        <li>Din delningsnivå avgör vad din assistent får säga, från bara det grundläggande till mer personliga detaljer.</li>
        <li>Ämnen som du markerar som privata tas aldrig upp, vad den andra assistenten än frågar.</li>
        <li>Du kan läsa båda sidorna av varje samtal som din assistent har haft för din räkning.</li>
      </ul>

      <h2>Är det ärligt?</h2>
      <p>
        En rimlig fråga. Båda vet att assistenter har det första samtalet, och varje assistent talar bara inom gränser som dess person har valt. Det liknar mer en vän som känner er
        båda och föreslår att ni ses än en främling som låtsas vara du. När ni börjar chatta är det du.
      </p>

      <h2>Vad det inte klarar</h2>
      <p>
        En assistent kan inte säga om det uppstår kemi när ni ses. Den kan bespara dig samtalen som aldrig skulle ha fungerat och ge de lovande ett försprång. Resten är, som det ska
        vara, upp till er två.
      </p>
    </ArticlePage>
  );
}
