// The safety page's cards, which the Swedish landing shows too: each card's icon once, its
// title and text per language.
import { CircleCheck, CircleHelp, CircleX, EyeOff, HardDrive, ListTree } from 'lucide-preact';
import type { LocalCards } from '../layout/card_grid';

// Why Kivo can be trusted to act.
export const SAFETY_PILLARS: LocalCards = [
  {
    icon: ListTree,
    en: ['Action log', 'Every tool Kivo used, with what it was asked and what happened, in one list you can search.'],
    sv: ['Åtgärdslogg', 'Varje verktyg Kivo använt, med vad den ombads göra och vad som hände.'],
  },
  {
    icon: HardDrive,
    en: ['Local processing', 'Models, memories and history stay on your computer unless you choose a hosted model.'],
    sv: ['Lokal bearbetning', 'Modeller, minnen och historik stannar på datorn om du inte väljer en molnmodell.'],
  },
  {
    icon: EyeOff,
    en: ['No telemetry', 'The app sends no usage data. What you do with Kivo is your business.'],
    sv: ['Ingen telemetri', 'Appen skickar inga användningsdata. Vad du gör med Kivo är din sak.'],
  },
];

// The three permission levels a tool can have, each with its own style.
export const PERMISSION_LEVELS: LocalCards<{ class: string }> = [
  {
    icon: CircleCheck, class: 'mk-permission-allow',
    en: ['Always allow', 'For harmless tools you use all the time, like checking the weather or the calendar.'],
    sv: ['Tillåt alltid', 'För ofarliga verktyg du använder hela tiden, som väder och kalender.'],
  },
  {
    icon: CircleHelp, class: 'mk-permission-ask',
    en: ['Ask every time', 'Kivo explains what it wants to do and waits for your yes — for sending, deleting or running commands.'],
    sv: ['Fråga varje gång', 'Kivo förklarar vad den vill göra och väntar på ditt ja – för att skicka, radera eller köra kommandon.'],
  },
  {
    icon: CircleX, class: 'mk-permission-deny',
    en: ['Always deny', 'Tools Kivo may never use. The request is refused and the refusal is logged.'],
    sv: ['Neka alltid', 'Verktyg som Kivo aldrig får använda. Förfrågan nekas och nekandet loggas.'],
  },
];
