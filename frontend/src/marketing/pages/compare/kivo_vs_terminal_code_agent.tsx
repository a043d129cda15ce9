import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-terminal-code-agent',
  competitorUrl: 'https://terminal-code-agent.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Runs shell commands', sv: 'Kör skalkommandon' },
    { kivo: 'yes', competitor: 'partial', en: 'Blocks destructive commands', sv: 'Spärrar destruktiva kommandon' },
    { kivo: 'yes', competitor: 'no', en: 'Desktop app', sv: 'Skrivbordsapp' },
    { kivo: 'yes', competitor: 'no', en: 'Long-term memory', sv: 'Långtidsminne' },
    { kivo: 'yes', competitor: 'yes', en: 'Local models', sv: 'Lokala modeller' },
    { kivo: 'yes', competitor: 'no', en: 'Scheduled background tasks', sv: 'Schemalagda bakgrundsuppgifter' },
    { kivo: 'yes', competitor: 'partial', en: ['Everyday desktop tools', 'calendar, messages, music'], sv: ['Vardagsverktyg', 'kalender, meddelanden, musik'] },
    { kivo: 'no', competitor: 'yes', en: 'Open source', sv: 'Öppen källkod' },
  ],
  texts: {
    en: {
      competitor: 'Terminal Code Agent',
      competitorDescription: 'An open-source agent that writes and runs code from a terminal.',
      title: 'Kivo vs Terminal Code Agent',
      subtitle: 'An open-source agent that runs code from your terminal is a power tool for developers. Kivo is an assistant for the rest of your day too.',
      verdict:
        'The terminal code agent is excellent when you want a model to write and run scripts for you. Kivo does that as well, with a command block list and an action log, and adds memory, a desktop app, background agents and your everyday tools.',
      kivoStrengths: [
        'A desktop app: no terminal needed',
        'Dangerous commands are blocked and every action is logged',
        'Remembers your projects between sessions',
        'Background agents and a morning briefing',
        'Calendar, messages, music and notes as well as code',
      ],
      competitorStrengths: ['Runs anywhere a terminal runs', 'Fully open source and scriptable', 'Executes code in many languages'],
      faqs: [
        {
          question: 'Can Kivo run code?',
          answer:
            'Yes. Kivo runs shell commands, reads and writes files, searches code and checks git status, with a block list for destructive commands and a log of everything it did.',
        },
        {
          question: 'Do I need to be a developer?',
          answer: 'No. Kivo is a desktop app you talk to. Developers get the coding tools on top.',
        },
        {
          question: 'Which one is more private?',
          answer: 'Both can run local models. Kivo also keeps its memory and history on your computer by default.',
        },
      ],
    },
    sv: {
      competitor: 'Terminalkodagent',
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
      faqs: [
        {
          question: 'Kan Kivo köra kod?',
          answer:
            'Ja. Kivo kör skalkommandon, läser och skriver filer, söker i kod och kollar git-status, med en spärrlista för destruktiva kommandon och en logg över allt den gjort.',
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
    },
  },
});
