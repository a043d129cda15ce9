import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-built-in-writing-tools',
  competitor: 'Built-in Writing Tools',
  competitorUrl: 'https://writing-tools.example',
  competitorDescription: "The operating system maker's built-in writing and image tools.",
  title: 'Kivo vs Built-in Writing Tools',
  subtitle: "The operating system's writing and image tools rewrite a paragraph. Kivo takes on the whole job around it.",
  verdict:
    'The built-in writing tools are handy for proofreading and quick rewrites wherever you type. Kivo is for everything around the text: gathering notes, drafting, sending, following up and remembering what was agreed.',
  kivoStrengths: [
    'Handles whole tasks, not only the selected text',
    'Remembers context across documents and days',
    'Works the same way in every app, even older ones',
    'Lets you choose the model, local or hosted',
  ],
  competitorStrengths: ['Right inside every text field', 'No setup at all', 'Image tools built into the photo app'],
  features: [
    { name: 'Proofread and rewrite', kivo: 'yes', competitor: 'yes' },
    { name: 'Draft from your notes and files', kivo: 'yes', competitor: 'no' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'no' },
    { name: 'Acts in other apps', note: 'send, file, schedule', kivo: 'yes', competitor: 'no' },
    { name: 'Image generation', kivo: 'partial', competitor: 'yes' },
    { name: 'Choose your own model', kivo: 'yes', competitor: 'no' },
    { name: 'Works on older hardware', kivo: 'partial', competitor: 'no' },
  ],
  faqs: [
    {
      question: 'Do I have to choose one?',
      answer: 'No. The built-in tools are great for a quick polish while you type. Kivo picks up the longer work around it.',
    },
    {
      question: 'Does Kivo make images?',
      answer: 'Kivo can work with images and hand image requests to a model that makes them, but it is not a drawing app.',
    },
    {
      question: 'Is Kivo private in the same way?',
      answer: 'Kivo runs its models on your own computer by default, and you can see every action it takes in its log.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
