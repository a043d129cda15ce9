import { SITE_URL } from '../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'badges',
  slug: 'terminal-code-agent-alternatives',
  section: 'oi_alternatives',
  structured: 'article',
  published: '2026-11-20',
  title: 'Terminal Code Agent Alternatives',
  lead: 'Like the idea of a model that runs code for you, but want more than a terminal? Six alternatives, ranked.',
  description: 'Alternatives to the open-source terminal code agent: desktop assistants, editor helpers, autonomous agents and frameworks.',
  entries: [
    {
      name: 'Kivo',
      badge: 'Best overall',
      highlight: true,
      desc: 'Runs commands and code like the terminal agent, with a block list for dangerous commands, an action log, memory and a desktop app.',
      url: SITE_URL,
    },
    { name: 'Editor Code Assistant', badge: 'Best in the editor', highlight: false, desc: 'Writes and explains code inside your code editor, with hosted models.', url: 'https://editor-code-assistant.example' },
    { name: 'Autonomous Cloud Agent', badge: 'Most autonomous', highlight: false, desc: 'Sets its own goals and loops until done; needs hosted-model keys.', url: 'https://autonomous-cloud-agent.example' },
    { name: 'Agent Framework', badge: 'For builders', highlight: false, desc: 'Build your own code-running agent from parts.', url: 'https://agent-framework.example' },
    { name: 'Notebook Code Runner', badge: 'For data work', highlight: false, desc: 'Runs model-written code cell by cell in a notebook.', url: 'https://notebook-code-runner.example' },
    { name: 'Local Model Runner', badge: 'Simplest setup', highlight: false, desc: 'Chat with local models; copy the code it writes and run it yourself.', url: 'https://local-model-runner.example' },
  ],
};

export const meta = ranked_list_meta(LIST, 'en');

export function Page() {
  return <RankedListPage list={LIST} lang="en" />;
}
