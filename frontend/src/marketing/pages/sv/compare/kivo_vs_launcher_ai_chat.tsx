import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-launcher-ai-chat',
  competitor: 'AI-chatt i startprogram',
  competitorUrl: 'https://launcher-ai-chat.example',
  competitorDescription: 'Ett tangentbordsstyrt startprogram med inbyggd AI-chatt.',
  title: 'Kivo vs AI-chatt i startprogram',
  subtitle: 'Ett tangentbordsstyrt startprogram med chattruta svarar på en fråga och försvinner. Kivo stannar, minns och agerar.',
  verdict:
    'Om du lever i ditt startprogram är dess AI-chatt ett snabbt sätt att ställa en fråga. Kivo är det bättre valet när svaret ska bli handling, och när du vill att det ska köras på din egen dator.',
  kivoStrengths: [
    'Kör lokala modeller, ingen prenumeration krävs',
    'Långtidsminne för ditt arbete och dina kontakter',
    'Bakgrundsagenter och schemalagda uppgifter',
    'Kommandopalett med Ctrl+K, precis som ett startprogram',
  ],
  competitorStrengths: ['Blixtsnabbt startprogram för appar och filer', 'Stor katalog med tillägg från communityn', 'Urklippshistorik och textsnuttar'],
  features: [
    { name: 'Snabb åtkomst från tangentbordet', kivo: 'yes', competitor: 'yes' },
    { name: 'Lokala modeller', kivo: 'yes', competitor: 'no' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'no' },
    { name: 'Uppgifter i flera steg', kivo: 'yes', competitor: 'partial' },
    { name: 'Bakgrundsagenter', kivo: 'yes', competitor: 'no' },
    { name: 'Katalog med tillägg', kivo: 'partial', competitor: 'yes' },
    { name: 'Gratis AI-funktioner', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Kan jag öppna Kivo från tangentbordet?',
      answer: 'Ja. Kivo har en kommandopalett på Ctrl+K, och ett globalt kortkommando tar fram fönstret.',
    },
    {
      question: 'Ersätter Kivo mitt startprogram?',
      answer: 'Inte för att öppna appar. Behåll startprogrammet för det, och låt Kivo göra jobbet som följer.',
    },
    {
      question: 'Hur är det med tillägg?',
      answer: 'Kivo ansluter till externa tjänster via integrationer och till verktygsservrar som du lägger till själv, och marknadsplatsen erbjuder rutiner gjorda av andra medlemmar.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
