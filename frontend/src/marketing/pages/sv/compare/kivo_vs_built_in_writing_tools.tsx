import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-built-in-writing-tools',
  competitor: 'Inbyggda skrivverktyg',
  competitorUrl: 'https://writing-tools.example',
  competitorDescription: 'Operativsystemtillverkarens inbyggda skriv- och bildverktyg.',
  title: 'Kivo vs Inbyggda skrivverktyg',
  subtitle: 'Operativsystemets skriv- och bildverktyg skriver om ett stycke. Kivo tar hand om hela jobbet runt omkring.',
  verdict:
    'De inbyggda skrivverktygen är praktiska för korrektur och snabba omformuleringar var du än skriver. Kivo tar hand om allt runt texten: samlar anteckningar, skriver utkast, skickar, följer upp och minns vad ni kom överens om.',
  kivoStrengths: [
    'Hanterar hela uppgifter, inte bara den markerade texten',
    'Minns sammanhanget mellan dokument och dagar',
    'Fungerar likadant i alla appar, även äldre',
    'Du väljer modellen, lokal eller i molnet',
  ],
  competitorStrengths: ['Finns direkt i varje textfält', 'Kräver ingen installation', 'Bildverktyg inbyggda i bildappen'],
  features: [
    { name: 'Korrekturläsa och skriva om', kivo: 'yes', competitor: 'yes' },
    { name: 'Utkast från dina anteckningar och filer', kivo: 'yes', competitor: 'no' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'no' },
    { name: 'Agerar i andra appar', note: 'skicka, spara, boka', kivo: 'yes', competitor: 'no' },
    { name: 'Bildgenerering', kivo: 'partial', competitor: 'yes' },
    { name: 'Välj din egen modell', kivo: 'yes', competitor: 'no' },
    { name: 'Fungerar på äldre datorer', kivo: 'partial', competitor: 'no' },
  ],
  faqs: [
    {
      question: 'Måste jag välja en av dem?',
      answer: 'Nej. De inbyggda verktygen är bra för en snabb putsning medan du skriver. Kivo tar det längre arbetet runt omkring.',
    },
    {
      question: 'Kan Kivo göra bilder?',
      answer: 'Kivo kan arbeta med bilder och lämna bildförfrågningar till en modell som skapar dem, men det är inget ritprogram.',
    },
    {
      question: 'Är Kivo lika privat?',
      answer: 'Kivo kör sina modeller på din egen dator som standard, och du kan se varje åtgärd den gör i loggen.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
