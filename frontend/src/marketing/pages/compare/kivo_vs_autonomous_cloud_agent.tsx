import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-autonomous-cloud-agent',
  competitor: 'Autonomous Cloud Agent',
  competitorUrl: 'https://autonomous-cloud-agent.example',
  competitorDescription: 'An open-source autonomous agent that needs hosted-model keys.',
  title: 'Kivo vs Autonomous Cloud Agent',
  subtitle: 'An autonomous agent that runs on hosted-model keys pays for every step it takes. Kivo plans and works on your own computer.',
  verdict:
    'The autonomous cloud agent showed what self-directed agents can do, but every loop costs hosted-model calls and it needs you to run it. Kivo brings resumable autonomous tasks to the desktop, on local models, with checkpoints you can inspect.',
  kivoStrengths: [
    'Autonomous tasks run on local models, without per-step costs',
    'Checkpoints: a task resumes where it stopped',
    'Tool permissions: always allow, ask every time or always deny',
    'A desktop app instead of a script to set up',
  ],
  competitorStrengths: ['Large open-source community', 'Many plug-ins for web tasks', 'Runs on a server around the clock'],
  features: [
    { name: 'Autonomous multi-step tasks', kivo: 'yes', competitor: 'yes' },
    { name: 'Works without hosted-model keys', kivo: 'yes', competitor: 'no' },
    { name: 'Resumes from checkpoints', kivo: 'yes', competitor: 'partial' },
    { name: 'Per-tool permissions', kivo: 'yes', competitor: 'partial' },
    { name: 'Desktop app', kivo: 'yes', competitor: 'no' },
    { name: 'Web browsing plug-ins', kivo: 'partial', competitor: 'yes' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'What is an autonomous task in Kivo?',
      answer: 'You give Kivo a goal, such as tidying a project folder. It plans steps, works through them in the background and saves a checkpoint after each one.',
    },
    {
      question: 'What does it cost to run?',
      answer: 'With local models, nothing beyond your electricity. Hosted models are only used when you allow it.',
    },
    {
      question: 'Can it go wrong?',
      answer: 'Any agent can make mistakes. Kivo blocks destructive commands, asks before tools you mark as sensitive and logs every action so you can check and undo.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
