import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-built-in-voice-assistant',
  competitor: 'Built-in Voice Assistant',
  competitorUrl: 'https://voice-assistant.example',
  competitorDescription: 'The voice assistant that comes with the operating system.',
  title: 'Kivo vs Built-in Voice Assistant',
  subtitle: 'The voice assistant that came with your computer answers quick questions. Kivo remembers, plans and finishes the task.',
  verdict:
    'Keep the built-in voice assistant for timers and the weather. When you want an assistant that remembers last week, works with your files and apps, and keeps everything on your own machine, Kivo does far more.',
  kivoStrengths: [
    'Remembers your projects, people and preferences across days',
    'Works with files, code, calendar, notes and messages',
    'Runs models on your computer: nothing leaves it unless you choose',
    'Does multi-step tasks and keeps working in the background',
    'Prepares a morning briefing from what happened overnight',
  ],
  competitorStrengths: ['Already installed and always one key press away', 'Very fast for short spoken commands', 'Deep hooks into the operating system'],
  features: [
    { name: 'Long-term memory', kivo: 'yes', competitor: 'no' },
    { name: 'Runs on your own computer', note: 'no audio or text sent away', kivo: 'yes', competitor: 'partial' },
    { name: 'Works with your files', kivo: 'yes', competitor: 'partial' },
    { name: 'Multi-step tasks', kivo: 'yes', competitor: 'no' },
    { name: 'Background agents', kivo: 'yes', competitor: 'no' },
    { name: 'Voice input and output', kivo: 'yes', competitor: 'yes' },
    { name: 'Choose your own model', kivo: 'yes', competitor: 'no' },
    { name: 'Action log you can review', kivo: 'yes', competitor: 'no' },
  ],
  faqs: [
    {
      question: 'Can Kivo replace the built-in voice assistant?',
      answer: 'For most work, yes. Kivo listens and speaks too, and it can do the longer jobs the built-in assistant hands off to a web search. Many people keep both: the built-in one for a timer, Kivo for everything else.',
    },
    {
      question: 'Does Kivo listen all the time?',
      answer: 'Only if you turn on the wake word, and then the listening happens on your computer. You can use Kivo entirely by keyboard.',
    },
    {
      question: 'Is Kivo slower?',
      answer: 'Short answers from a local model arrive in a second or two on a recent Mac. Longer tasks take longer, because Kivo is actually doing them.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
