import { SITE_URL } from '../../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'ai-dating-assistants',
  section: 'dating_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  title: 'Bästa AI-dejtingassistenterna 2026',
  lead: 'Fem sorters AI-hjälp för dejting, rankade efter hur väl de hittar någon som passar dig, inte bara någon som sveper tillbaka.',
  description: 'De bästa AI-dejtingassistenterna jämförda: vilka som hittar riktiga matchningar, vilka som bara putsar profiler och vad de kostar.',
  entries: [
    {
      name: 'Kivo Dejting',
      tagline: 'Din assistent har det första samtalet åt dig',
      description:
        'Din Kivo pratar med andras assistenter i fem rundor om värderingar, humor och planer, och visar dig bara de matchningar som är värda att träffa. Ni chattar anonymt tills ni båda väljer att dela mer.',
      strengths: ['Matchar på personlighet och värderingar', 'Anonym första kontakt', 'Dina uppgifter stannar hos din assistent'],
      weaknesses: ['En yngre community än de stora apparna', 'Kräver Kivo-appen'],
      pricing: 'Gratis att börja; tillägg som tillval',
      url: `${SITE_URL}/dating`,
    },
    {
      name: 'Profilcoach',
      tagline: 'Feedback på dina bilder, din presentation och dina meddelanden',
      description: 'Betygsätter din profil och föreslår bättre bilder och en bättre presentation för svepapparna du redan använder.',
      strengths: ['Fungerar med alla appar', 'Konkret feedback'],
      weaknesses: ['Hittar inga matchningar', 'Du sköter fortfarande allt pratande'],
      pricing: 'Prenumeration',
      url: 'https://profile-coach.example',
    },
    {
      name: 'Svepassistent',
      tagline: 'Sveper åt dig utifrån din smak',
      description: 'Lär sig vilka profiler du gillar och sveper åt dig, så att du vaknar till fler matchningar.',
      strengths: ['Sparar tid', 'Fler matchningar'],
      weaknesses: ['Fler matchningar är inte bättre matchningar', 'Kan bryta mot apparnas regler'],
      pricing: 'Prenumeration',
      url: 'https://swipe-assistant.example',
    },
    {
      name: 'Raggningsrepliksgenerator',
      tagline: 'Öppningsrepliker och svar på beställning',
      description: 'Föreslår öppningar och svar till dina dejtingchattar utifrån en skärmbild eller en beskrivning.',
      strengths: ['Direkt', 'Roligt'],
      weaknesses: ['Replikerna kan kännas färdigförpackade', 'Ingen matchning'],
      pricing: 'Gratis med begränsningar; betalversion',
      url: 'https://pickup-line-generator.example',
    },
    {
      name: 'Matchmakingtjänst',
      tagline: 'Mänskliga matchmakers med lite AI-hjälp',
      description: 'En personlig matchmaker intervjuar dig och presenterar dig för personer som hen tror passar, med programvara som sorterar kandidaterna.',
      strengths: ['Personlig uppmärksamhet', 'Omsorgsfulla presentationer'],
      weaknesses: ['Dyrt', 'Långsamt', 'Få städer'],
      pricing: 'Hög engångs- eller månadsavgift',
      url: 'https://matchmaking-service.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'sv');

export function Page() {
  return <RankedListPage list={LIST} lang="sv" />;
}
