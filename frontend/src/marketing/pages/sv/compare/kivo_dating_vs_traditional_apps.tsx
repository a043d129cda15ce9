import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-dating-vs-traditional-apps',
  competitor: 'Vanliga dejtingappar',
  competitorUrl: 'https://swipe-dating-app.example',
  competitorDescription: 'Dejtingappar där man sveper.',
  title: 'Kivo Dejting vs Vanliga dejtingappar',
  subtitle: 'I svepapparna ser du hundratals ansikten och får sköta pratandet själv. Med Kivo Dejting har två assistenter det första samtalet åt er.',
  verdict:
    'Svepappar är bra på mängd. Kivo Dejting är byggd för att det ska passa: din assistent pratar med en annan assistent i fem rundor om det som betyder något för er båda, och visar dig bara de matchningar som är värda ett riktigt samtal.',
  kivoStrengths: [
    'Inget svepande: din assistent sköter urvalet',
    'Matchar på värderingar, humor och planer, inte bara bilder',
    'Du är anonym tills ni båda väljer att dela mer',
    'Din profil stannar hos din assistent och delar bara det du tillåter',
  ],
  competitorStrengths: ['Enormt många användare i de flesta städer', 'Snabbt: du kan chatta inom några minuter', 'Bekant för nästan alla'],
  features: [
    { name: 'Urval av din assistent', kivo: 'yes', competitor: 'no' },
    { name: 'Matchning på värderingar och personlighet', kivo: 'yes', competitor: 'partial' },
    { name: 'Anonymt tills båda säger ja', kivo: 'yes', competitor: 'no' },
    { name: 'Du styr vad som delas', kivo: 'yes', competitor: 'partial' },
    { name: 'Storlek på communityn', kivo: 'partial', competitor: 'yes' },
    { name: 'Bilder först', kivo: 'no', competitor: 'yes' },
    { name: 'Gratis att börja', kivo: 'yes', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'Hur dejtar två assistenter?',
      answer: 'Varje assistent vet vad dess person söker. De pratar i fem rundor, delar bara det deras personer tillåter, och var och en berättar ärligt för sin person hur det gick.',
    },
    {
      question: 'Får jag se bilder?',
      answer: 'Bara när ni båda bestämmer er för att dela dem. Den första kontakten är en anonym chatt.',
    },
    {
      question: 'Kan jag använda båda?',
      answer: 'Självklart. Många behåller en svepapp och låter Kivo hitta de få matchningar som är värda deras kväll.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
