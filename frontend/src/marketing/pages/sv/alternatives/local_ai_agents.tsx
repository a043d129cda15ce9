import { SITE_URL } from '../../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'local-ai-agents',
  section: 'alternatives_page',
  structured: 'article',
  published: '2026-11-20',
  title: 'Bästa lokala AI-agenterna 2026',
  lead: 'Sex sätt att köra en AI-agent på din egen dator, rankade efter hur mycket de kan göra åt dig utan att skicka iväg dina data.',
  description: 'De bästa lokala AI-agenterna jämförda: vad var och en kan göra på din egen dator, vad den kostar och var den brister.',
  entries: [
    {
      name: 'Kivo',
      tagline: 'En lokal skrivbordsassistent som drömmer, observerar och agerar',
      description:
        'Kivo kör modeller på din egen dator, minns det som är viktigt, arbetar med dina filer och appar och håller bakgrundsagenter sysselsatta under natten. Varje åtgärd loggas och varje verktyg har en behörighet.',
      strengths: ['Färdig skrivbordsapp', 'Långtidsminne och morgonbriefingar', 'Flera agenter på lokala modeller', 'Verktygsbehörigheter och åtgärdslogg'],
      weaknesses: ['Behöver en modern Mac för de större modellerna', 'Windowsversionen är fortfarande på väg'],
      pricing: 'Gratis; molnmodeller och tillägg som tillval',
      url: SITE_URL,
    },
    {
      name: 'Terminalkodagent',
      tagline: 'En agent med öppen källkod som skriver och kör kod från terminalen',
      description: 'En favorit bland utvecklare: beskriv vad du vill ha så skriver och kör den skript för att nå dit, med lokala modeller eller molnmodeller.',
      strengths: ['Mycket kapabel med kod', 'Öppen källkod', 'Fungerar med lokala modeller'],
      weaknesses: ['Bara terminal', 'Inget minne mellan sessioner', 'Du måste hålla koll på vad den kör'],
      pricing: 'Gratis och öppen källkod',
      url: 'https://terminal-code-agent.example',
    },
    {
      name: 'Agentramverk',
      tagline: 'Ett ramverk med öppen källkod för att bygga egna agenter',
      description: 'Ger utvecklare byggstenarna för agenter och system med flera agenter, inklusive anslutningar till lokala modellservrar.',
      strengths: ['Full kontroll', 'Stor utvecklarcommunity', 'Många integrationer'],
      weaknesses: ['Du måste bygga agenten själv', 'Ingen skrivbordsapp'],
      pricing: 'Gratis och öppen källkod',
      url: 'https://agent-framework.example',
    },
    {
      name: 'Lokal modellkörare',
      tagline: 'En skrivbordsapp för att ladda ner och chatta med lokala modeller',
      description: 'Det enklaste sättet att prova lokala modeller: välj en i katalogen och chatta. Den svarar på frågor men agerar inte.',
      strengths: ['Mycket lätt att komma igång', 'Stor modellkatalog', 'Helt offline'],
      weaknesses: ['Bara chatt: inga verktyg eller åtgärder', 'Inget långtidsminne'],
      pricing: 'Gratis',
      url: 'https://local-model-runner.example',
    },
    {
      name: 'Autonom molnagent',
      tagline: 'En autonom agent med öppen källkod',
      description: 'Sätter egna delmål och arbetar sig igenom dem. Den kan köras mot en lokal modell men är byggd för molnmodeller.',
      strengths: ['Helt autonoma loopar', 'Aktiv community'],
      weaknesses: ['Bäst resultat kräver nycklar till molnmodeller', 'Tar tid att sätta upp', 'Looparna kan bli dyra'],
      pricing: 'Gratis program; du betalar för modellanropen',
      url: 'https://autonomous-cloud-agent.example',
    },
    {
      name: 'Lokal chattverkstad',
      tagline: 'Ett webbgränssnitt för lokala modeller som du driftar själv',
      description: 'Ett webbgränssnitt på din egen server, med dokument, promptar och flera användare. Bra för ett team som delar en modellserver.',
      strengths: ['Flera användare', 'Chatt med dokument', 'Körs på din egen server'],
      weaknesses: ['Kräver en server att underhålla', 'Begränsade åtgärder på skrivbordet'],
      pricing: 'Gratis och öppen källkod',
      url: 'https://local-chat-workbench.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'sv');

export function Page() {
  return <RankedListPage list={LIST} lang="sv" />;
}
