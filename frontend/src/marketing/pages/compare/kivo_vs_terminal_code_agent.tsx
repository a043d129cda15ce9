import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-terminal-code-agent',
  competitor: 'Terminal Code Agent',
  competitorUrl: 'https://terminal-code-agent.example',
  competitorDescription: 'An open-source agent that writes and runs code from a terminal.',
  title: 'Kivo vs Terminal Code Agent',
  subtitle: 'An open-source agent that runs code from your terminal is a power tool for developers. Kivo is an assistant for the rest of your day too.',
  verdict:
    'The terminal code agent is excellent when you want a model to write and run scripts for you. Kivo does that as well, with a command block list and an action log, and adds memory, a desktop app, background agents and your everyday tools.',
  kivoStrengths: [
    'A desktop app: no terminal needed',
    'Dangerous commands are blocked and every action is logged',
    'Remembers your projects between sessions',
    'Background agents and a morning briefing',
    'Calendar, messages, music and notes as well as code',
  ],
  competitorStrengths: ['Runs anywhere a terminal runs', 'Fully open source and scriptable', 'Executes code in many languages'],
  features: [
    { name: 'Runs shell commands', kivo: 'yes', competitor: 'yes' },
    { name: 'Blocks destructive commands', kivo: 'yes', competitor: 'partial' },
    { name: 'Desktop app', kivo: 'yes', competitor: 'no' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'no' },
    { name: 'Local models', kivo: 'yes', competitor: 'yes' },
    { name: 'Scheduled background tasks', kivo: 'yes', competitor: 'no' },
    { name: 'Everyday desktop tools', note: 'calendar, messages, music', kivo: 'yes', competitor: 'partial' },
    { name: 'Open source', kivo: 'no', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'Can Kivo run code?',
      answer: 'Yes. Kivo runs shell commands, reads and writes files, searches code and checks git status, with a block list for destructive commands and a log of everything it did.',
    },
    {
      question: 'Do I need to be a developer?',
      answer: 'No. Kivo is a desktop app you talk to. Developers get the coding tools on top.',
    },
    {
      question: 'Which one is more private?',
      answer: 'Both can run local models. Kivo also keeps its memory and history on your computer by default.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
