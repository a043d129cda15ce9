import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-screen-control-agent',
  competitorUrl: 'https://screen-control-agent.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Operates your apps', sv: 'Styr dina appar' },
    { kivo: 'yes', competitor: 'no', en: 'Screenshots stay on your computer', sv: 'Skärmbilder stannar på datorn' },
    { kivo: 'yes', competitor: 'no', en: 'Works offline', sv: 'Fungerar offline' },
    {
      kivo: 'yes',
      competitor: 'partial',
      en: ['Speed of a typical action', 'direct commands instead of clicks'],
      sv: ['Hastighet per åtgärd', 'direkta kommandon i stället för klick'],
    },
    { kivo: 'partial', competitor: 'yes', en: 'Apps without any commands', sv: 'Appar utan några kommandon' },
    { kivo: 'yes', competitor: 'partial', en: 'Action log', sv: 'Åtgärdslogg' },
  ],
  texts: {
    en: {
      competitor: 'Screen Control Agent',
      competitorDescription: "A hosted model's feature for controlling a computer screen.",
      title: 'Kivo vs Screen Control Agent',
      subtitle: "A hosted model's screen-control feature clicks through your apps from screenshots sent to the cloud. Kivo uses each app's own tools, locally.",
      verdict:
        'Screen control by a hosted model is impressive for apps with no other way in, but it is slow and sends pictures of your screen away. Kivo reaches apps through their own commands and integrations, on your computer, and only looks at the screen when you allow it.',
      kivoStrengths: [
        'Uses direct app and system commands: fast and reliable',
        'Screen awareness runs locally and only when you turn it on',
        'Works offline with local models',
        'Every action in a log you can review',
      ],
      competitorStrengths: ['Can operate apps that have no commands at all', 'No integrations to set up', 'Strong at visual web forms'],
      faqs: [
        {
          question: 'Does Kivo watch my screen?',
          answer: 'Only if you turn on screen awareness. It then notes what you are working on, on your computer, so it can offer the next step.',
        },
        {
          question: 'Can Kivo click buttons for me?',
          answer: 'Kivo prefers an app’s own commands, which are faster and safer than clicking. Where there is no other way, it asks before it acts.',
        },
        {
          question: 'Which is safer?',
          answer: 'Kivo keeps screen content local and checks each tool against the permissions you set. Nothing runs that you have set to always deny.',
        },
      ],
    },
    sv: {
      competitor: 'Skärmstyrningsagent',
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
    },
  },
});
