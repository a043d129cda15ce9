// The capabilities page's cards, which the Swedish landing shows too: each card's icon once, its
// title and text per language.
import { AppWindow, BellRing, Calendar, Camera, CloudSun, Coffee, FileText, Focus, HeartPulse, Image, MessageSquare, Music, ScrollText, Terminal, Timer, Volume2 } from 'lucide-preact';
import type { LocalCards } from '../layout/card_grid';

// The built-in capabilities.
export const CAPABILITIES: LocalCards = [
  { icon: MessageSquare, en: ['Messages', 'Read, summarise and send messages from one place.'], sv: ['Meddelanden', 'Läs, sammanfatta och skicka från ett ställe.'] },
  { icon: Music, en: ['Music', 'Play, pause, skip and find the right playlist.'], sv: ['Musik', 'Spela, pausa, hoppa och hitta rätt spellista.'] },
  { icon: Calendar, en: ['Calendar', 'See what is next, find a free slot, add an event.'], sv: ['Kalender', 'Se vad som är nästa och hitta en ledig tid.'] },
  { icon: Coffee, en: ['Stay awake', 'Keep the computer from sleeping during a long job.'], sv: ['Håll vaken', 'Hindra datorn från att somna under ett långt jobb.'] },
  { icon: Volume2, en: ['Speech', 'Read any text aloud, in a voice you choose.'], sv: ['Tal', 'Läs upp valfri text med en röst du väljer.'] },
  {
    icon: BellRing,
    en: ['Notes and reminders', 'Jot a note or set a reminder in a sentence.'],
    sv: ['Anteckningar och påminnelser', 'Skriv en anteckning eller sätt en påminnelse i en mening.'],
  },
  { icon: AppWindow, en: ['Windows', 'Open, focus and arrange apps and windows.'], sv: ['Fönster', 'Öppna, fokusera och ordna appar och fönster.'] },
  { icon: FileText, en: ['Files', 'Find, read, write and tidy files and folders.'], sv: ['Filer', 'Hitta, läs, skriv och städa filer och mappar.'] },
  { icon: Timer, en: ['Timers', 'Set timers and alarms by voice or text.'], sv: ['Timers', 'Ställ timers och larm med rösten eller text.'] },
  { icon: HeartPulse, en: ['System health', 'Battery, disk, memory and network at a glance.'], sv: ['Systemhälsa', 'Batteri, disk, minne och nätverk i en blick.'] },
  { icon: CloudSun, en: ['Weather', 'Today and the week ahead, wherever you are.'], sv: ['Väder', 'I dag och veckan som kommer, var du än är.'] },
  { icon: Camera, en: ['Screenshots', 'Capture the screen and ask about what is on it.'], sv: ['Skärmbilder', 'Fånga skärmen och fråga om det som syns.'] },
  { icon: Image, en: ['Images', 'Describe, resize and convert images.'], sv: ['Bilder', 'Beskriv, skala om och konvertera bilder.'] },
  { icon: Terminal, en: ['Shell commands', 'Run commands safely, with dangerous ones blocked.'], sv: ['Skalkommandon', 'Kör kommandon säkert, med farliga spärrade.'] },
  { icon: Focus, en: ['Focus mode', 'Silence notifications while you concentrate.'], sv: ['Fokusläge', 'Tysta aviseringar medan du koncentrerar dig.'] },
  { icon: ScrollText, en: ['Scripting', 'Automate apps with small scripts Kivo writes for you.'], sv: ['Skript', 'Automatisera appar med små skript som Kivo skriver.'] },
];
