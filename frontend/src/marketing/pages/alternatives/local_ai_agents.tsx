import { SITE_URL } from '../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'local-ai-agents',
  section: 'alternatives_page',
  structured: 'article',
  published: '2026-11-20',
  title: 'Best Local AI Agents in 2026',
  lead: 'Six ways to run an AI agent on your own computer, ranked by how much they can do for you without sending your data away.',
  description: 'The best local AI agents compared: what each can do on your own computer, what it costs, and where it falls short.',
  entries: [
    {
      name: 'Kivo',
      tagline: 'A local-first desktop assistant that dreams, observes and acts',
      description:
        'Kivo runs models on your own machine, remembers what matters, works with your files and apps and keeps background agents busy overnight. Every action is logged and every tool has a permission.',
      strengths: ['Ready-made desktop app', 'Long-term memory and morning briefings', 'Multi-agent work on local models', 'Tool permissions and an action log'],
      weaknesses: ['Needs a recent Mac for the larger models', 'Windows version still on its way'],
      pricing: 'Free; optional hosted models and extras',
      url: SITE_URL,
    },
    {
      name: 'Terminal Code Agent',
      tagline: 'An open-source agent that writes and runs code from a terminal',
      description: 'A favourite of developers: describe what you want and it writes and runs scripts to get there, with local or hosted models.',
      strengths: ['Very capable with code', 'Open source', 'Works with local models'],
      weaknesses: ['Terminal only', 'No memory between sessions', 'You must watch what it runs'],
      pricing: 'Free and open source',
      url: 'https://terminal-code-agent.example',
    },
    {
      name: 'Agent Framework',
      tagline: 'An open-source framework for building your own agents',
      description: 'Gives developers the building blocks for agents and multi-agent systems, including connections to local model servers.',
      strengths: ['Complete control', 'Large developer community', 'Many integrations'],
      weaknesses: ['You have to build the agent yourself', 'No desktop app'],
      pricing: 'Free and open source',
      url: 'https://agent-framework.example',
    },
    {
      name: 'Local Model Runner',
      tagline: 'A desktop app for downloading and chatting with local models',
      description: 'The easiest way to try local models: pick one from a catalogue and chat with it. It answers questions but does not act.',
      strengths: ['Very easy to start', 'Large model catalogue', 'Fully offline'],
      weaknesses: ['Chat only: no tools or actions', 'No long-term memory'],
      pricing: 'Free',
      url: 'https://local-model-runner.example',
    },
    {
      name: 'Autonomous Cloud Agent',
      tagline: 'An open-source autonomous agent',
      description: 'Sets its own sub-goals and works through them. It can be pointed at a local model, but it was designed for hosted ones.',
      strengths: ['Fully autonomous loops', 'Active community'],
      weaknesses: ['Best results need hosted-model keys', 'Setup takes time', 'Loops can run up costs'],
      pricing: 'Free software; you pay for model calls',
      url: 'https://autonomous-cloud-agent.example',
    },
    {
      name: 'Local Chat Workbench',
      tagline: 'A self-hosted web interface for local models',
      description: 'A web interface you host yourself, with documents, prompts and several users. Good for a team that shares one model server.',
      strengths: ['Multi-user', 'Document chat', 'Runs on your own server'],
      weaknesses: ['Needs a server to maintain', 'Limited actions on your desktop'],
      pricing: 'Free and open source',
      url: 'https://local-chat-workbench.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'en');

export function Page() {
  return <RankedListPage list={LIST} lang="en" />;
}
