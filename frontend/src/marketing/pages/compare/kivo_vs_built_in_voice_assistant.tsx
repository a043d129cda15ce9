import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-built-in-voice-assistant',
  competitorUrl: 'https://voice-assistant.example',
  features: [
    { kivo: 'yes', competitor: 'no', en: 'Long-term memory', sv: 'Långtidsminne' },
    {
      kivo: 'partial',
      competitor: 'partial',
      en: ['Runs on your own computer', 'models run locally; speech for the wake word may be sent over the network'],
      sv: ['Körs på din egen dator', 'modellerna körs lokalt; tal till väckningsordet kan skickas över nätverket'],
    },
    { kivo: 'yes', competitor: 'partial', en: 'Works with your files', sv: 'Arbetar med dina filer' },
    { kivo: 'yes', competitor: 'no', en: 'Multi-step tasks', sv: 'Uppgifter i flera steg' },
    { kivo: 'yes', competitor: 'no', en: 'Background agents', sv: 'Bakgrundsagenter' },
    { kivo: 'yes', competitor: 'yes', en: 'Voice input and output', sv: 'Röst in och ut' },
    { kivo: 'yes', competitor: 'no', en: 'Choose your own model', sv: 'Välj din egen modell' },
    { kivo: 'yes', competitor: 'no', en: 'Action log you can review', sv: 'Åtgärdslogg att granska' },
  ],
  texts: {
    en: {
      competitor: 'Built-in Voice Assistant',
      competitorDescription: 'The voice assistant that comes with the operating system.',
      title: 'Kivo vs Built-in Voice Assistant',
      subtitle: 'The voice assistant that came with your computer answers quick questions. Kivo remembers, plans and finishes the task.',
      verdict:
        'Keep the built-in voice assistant for timers and the weather. When you want an assistant that remembers last week, works with your files and apps, and keeps your memory and files on your own machine, Kivo does far more.',
      kivoStrengths: [
        'Remembers your projects, people and preferences across days',
        'Works with files, code, calendar, notes and messages',
        'Runs models on your computer: nothing leaves it unless you choose',
        'Does multi-step tasks and keeps working in the background',
        'Prepares a morning briefing from what happened overnight',
      ],
      competitorStrengths: ['Already installed and always one key press away', 'Very fast for short spoken commands', 'Deep hooks into the operating system'],
      faqs: [
        {
          question: 'Can Kivo replace the built-in voice assistant?',
          answer:
            'For most work, yes. Kivo listens and speaks too, and it can do the longer jobs the built-in assistant hands off to a web search. Many people keep both: the built-in one for a timer, Kivo for everything else.',
        },
        {
          question: 'Does Kivo listen all the time?',
          answer:
            "Only if you turn on the wake word. The wake word is recognised by the web engine's speech service, which may send audio over the network. You can use Kivo entirely by keyboard.",
        },
        {
          question: 'Is Kivo slower?',
          answer: 'Short answers from a local model arrive in a second or two on a recent Mac. Longer tasks take longer, because Kivo is actually doing them.',
        },
      ],
    },
    sv: {
      competitor: 'Inbyggd röstassistent',
      competitorDescription: 'Röstassistenten som följer med operativsystemet.',
      title: 'Kivo vs Inbyggd röstassistent',
      subtitle: 'Röstassistenten som följde med datorn svarar på snabba frågor. Kivo minns, planerar och gör klart uppgiften.',
      verdict:
        'Behåll den inbyggda röstassistenten för timers och väder. När du vill ha en assistent som minns förra veckan, arbetar med dina filer och appar och håller ditt minne och dina filer på din egen dator gör Kivo betydligt mer.',
      kivoStrengths: [
        'Minns dina projekt, personer och preferenser från dag till dag',
        'Arbetar med filer, kod, kalender, anteckningar och meddelanden',
        'Kör modeller på din dator: inget lämnar den om du inte väljer det',
        'Gör uppgifter i flera steg och fortsätter arbeta i bakgrunden',
        'Förbereder en morgonbriefing utifrån det som hänt under natten',
      ],
      competitorStrengths: ['Redan installerad och alltid ett tangenttryck bort', 'Mycket snabb på korta röstkommandon', 'Djupt integrerad i operativsystemet'],
      faqs: [
        {
          question: 'Kan Kivo ersätta den inbyggda röstassistenten?',
          answer:
            'För det mesta arbete, ja. Kivo lyssnar och pratar också, och klarar de längre uppgifter som den inbyggda assistenten lämnar över till en webbsökning. Många behåller båda: den inbyggda för en timer, Kivo för allt annat.',
        },
        {
          question: 'Lyssnar Kivo hela tiden?',
          answer: 'Bara om du slår på väckningsordet. Väckningsordet känns igen av webbmotorns taltjänst, som kan skicka ljud över nätverket. Du kan använda Kivo helt med tangentbordet.',
        },
        {
          question: 'Är Kivo långsammare?',
          answer: 'Korta svar från en lokal modell kommer på en eller två sekunder på en modern Mac. Längre uppgifter tar längre tid, eftersom Kivo faktiskt utför dem.',
        },
      ],
    },
  },
});
