import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-screen-control-agent',
  competitor: 'Skärmstyrningsagent',
  competitorUrl: 'https://screen-control-agent.example',
  competitorDescription: 'En molnmodells funktion för att styra en datorskärm.',
  title: 'Kivo vs Skärmstyrningsagent',
  subtitle: 'En molnmodells skärmstyrning klickar sig igenom dina appar utifrån skärmbilder som skickas till molnet. Kivo använder varje apps egna verktyg, lokalt.',
  verdict:
    'Skärmstyrning med en molnmodell imponerar för appar som saknar annan väg in, men den är långsam och skickar bilder av din skärm iväg. Kivo når apparna via deras egna kommandon och integrationer, på din dator, och tittar bara på skärmen när du tillåter det.',
  kivoStrengths: [
    'Använder appars och systemets egna kommandon: snabbt och pålitligt',
    'Skärmmedvetenheten körs lokalt och bara när du slår på den',
    'Fungerar offline med lokala modeller',
    'Varje åtgärd i en logg du kan granska',
  ],
  competitorStrengths: ['Kan styra appar som saknar kommandon helt', 'Inga integrationer att sätta upp', 'Stark på visuella webbformulär'],
  features: [
    { name: 'Styr dina appar', kivo: 'yes', competitor: 'yes' },
    { name: 'Skärmbilder stannar på datorn', kivo: 'yes', competitor: 'no' },
    { name: 'Fungerar offline', kivo: 'yes', competitor: 'no' },
    { name: 'Hastighet per åtgärd', note: 'direkta kommandon i stället för klick', kivo: 'yes', competitor: 'partial' },
    { name: 'Appar utan några kommandon', kivo: 'partial', competitor: 'yes' },
    { name: 'Åtgärdslogg', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Tittar Kivo på min skärm?',
      answer: 'Bara om du slår på skärmmedvetenheten. Då noterar den vad du arbetar med, på din dator, så att den kan föreslå nästa steg.',
    },
    {
      question: 'Kan Kivo klicka på knappar åt mig?',
      answer: 'Kivo använder helst appens egna kommandon, som är snabbare och säkrare än klick. Där det inte finns någon annan väg frågar den innan den agerar.',
    },
    {
      question: 'Vilken är säkrast?',
      answer: 'Kivo håller skärminnehållet lokalt och prövar varje verktyg mot de behörigheter du har satt. Inget körs som du har satt till neka alltid.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
