import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-pickup-line-generator',
  competitor: 'Pickup Line Generator',
  competitorUrl: 'https://pickup-line-generator.example',
  competitorDescription: 'A generator of dating messages and pickup lines.',
  title: 'Kivo vs Pickup Line Generator',
  subtitle: 'A pickup-line generator gives you a clever opening. Kivo gives you a real conversation with someone who fits.',
  verdict:
    'A message generator helps when you are stuck on a first line. Kivo Dating skips the stuck part: your assistant talks with theirs first, so when you meet, there is already something real to talk about.',
  kivoStrengths: [
    'Real conversations between assistants instead of canned lines',
    'Finds people who fit before you write a word',
    'Sounds like you, because it learned from you',
    'Private: your style and history stay with your assistant',
  ],
  competitorStrengths: ['Works with any dating app', 'Instant: a line in seconds', 'Fun to play with'],
  features: [
    { name: 'Opening messages', kivo: 'yes', competitor: 'yes' },
    { name: 'Finds compatible matches', kivo: 'yes', competitor: 'no' },
    { name: 'Writes in your own voice', kivo: 'yes', competitor: 'partial' },
    { name: 'Works inside other dating apps', kivo: 'no', competitor: 'yes' },
    { name: 'Keeps your messages private', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Can Kivo write my messages?',
      answer: 'Kivo can suggest replies in your style, but in Kivo Dating the first rounds are between the assistants, so you start from a real conversation.',
    },
    {
      question: 'Is it honest to let an assistant talk first?',
      answer: 'Both people know their assistants are talking, and each assistant only shares what its person allowed. It is a shared way of saving time.',
    },
    {
      question: 'Does it cost anything?',
      answer: 'Kivo Dating is free to start. Some extras are paid.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
