import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-built-in-voice-assistant',
  competitor: 'Inbyggd röstassistent',
  competitorUrl: 'https://voice-assistant.example',
  competitorDescription: 'Röstassistenten som följer med operativsystemet.',
  title: 'Kivo vs Inbyggd röstassistent',
  subtitle: 'Röstassistenten som följde med datorn svarar på snabba frågor. Kivo minns, planerar och gör klart uppgiften.',
  verdict:
    'Behåll den inbyggda röstassistenten för timers och väder. När du vill ha en assistent som minns förra veckan, arbetar med dina filer och appar och håller allt på din egen dator gör Kivo betydligt mer.',
  kivoStrengths: [
    'Minns dina projekt, personer och preferenser från dag till dag',
    'Arbetar med filer, kod, kalender, anteckningar och meddelanden',
    'Kör modeller på din dator: inget lämnar den om du inte väljer det',
    'Gör uppgifter i flera steg och fortsätter arbeta i bakgrunden',
    'Förbereder en morgonbriefing utifrån det som hänt under natten',
  ],
  competitorStrengths: ['Redan installerad och alltid ett tangenttryck bort', 'Mycket snabb på korta röstkommandon', 'Djupt integrerad i operativsystemet'],
  features: [
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'no' },
    { name: 'Körs på din egen dator', note: 'inget ljud eller text skickas iväg', kivo: 'yes', competitor: 'partial' },
    { name: 'Arbetar med dina filer', kivo: 'yes', competitor: 'partial' },
    { name: 'Uppgifter i flera steg', kivo: 'yes', competitor: 'no' },
    { name: 'Bakgrundsagenter', kivo: 'yes', competitor: 'no' },
    { name: 'Röst in och ut', kivo: 'yes', competitor: 'yes' },
    { name: 'Välj din egen modell', kivo: 'yes', competitor: 'no' },
    { name: 'Åtgärdslogg att granska', kivo: 'yes', competitor: 'no' },
  ],
  faqs: [
    {
      question: 'Kan Kivo ersätta den inbyggda röstassistenten?',
      answer: 'För det mesta arbete, ja. Kivo lyssnar och pratar också, och klarar de längre uppgifter som den inbyggda assistenten lämnar över till en webbsökning. Många behåller båda: den inbyggda för en timer, Kivo för allt annat.',
    },
    {
      question: 'Lyssnar Kivo hela tiden?',
      answer: 'Bara om du slår på väckningsordet, och då sker lyssnandet på din dator. Du kan använda Kivo helt med tangentbordet.',
    },
    {
      question: 'Är Kivo långsammare?',
      answer: 'Korta svar från en lokal modell kommer på en eller två sekunder på en modern Mac. Längre uppgifter tar längre tid, eftersom Kivo faktiskt utför dem.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
