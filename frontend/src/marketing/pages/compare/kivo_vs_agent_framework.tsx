import { ComparisonPage, comparison_meta, type Comparison } from '../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-agent-framework',
  competitor: 'Agent Framework',
  competitorUrl: 'https://agent-framework.example',
  competitorDescription: 'An open-source framework for developers who build their own agents.',
  title: 'Kivo vs Agent Framework',
  subtitle: 'An open-source agent framework gives developers the parts to build agents. Kivo is an assistant that is already built.',
  verdict:
    'Pick the framework if you are building an agent product and want full control of every part. Pick Kivo if you want working agents on your desktop today, with memory, tools and a safety model already in place.',
  kivoStrengths: [
    'Ready to use: download and start talking',
    'Multi-agent work out of the box: planner, workers and a final answer',
    'Memory, tools and permissions already built',
    'Connects to tool servers you add yourself',
  ],
  competitorStrengths: ['Complete control over every part of an agent', 'Large set of integrations for developers', 'Runs inside your own product'],
  features: [
    { name: 'Ready to use without code', kivo: 'yes', competitor: 'no' },
    { name: 'Multi-agent orchestration', kivo: 'yes', competitor: 'yes' },
    { name: 'Long-term memory', kivo: 'yes', competitor: 'partial' },
    { name: 'Desktop tools', kivo: 'yes', competitor: 'partial' },
    { name: 'Embed in your own product', kivo: 'no', competitor: 'yes' },
    { name: 'Local models', kivo: 'yes', competitor: 'yes' },
    { name: 'Safety settings for tools', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Can developers extend Kivo?',
      answer: 'Yes. Kivo connects to tool servers that speak the Model Context Protocol, and developers can publish routines in the marketplace.',
    },
    {
      question: 'How does Kivo split work between agents?',
      answer: 'A planner breaks a request into subtasks, a worker agent takes each one with its own tools, and Kivo puts the results together into one answer.',
    },
    {
      question: 'Do I need to write code to use Kivo?',
      answer: 'No. Everything is done by talking to it, or through its settings.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'en');

export function Page() {
  return <ComparisonPage record={RECORD} lang="en" />;
}
