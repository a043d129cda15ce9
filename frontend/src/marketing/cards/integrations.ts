// The integrations page's cards, which the Swedish landing shows too: each card's icon once, its
// title and text per language.
import { CalendarDays, CheckSquare, Cloud, GitBranch, Headphones, Mail, MessagesSquare, NotebookPen } from 'lucide-preact';
import type { CardTexts, LocalCards } from '../layout/card_grid';
import type { Localized } from '../page_modules';

// The services Kivo connects to.
export const INTEGRATIONS: LocalCards = [
  { icon: Mail, en: ['Email', 'Triage the inbox, draft replies and find that one message.'], sv: ['E-post', 'Sortera inkorgen, skriv svar och hitta rätt meddelande.'] },
  { icon: CalendarDays, en: ['Calendar', 'Schedule, reschedule and prepare for meetings.'], sv: ['Kalender', 'Boka, flytta och förbered möten.'] },
  { icon: Cloud, en: ['Cloud storage', 'Search and summarise documents wherever they are kept.'], sv: ['Molnlagring', 'Sök i och sammanfatta dokument var de än ligger.'] },
  { icon: MessagesSquare, en: ['Team chat', 'Catch up on channels and answer mentions.'], sv: ['Teamchatt', 'Kom ikapp i kanaler och svara på omnämnanden.'] },
  { icon: Headphones, en: ['Music streaming', 'Control playback and build playlists by mood.'], sv: ['Musiktjänst', 'Styr uppspelningen och bygg spellistor efter humör.'] },
  { icon: GitBranch, en: ['Code hosting', 'Review pull requests and follow failing builds.'], sv: ['Kodvärd', 'Granska pull requests och följ trasiga byggen.'] },
  { icon: NotebookPen, en: ['Notes', 'Save ideas and pull up what you wrote before.'], sv: ['Anteckningar', 'Spara idéer och ta fram det du skrev förut.'] },
  {
    icon: CheckSquare,
    en: ['Task manager', 'Turn requests into tasks and keep them moving.'],
    sv: ['Uppgiftshanterare', 'Gör förfrågningar till uppgifter och håll dem i rörelse.'],
  },
];

// The three steps of connecting a service.
export const CONNECT_STEPS: Localized<readonly CardTexts[]> = {
  en: [
    ['Enable', 'Open Settings and switch on the service you want.'],
    ['Connect', 'Sign in once in your browser. Kivo keeps the access on your computer.'],
    ['Use', 'Just ask. Kivo uses the connection whenever a request needs it.'],
  ],
  sv: [
    ['Aktivera', 'Öppna Inställningar och slå på tjänsten du vill använda.'],
    ['Anslut', 'Logga in en gång i webbläsaren. Kivo sparar åtkomsten på din dator.'],
    ['Använd', 'Fråga bara. Kivo använder anslutningen när en förfrågan behöver den.'],
  ],
};
