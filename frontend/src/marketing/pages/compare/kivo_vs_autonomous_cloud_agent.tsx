import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-autonomous-cloud-agent',
  competitorUrl: 'https://autonomous-cloud-agent.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Autonomous multi-step tasks', sv: 'Autonoma uppgifter i flera steg' },
    { kivo: 'yes', competitor: 'no', en: 'Works without hosted-model keys', sv: 'Fungerar utan nycklar till molnmodeller' },
    { kivo: 'yes', competitor: 'partial', en: 'Resumes from checkpoints', sv: 'Återupptas från kontrollpunkter' },
    { kivo: 'yes', competitor: 'partial', en: 'Per-tool permissions', sv: 'Behörigheter per verktyg' },
    { kivo: 'yes', competitor: 'no', en: 'Desktop app', sv: 'Skrivbordsapp' },
    { kivo: 'partial', competitor: 'yes', en: 'Web browsing plug-ins', sv: 'Tillägg för webbsurfning' },
    { kivo: 'yes', competitor: 'partial', en: 'Long-term memory', sv: 'Långtidsminne' },
  ],
  texts: {
    en: {
      competitor: 'Autonomous Cloud Agent',
      competitorDescription: 'An open-source autonomous agent that needs hosted-model keys.',
      title: 'Kivo vs Autonomous Cloud Agent',
      subtitle: 'An autonomous agent that runs on hosted-model keys pays for every step it takes. Kivo plans and works on your own computer.',
      verdict:
        'The autonomous cloud agent showed what self-directed agents can do, but every loop costs hosted-model calls and it needs you to run it. Kivo brings resumable autonomous tasks to the desktop, on local models, with checkpoints you can inspect.',
      kivoStrengths: [
        'Autonomous tasks run on local models, without per-step costs',
        'Checkpoints: a task resumes where it stopped',
        'Tool permissions: always allow, ask every time or always deny',
        'A desktop app instead of a script to set up',
      ],
      competitorStrengths: ['Large open-source community', 'Many plug-ins for web tasks', 'Runs on a server around the clock'],
      faqs: [
        {
          question: 'What is an autonomous task in Kivo?',
          answer: 'You give Kivo a goal, such as tidying a project folder. It plans steps, works through them in the background and saves a checkpoint after each one.',
        },
        {
          question: 'What does it cost to run?',
          answer: 'With local models, nothing beyond your electricity. Hosted models are only used when you allow it.',
        },
        {
          question: 'Can it go wrong?',
          answer: 'Any agent can make mistakes. Kivo blocks destructive commands, asks before tools you mark as sensitive and logs every action so you can check and undo.',
        },
      ],
    },
    sv: {
      competitor: 'Autonom molnagent',
      competitorDescription: 'En autonom agent med öppen källkod som kräver nycklar till molnmodeller.',
      title: 'Kivo vs Autonom molnagent',
      subtitle: 'En autonom agent som körs på nycklar till molnmodeller betalar för varje steg den tar. Kivo planerar och arbetar på din egen dator.',
      verdict:
        'Den autonoma molnagenten visade vad självstyrande agenter kan göra, men varje varv kostar anrop till molnmodeller och du måste själv driva den. Kivo tar återupptagbara autonoma uppgifter till skrivbordet, på lokala modeller, med kontrollpunkter du kan granska.',
      kivoStrengths: [
        'Autonoma uppgifter körs på lokala modeller, utan kostnad per steg',
        'Kontrollpunkter: en uppgift fortsätter där den stannade',
        'Verktygsbehörigheter: tillåt alltid, fråga varje gång eller neka alltid',
        'En skrivbordsapp i stället för ett skript att sätta upp',
      ],
      competitorStrengths: ['Stor community kring öppen källkod', 'Många tillägg för webbuppgifter', 'Kan köras på en server dygnet runt'],
      faqs: [
        {
          question: 'Vad är en autonom uppgift i Kivo?',
          answer:
            'Du ger Kivo ett mål, till exempel att städa upp en projektmapp. Den planerar stegen, arbetar igenom dem i bakgrunden och sparar en kontrollpunkt efter varje steg.',
        },
        {
          question: 'Vad kostar det att köra?',
          answer: 'Med lokala modeller inget utöver elen. Molnmodeller används bara när du tillåter det.',
        },
        {
          question: 'Kan det gå fel?',
          answer:
            'Alla agenter kan göra misstag. Kivo spärrar destruktiva kommandon, frågar innan den använder verktyg du markerat som känsliga och loggar varje åtgärd så att du kan kontrollera och ångra.',
        },
      ],
    },
  },
});
