import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-launcher-ai-chat',
  competitor: 'Launcher AI Chat',
  competitorUrl: 'https://launcher-ai-chat.example',
  competitorDescription: 'A keyboard launcher with an AI chat built in.',
  title: 'Kivo vs Launcher AI Chat',
  subtitle: 'A keyboard launcher with a chat box answers a question and gets out of the way. Kivo stays, remembers and acts.',
  verdict:
    'If you live in your launcher, its AI chat is a fast way to ask a question. Kivo is the better choice when you want the answer to turn into action, and when you want it to run on your own computer.',
  kivoStrengths: [
    'Runs local models, no subscription required',
    'Long-term memory of your work and people',
    'Background agents and scheduled tasks',
    'Command palette with Ctrl+K, just like a launcher',
  ],
  competitorStrengths: ['Lightning-fast launcher for apps and files', 'Large catalogue of community extensions', 'Clipboard history and snippets'],
  features: [
    { name: 'Quick keyboard access', kivo: 'yes', competitor: 'yes' },
    { name: 'Local models', kivo: 'yes', competitor: 'no' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'no' },
    { name: 'Multi-step tasks', kivo: 'yes', competitor: 'partial' },
    { name: 'Background agents', kivo: 'yes', competitor: 'no' },
    { name: 'Extension catalogue', kivo: 'partial', competitor: 'yes' },
    { name: 'Free AI features', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Can I open Kivo from the keyboard?',
      answer: 'Yes. Kivo has a command palette on Ctrl+K, and a global shortcut brings its window forward.',
    },
    {
      question: 'Does Kivo replace my launcher?',
      answer: 'Not for opening apps. Keep your launcher for that, and let Kivo do the work that follows.',
    },
    {
      question: 'What about extensions?',
      answer: 'Kivo connects to outside services through integrations and to tool servers you add yourself, and its marketplace offers routines made by other members.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
