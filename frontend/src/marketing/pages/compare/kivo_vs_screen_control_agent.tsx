import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-screen-control-agent',
  competitor: 'Screen Control Agent',
  competitorUrl: 'https://screen-control-agent.example',
  competitorDescription: "A hosted model's feature for controlling a computer screen.",
  title: 'Kivo vs Screen Control Agent',
  subtitle: "A hosted model's screen-control feature clicks through your apps from screenshots sent to the cloud. Kivo uses each app's own tools, locally.",
  verdict:
    'Screen control by a hosted model is impressive for apps with no other way in, but it is slow and sends pictures of your screen away. Kivo reaches apps through their own commands and integrations, on your computer, and only looks at the screen when you allow it.',
  kivoStrengths: [
    'Uses direct app and system commands: fast and reliable',
    'Screen awareness runs locally and only when you turn it on',
    'Works offline with local models',
    'Every action in a log you can review',
  ],
  competitorStrengths: ['Can operate apps that have no commands at all', 'No integrations to set up', 'Strong at visual web forms'],
  features: [
    { name: 'Operates your apps', kivo: 'yes', competitor: 'yes' },
    { name: 'Screenshots stay on your computer', kivo: 'yes', competitor: 'no' },
    { name: 'Works offline', kivo: 'yes', competitor: 'no' },
    { name: 'Speed of a typical action', note: 'direct commands instead of clicks', kivo: 'yes', competitor: 'partial' },
    { name: 'Apps without any commands', kivo: 'partial', competitor: 'yes' },
    { name: 'Action log', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Does Kivo watch my screen?',
      answer: 'Only if you turn on screen awareness. It then notes what you are working on, on your computer, so it can offer the next step.',
    },
    {
      question: 'Can Kivo click buttons for me?',
      answer: 'Kivo prefers an app’s own commands, which are faster and safer than clicking. Where there is no other way, it asks before it acts.',
    },
    {
      question: 'Which is safer?',
      answer: 'Kivo keeps screen content local and checks each tool against the permissions you set. Nothing runs that you have set to always deny.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
