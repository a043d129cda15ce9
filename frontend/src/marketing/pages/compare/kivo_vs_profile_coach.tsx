import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-profile-coach',
  competitor: 'Profile Coach',
  competitorUrl: 'https://profile-coach.example',
  competitorDescription: 'A dating profile optimiser and message coach.',
  title: 'Kivo vs Profile Coach',
  subtitle: 'A profile coach polishes your photos and bio for the swipe apps. Kivo finds the person and starts the conversation.',
  verdict:
    'A profile coach makes you look better in a crowded app. Kivo changes the game instead: your assistant represents you in conversations with other assistants, so your personality counts before your photos do.',
  kivoStrengths: [
    'Represents you in real conversations, not only on a profile page',
    'Matches on what you value',
    'No need to optimise for an algorithm',
    'Your details stay with your own assistant',
  ],
  competitorStrengths: ['Photo and bio feedback for every app', 'Message tips from experienced coaches', 'Helps in any app you already use'],
  features: [
    { name: 'Profile feedback', kivo: 'partial', competitor: 'yes' },
    { name: 'Finds compatible matches', kivo: 'yes', competitor: 'no' },
    { name: 'First conversations for you', kivo: 'yes', competitor: 'no' },
    { name: 'Message coaching', kivo: 'yes', competitor: 'yes' },
    { name: 'Works with other dating apps', kivo: 'no', competitor: 'yes' },
    { name: 'Private by default', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Does Kivo help with my profile?',
      answer: 'Yes. Kivo helps you describe what you are looking for, and that description is what your assistant uses in its conversations.',
    },
    {
      question: 'Do I still need good photos?',
      answer: 'Photos matter less: they are shared only when you both decide to, after the assistants have found common ground.',
    },
    {
      question: 'Who sees my details?',
      answer: 'Your assistant shares only what your sharing level allows, and nothing with people you have not matched.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
