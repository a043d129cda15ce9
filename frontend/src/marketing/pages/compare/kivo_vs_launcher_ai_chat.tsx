import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-launcher-ai-chat',
  competitorUrl: 'https://launcher-ai-chat.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Quick keyboard access', sv: 'Snabb åtkomst från tangentbordet' },
    { kivo: 'yes', competitor: 'no', en: 'Local models', sv: 'Lokala modeller' },
    { kivo: 'yes', competitor: 'no', en: 'Long-term memory', sv: 'Långtidsminne' },
    { kivo: 'yes', competitor: 'partial', en: 'Multi-step tasks', sv: 'Uppgifter i flera steg' },
    { kivo: 'yes', competitor: 'no', en: 'Background agents', sv: 'Bakgrundsagenter' },
    { kivo: 'partial', competitor: 'yes', en: 'Extension catalogue', sv: 'Katalog med tillägg' },
    { kivo: 'yes', competitor: 'partial', en: 'Free AI features', sv: 'Gratis AI-funktioner' },
  ],
  texts: {
    en: {
      competitor: 'Launcher AI Chat',
      competitorDescription: 'A keyboard launcher with an AI chat built in.',
      title: 'Kivo vs Launcher AI Chat',
      subtitle: 'A keyboard launcher with a chat box answers a question and gets out of the way. Kivo stays, remembers and acts.',
      verdict:
        'If you live in your launcher, its AI chat is a fast way to ask a question. Kivo is the better choice when you want the answer to turn into action, and when you want it to run on your own computer.',
      kivoStrengths: [
        'Runs local models, no subscription required',
        'Long-term memory of your work and people',
        'Background agents and scheduled tasks',
        'Command palette with Ctrl+K, just like a launcher',
      ],
      competitorStrengths: ['Lightning-fast launcher for apps and files', 'Large catalogue of community extensions', 'Clipboard history and snippets'],
      faqs: [
        {
          question: 'Can I open Kivo from the keyboard?',
          answer: 'Yes. Kivo has a command palette on Ctrl+K, and a global shortcut brings its window forward.',
        },
        {
          question: 'Does Kivo replace my launcher?',
          answer: 'Not for opening apps. Keep your launcher for that, and let Kivo do the work that follows.',
        },
        {
          question: 'What about extensions?',
          answer: 'Kivo connects to outside services through integrations and to tool servers you add yourself, and its marketplace offers routines made by other members.',
        },
      ],
    },
    sv: {
      competitor: 'AI-chatt i startprogram',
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
          answer:
            'Kivo ansluter till externa tjänster via integrationer och till verktygsservrar som du lägger till själv, och marknadsplatsen erbjuder rutiner gjorda av andra medlemmar.',
        },
      ],
    },
  },
});
