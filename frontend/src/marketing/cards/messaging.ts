// The messaging page's cards, which the Swedish landing shows too: each card's icon once, its
// title and text per language.
import { Clock, Eye, Hand, ListChecks, MonitorSmartphone, ShieldCheck, Smartphone, UserCheck } from 'lucide-preact';
import type { LocalCards } from '../layout/card_grid';

// What keeps automatic replies in bounds.
export const AUTO_REPLY_SAFEGUARDS: LocalCards = [
  {
    icon: UserCheck,
    en: ['Only people you choose', 'Auto-replies go only to contacts on your list. Everyone else waits for you.'],
    sv: ['Bara personer du väljer', 'Automatiska svar går bara till kontakter på din lista. Alla andra väntar på dig.'],
  },
  {
    icon: Hand,
    en: ['Hands off the personal', 'Anything sensitive or emotional is left for you, with a note that it is waiting.'],
    sv: ['Det personliga lämnas åt dig', 'Känsliga eller personliga meddelanden lämnas orörda, med en notis om att de väntar.'],
  },
  {
    icon: Clock,
    en: ['Quiet hours and limits', 'Set when Kivo may reply and how many replies a conversation may get.'],
    sv: ['Tysta timmar och gränser', 'Bestäm när Kivo får svara och hur många svar ett samtal får.'],
  },
  {
    icon: Eye,
    en: ['You see everything', 'Every reply Kivo sent is in the log, with the message it answered.'],
    sv: ['Du ser allt', 'Varje svar Kivo skickade finns i loggen, med meddelandet det besvarade.'],
  },
];

// Reaching the desktop from elsewhere; the Swedish landing leaves out the card without Swedish texts.
export const REMOTE_ACCESS: LocalCards = [
  {
    icon: Smartphone,
    en: ['From your phone', 'Open the remote chat in your phone’s browser and talk to the Kivo on your desktop.'],
    sv: ['Från mobilen', 'Öppna fjärrchatten i mobilens webbläsare och prata med Kivo på din dator.'],
  },
  {
    icon: MonitorSmartphone,
    en: ['From any browser', 'Pair a browser once with a code shown on your desktop.'],
    sv: ['Från vilken webbläsare som helst', 'Para ihop en webbläsare en gång med en kod som visas på datorn.'],
  },
  { icon: ListChecks, en: ['Real work, remotely', 'Ask for a file, check a build, start a task: your desktop does the work.'] },
  {
    icon: ShieldCheck,
    en: ['Paired devices only', 'Only devices you paired can reach your assistant, and you can remove them any time.'],
    sv: ['Bara ihopparade enheter', 'Bara enheter du har parat ihop når din assistent, och du kan ta bort dem när som helst.'],
  },
];
