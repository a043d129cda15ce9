// The how-it-works page's cards, which the Swedish landing shows too: each card's icon once, its
// title and text per language.
import { Brain, Eye, GraduationCap, Zap } from 'lucide-preact';
import type { LocalCards } from '../layout/card_grid';

// The four stages of the cycle Kivo runs.
export const CYCLE_STAGES: LocalCards = [
  {
    icon: Brain,
    en: ['Consolidation', 'While you are away, Kivo sorts the day into lasting memories and drops what does not matter.'],
    sv: ['Befästande', 'Medan du är borta sorterar Kivo dagen till bestående minnen och släpper det oviktiga.'],
  },
  {
    icon: Eye,
    en: ['Observation', 'While you work, it notices what you are doing — only if you let it, and only on your computer.'],
    sv: ['Observation', 'Medan du arbetar märker den vad du gör – bara om du tillåter det, och bara på din dator.'],
  },
  {
    icon: Zap,
    en: ['Proactive action', 'When something needs you, it raises an alert or prepares the next step before you ask.'],
    sv: ['Proaktiv handling', 'När något behöver dig varnar den eller förbereder nästa steg innan du frågar.'],
  },
  {
    icon: GraduationCap,
    en: ['Learning', 'Every correction and preference makes the next answer better, and can train a local model.'],
    sv: ['Lärande', 'Varje rättelse och preferens gör nästa svar bättre och kan träna en lokal modell.'],
  },
];
