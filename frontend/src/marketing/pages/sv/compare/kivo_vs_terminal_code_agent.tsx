import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-terminal-code-agent',
  competitor: 'Terminalkodagent',
  competitorUrl: 'https://terminal-code-agent.example',
  competitorDescription: 'En agent med öppen källkod som skriver och kör kod från terminalen.',
  title: 'Kivo vs Terminalkodagent',
  subtitle: 'En agent med öppen källkod som kör kod från terminalen är ett kraftverktyg för utvecklare. Kivo är en assistent även för resten av din dag.',
  verdict:
    'Terminalkodagenten är utmärkt när du vill att en modell ska skriva och köra skript åt dig. Kivo gör det också, med en spärrlista för farliga kommandon och en åtgärdslogg, och lägger till minne, en skrivbordsapp, bakgrundsagenter och dina vardagsverktyg.',
  kivoStrengths: [
    'En skrivbordsapp: ingen terminal behövs',
    'Farliga kommandon spärras och varje åtgärd loggas',
    'Minns dina projekt mellan sessioner',
    'Bakgrundsagenter och en morgonbriefing',
    'Kalender, meddelanden, musik och anteckningar utöver kod',
  ],
  competitorStrengths: ['Körs överallt där det finns en terminal', 'Helt öppen källkod och skriptbar', 'Kör kod i många språk'],
  features: [
    { name: 'Kör skalkommandon', kivo: 'yes', competitor: 'yes' },
    { name: 'Spärrar destruktiva kommandon', kivo: 'yes', competitor: 'partial' },
    { name: 'Skrivbordsapp', kivo: 'yes', competitor: 'no' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'no' },
    { name: 'Lokala modeller', kivo: 'yes', competitor: 'yes' },
    { name: 'Schemalagda bakgrundsuppgifter', kivo: 'yes', competitor: 'no' },
    { name: 'Vardagsverktyg', note: 'kalender, meddelanden, musik', kivo: 'yes', competitor: 'partial' },
    { name: 'Öppen källkod', kivo: 'no', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'Kan Kivo köra kod?',
      answer: 'Ja. Kivo kör skalkommandon, läser och skriver filer, söker i kod och kollar git-status, med en spärrlista för destruktiva kommandon och en logg över allt den gjort.',
    },
    {
      question: 'Måste jag vara utvecklare?',
      answer: 'Nej. Kivo är en skrivbordsapp som du pratar med. Utvecklare får kodverktygen på köpet.',
    },
    {
      question: 'Vilken är mest privat?',
      answer: 'Båda kan köra lokala modeller. Kivo håller dessutom sitt minne och sin historik på din dator som standard.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
