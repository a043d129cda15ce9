import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-desktop-chat-app',
  competitor: 'Chattapp för datorn',
  competitorUrl: 'https://desktop-chat-app.example',
  competitorDescription: 'Datorappen för en molnbaserad chattassistent.',
  title: 'Kivo vs Chattapp för datorn',
  subtitle: 'En molnbaserad chattassistents datorapp är ett fönster mot någon annans servrar. Kivo är en assistent som bor på din dator.',
  verdict:
    'Chattappen ger dig en stark molnmodell i ett snyggt fönster. Kivo ger dig en privat assistent som känner ditt arbete, agerar på din dator och ändå når en molnmodell när du ber om det.',
  kivoStrengths: [
    'Samtal och minnen stannar på din dator',
    'Agerar på skrivbordet: filer, appar, påminnelser, meddelanden',
    'Fungerar offline med lokala modeller',
    'Växlar mellan lokala modeller och molnmodeller per uppgift',
    'Ingen månadsavgift för själva assistenten',
  ],
  competitorStrengths: ['De största molnmodellerna, alltid uppdaterade', 'Genomarbetade appar för alla plattformar', 'Delade arbetsytor för team'],
  features: [
    { name: 'Fungerar offline', kivo: 'yes', competitor: 'no' },
    { name: 'Dina data stannar på datorn', kivo: 'yes', competitor: 'no' },
    { name: 'Agerar på skrivbordet', note: 'filer, appar, systeminställningar', kivo: 'yes', competitor: 'partial' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'partial' },
    { name: 'De största molnmodellerna', kivo: 'partial', competitor: 'yes' },
    { name: 'Schemalagda bakgrundsuppgifter', kivo: 'yes', competitor: 'no' },
    { name: 'Gratis att använda', kivo: 'yes', competitor: 'partial' },
    { name: 'Arbetsytor för team', kivo: 'no', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'Kan Kivo också använda en molnmodell?',
      answer: 'Ja. Lägg till din egen API-nyckel eller logga in för att använda vår. Kivo avgör för varje meddelande om en lokal modell räcker, och du kan alltid välja själv.',
    },
    {
      question: 'Blir lokala modeller lika bra?',
      answer: 'För vardagligt skrivande, sammanfattningar och frågor om dina egna filer räcker en bra lokal modell gott och väl. För riktigt svåra resonemang kan Kivo skicka vidare till en molnmodell.',
    },
    {
      question: 'Kan jag ta med mina gamla samtal?',
      answer: 'Du kan klistra in eller bifoga dem. Kivo sparar det viktiga i sitt minne, på din dator.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
