import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-desktop-chat-app',
  competitorUrl: 'https://desktop-chat-app.example',
  features: [
    { kivo: 'yes', competitor: 'no', en: 'Works offline', sv: 'Fungerar offline' },
    { kivo: 'yes', competitor: 'no', en: 'Data stays on your computer', sv: 'Dina data stannar på datorn' },
    { kivo: 'yes', competitor: 'partial', en: ['Acts on your desktop', 'files, apps, system settings'], sv: ['Agerar på skrivbordet', 'filer, appar, systeminställningar'] },
    { kivo: 'yes', competitor: 'partial', en: 'Long-term memory', sv: 'Långtidsminne' },
    { kivo: 'partial', competitor: 'yes', en: 'Largest hosted models', sv: 'De största molnmodellerna' },
    { kivo: 'yes', competitor: 'no', en: 'Background tasks on a schedule', sv: 'Schemalagda bakgrundsuppgifter' },
    { kivo: 'yes', competitor: 'partial', en: 'Free to use', sv: 'Gratis att använda' },
    { kivo: 'no', competitor: 'yes', en: 'Team workspaces', sv: 'Arbetsytor för team' },
  ],
  texts: {
    en: {
      competitor: 'Desktop Chat App',
      competitorDescription: 'The desktop application of a hosted chat assistant.',
      title: 'Kivo vs Desktop Chat App',
      subtitle: "A hosted chat assistant's desktop app is a window onto someone else's servers. Kivo is an assistant that lives on your computer.",
      verdict:
        'The desktop chat app gives you a strong hosted model in a tidy window. Kivo gives you a private assistant that knows your work, acts on your machine and still reaches a hosted model when you ask it to.',
      kivoStrengths: [
        'Conversations and memories stay on your computer',
        'Acts on your desktop: files, apps, reminders, messages',
        'Works offline with local models',
        'Switches between local and hosted models per task',
        'No monthly subscription needed for the assistant itself',
      ],
      competitorStrengths: ['The largest hosted models, always up to date', 'Polished apps on every platform', 'Shared workspaces for teams'],
      faqs: [
        {
          question: 'Can Kivo use a hosted model too?',
          answer: 'Yes. Add your own API key, or sign in to use ours. Kivo decides per message whether a local model is enough, and you can override it.',
        },
        {
          question: 'Will local models be as good?',
          answer:
            'For everyday writing, summaries and questions about your own files, a good local model is more than enough. For very hard reasoning, Kivo can route to a hosted model.',
        },
        {
          question: 'Can I bring my old conversations?',
          answer: 'You can paste or attach them. Kivo files what matters into its memory, on your computer.',
        },
      ],
    },
    sv: {
      competitor: 'Chattapp för datorn',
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
      faqs: [
        {
          question: 'Kan Kivo också använda en molnmodell?',
          answer: 'Ja. Lägg till din egen API-nyckel eller logga in för att använda vår. Kivo avgör för varje meddelande om en lokal modell räcker, och du kan alltid välja själv.',
        },
        {
          question: 'Blir lokala modeller lika bra?',
          answer:
            'För vardagligt skrivande, sammanfattningar och frågor om dina egna filer räcker en bra lokal modell gott och väl. För riktigt svåra resonemang kan Kivo skicka vidare till en molnmodell.',
        },
        {
          question: 'Kan jag ta med mina gamla samtal?',
          answer: 'Du kan klistra in eller bifoga dem. Kivo sparar det viktiga i sitt minne, på din dator.',
        },
      ],
    },
  },
});
