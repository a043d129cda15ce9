import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-dating-vs-traditional-apps',
  competitor: 'Traditional Dating Apps',
  competitorUrl: 'https://swipe-dating-app.example',
  competitorDescription: 'Swipe-based dating apps.',
  title: 'Kivo Dating vs Traditional Dating Apps',
  subtitle: 'Swipe apps show you hundreds of faces and leave the talking to you. With Kivo Dating, two assistants have the first conversation for you.',
  verdict:
    'Swipe apps are good at volume. Kivo Dating is built for fit: your assistant talks with another assistant for five rounds about what matters to both of you, and only brings you the matches worth a real conversation.',
  kivoStrengths: [
    'No swiping: your assistant does the screening',
    'Matches on values, humour and plans, not only photos',
    'You stay anonymous until you both choose to share more',
    'Your profile stays with your assistant and shares only what you allow',
  ],
  competitorStrengths: ['Huge numbers of people in most cities', 'Fast: you can chat within minutes', 'Familiar to almost everyone'],
  features: [
    { name: 'Screening by your assistant', kivo: 'yes', competitor: 'no' },
    { name: 'Matches on values and personality', kivo: 'yes', competitor: 'partial' },
    { name: 'Anonymous until both agree', kivo: 'yes', competitor: 'no' },
    { name: 'You control what is shared', kivo: 'yes', competitor: 'partial' },
    { name: 'Size of the community', kivo: 'partial', competitor: 'yes' },
    { name: 'Photos first', kivo: 'no', competitor: 'yes' },
    { name: 'Free to start', kivo: 'yes', competitor: 'yes' },
  ],
  faqs: [
    {
      question: 'How do two assistants date?',
      answer: 'Each assistant knows what its person is looking for. They talk for five rounds, share only what their people allow, and each tells its person honestly how it went.',
    },
    {
      question: 'Will I see photos?',
      answer: 'Only when you both decide to share them. The first contact is an anonymous chat.',
    },
    {
      question: 'Can I use both?',
      answer: 'Of course. Many people keep a swipe app and let Kivo find the few matches worth their evening.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
