import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-desktop-chat-app',
  competitor: 'Desktop Chat App',
  competitorUrl: 'https://desktop-chat-app.example',
  competitorDescription: "The desktop application of a hosted chat assistant.",
  title: 'Kivo vs Desktop Chat App',
  subtitle: "A hosted chat assistant's desktop app is a window onto someone else's servers. Kivo is an assistant that lives on your computer.",
  verdict:
    'The desktop chat app gives you a strong hosted model in a tidy window. Kivo gives you a private assistant that knows your work, acts on your machine and still reaches a hosted model when you ask it to.',
  kivoStrengths: [
    'Conversations and memories stay on your computer',
    'Acts on your desktop: files, apps, reminders, messages',
    'Works offline with local models',
    'Switches between local and hosted models per task',
    'No monthly subscription needed for the assistant itself',
  ],
  competitorStrengths: ['The largest hosted models, always up to date', 'Polished apps on every platform', 'Shared workspaces for teams'],
  features: [
    { name: 'Works offline', kivo: 'yes', competitor: 'no' },
    { name: 'Data stays on your computer', kivo: 'yes', competitor: 'no' },
    { name: 'Acts on your desktop', note: 'files, apps, system settings', kivo: 'yes', competitor: 'partial' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'partial' },
    { name: 'Largest hosted models', kivo: 'partial', competitor: 'yes' },
    { name: 'Background tasks on a schedule', kivo: 'yes', competitor: 'no' },
    { name: 'Free to use', kivo: 'yes', competitor: 'partial' },
    { name: 'Team workspaces', kivo: 'no', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'Can Kivo use a hosted model too?',
      answer: 'Yes. Add your own API key, or sign in to use ours. Kivo decides per message whether a local model is enough, and you can override it.',
    },
    {
      question: 'Will local models be as good?',
      answer: 'For everyday writing, summaries and questions about your own files, a good local model is more than enough. For very hard reasoning, Kivo can route to a hosted model.',
    },
    {
      question: 'Can I bring my old conversations?',
      answer: 'You can paste or attach them. Kivo files what matters into its memory, on your computer.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
