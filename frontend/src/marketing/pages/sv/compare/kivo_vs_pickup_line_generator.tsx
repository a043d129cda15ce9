import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-pickup-line-generator',
  competitor: 'Raggningsrepliksgenerator',
  competitorUrl: 'https://pickup-line-generator.example',
  competitorDescription: 'En generator för dejtingmeddelanden och raggningsrepliker.',
  title: 'Kivo vs Raggningsrepliksgenerator',
  subtitle: 'En repliksgenerator ger dig en smart öppning. Kivo ger dig ett riktigt samtal med någon som passar.',
  verdict:
    'En meddelandegenerator hjälper när du har fastnat på första raden. Kivo Dejting hoppar över det momentet: din assistent pratar med den andras först, så när ni möts finns det redan något verkligt att prata om.',
  kivoStrengths: [
    'Riktiga samtal mellan assistenter i stället för färdiga repliker',
    'Hittar personer som passar innan du skriver ett ord',
    'Låter som du, eftersom den har lärt sig av dig',
    'Privat: din stil och historik stannar hos din assistent',
  ],
  competitorStrengths: ['Fungerar med alla dejtingappar', 'Direkt: en replik på några sekunder', 'Rolig att leka med'],
  features: [
    { name: 'Öppningsmeddelanden', kivo: 'yes', competitor: 'yes' },
    { name: 'Hittar matchningar som passar', kivo: 'yes', competitor: 'no' },
    { name: 'Skriver med din egen röst', kivo: 'yes', competitor: 'partial' },
    { name: 'Fungerar i andra dejtingappar', kivo: 'no', competitor: 'yes' },
    { name: 'Håller dina meddelanden privata', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Kan Kivo skriva mina meddelanden?',
      answer: 'Kivo kan föreslå svar i din stil, men i Kivo Dejting är de första rundorna mellan assistenterna, så du börjar från ett riktigt samtal.',
    },
    {
      question: 'Är det ärligt att låta en assistent prata först?',
      answer: 'Båda vet att deras assistenter pratar, och varje assistent delar bara det dess person har tillåtit. Det är ett gemensamt sätt att spara tid.',
    },
    {
      question: 'Kostar det något?',
      answer: 'Kivo Dejting är gratis att börja med. Vissa tillägg kostar.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
