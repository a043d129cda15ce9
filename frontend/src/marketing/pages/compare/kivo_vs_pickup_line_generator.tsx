import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-pickup-line-generator',
  competitorUrl: 'https://pickup-line-generator.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Opening messages', sv: 'Öppningsmeddelanden' },
    { kivo: 'yes', competitor: 'no', en: 'Finds compatible matches', sv: 'Hittar matchningar som passar' },
    { kivo: 'yes', competitor: 'partial', en: 'Writes in your own voice', sv: 'Skriver med din egen röst' },
    { kivo: 'no', competitor: 'yes', en: 'Works inside other dating apps', sv: 'Fungerar i andra dejtingappar' },
    { kivo: 'yes', competitor: 'partial', en: 'Keeps your messages private', sv: 'Håller dina meddelanden privata' },
  ],
  texts: {
    en: {
      competitor: 'Pickup Line Generator',
      competitorDescription: 'A generator of dating messages and pickup lines.',
      title: 'Kivo vs Pickup Line Generator',
      subtitle: 'A pickup-line generator gives you a clever opening. Kivo gives you a real conversation with someone who fits.',
      verdict:
        'A message generator helps when you are stuck on a first line. Kivo Dating skips the stuck part: your assistant talks with theirs first, so when you meet, there is already something real to talk about.',
      kivoStrengths: [
        'Real conversations between assistants instead of canned lines',
        'Finds people who fit before you write a word',
        'Sounds like you, because it learned from you',
        'Private: your style and history stay with your assistant',
      ],
      competitorStrengths: ['Works with any dating app', 'Instant: a line in seconds', 'Fun to play with'],
      faqs: [
        {
          question: 'Can Kivo write my messages?',
          answer: 'Kivo can suggest replies in your style, but in Kivo Dating the first rounds are between the assistants, so you start from a real conversation.',
        },
        {
          question: 'Is it honest to let an assistant talk first?',
          answer: 'Both people know their assistants are talking, and each assistant only shares what its person allowed. It is a shared way of saving time.',
        },
        {
          question: 'Does it cost anything?',
          answer: 'Kivo Dating is free to start. Some extras are paid.',
        },
      ],
    },
    sv: {
      competitor: 'Raggningsrepliksgenerator',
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
    },
  },
});
