import { SITE_URL } from '../../../env';
import { ranked_list_pages } from '../../alternatives/ranked_list_page';

export const { meta, Page, sv } = ranked_list_pages({
  kind: 'badges',
  slug: 'terminal-code-agent-alternatives',
  section: 'oi_alternatives',
  structured: 'article',
  published: '2026-11-20',
  texts: {
    en: {
      title: 'Terminal Code Agent Alternatives',
      lead: 'Like the idea of a model that runs code for you, but want more than a terminal? Six alternatives, ranked.',
      description: 'Alternatives to the open-source terminal code agent: desktop assistants, editor helpers, autonomous agents and frameworks.',
    },
    sv: {
      title: 'Alternativ till Terminalkodagent',
      lead: 'Gillar du idén med en modell som kör kod åt dig, men vill ha mer än en terminal? Sex alternativ, rankade.',
      description: 'Alternativ till terminalkodagenten med öppen källkod: skrivbordsassistenter, hjälpare i kodeditorn, autonoma agenter och ramverk.',
    },
  },
  entries: [
    {
      url: SITE_URL,
      highlight: true,
      en: {
        name: 'Kivo',
        badge: 'Best overall',
        desc: 'Runs commands and code like the terminal agent, with a block list for dangerous commands, an action log, memory and a desktop app.',
      },
      sv: {
        name: 'Kivo',
        badge: 'Bäst totalt',
        desc: 'Kör kommandon och kod som terminalagenten, med en spärrlista för farliga kommandon, en åtgärdslogg, minne och en skrivbordsapp.',
      },
    },
    {
      url: 'https://editor-code-assistant.example',
      highlight: false,
      en: {
        name: 'Editor Code Assistant',
        badge: 'Best in the editor',
        desc: 'Writes and explains code inside your code editor, with hosted models.',
      },
      sv: {
        name: 'Kodassistent för editorn',
        badge: 'Bäst i editorn',
        desc: 'Skriver och förklarar kod i din kodeditor, med molnmodeller.',
      },
    },
    {
      url: 'https://autonomous-cloud-agent.example',
      highlight: false,
      en: {
        name: 'Autonomous Cloud Agent',
        badge: 'Most autonomous',
        desc: 'Sets its own goals and loops until done; needs hosted-model keys.',
      },
      sv: {
        name: 'Autonom molnagent',
        badge: 'Mest autonom',
        desc: 'Sätter egna mål och loopar tills den är klar; kräver nycklar till molnmodeller.',
      },
    },
    {
      url: 'https://agent-framework.example',
      highlight: false,
      en: {
        name: 'Agent Framework',
        badge: 'For builders',
        desc: 'Build your own code-running agent from parts.',
      },
      sv: {
        name: 'Agentramverk',
        badge: 'För byggare',
        desc: 'Bygg din egen kodkörande agent av färdiga delar.',
      },
    },
    {
      url: 'https://notebook-code-runner.example',
      highlight: false,
      en: {
        name: 'Notebook Code Runner',
        badge: 'For data work',
        desc: 'Runs model-written code cell by cell in a notebook.',
      },
      sv: {
        name: 'Anteckningsbokskörare',
        badge: 'För dataarbete',
        desc: 'Kör modellskriven kod cell för cell i en anteckningsbok.',
      },
    },
    {
      url: 'https://local-model-runner.example',
      highlight: false,
      en: {
        name: 'Local Model Runner',
        badge: 'Simplest setup',
        desc: 'Chat with local models; copy the code it writes and run it yourself.',
      },
      sv: {
        name: 'Lokal modellkörare',
        badge: 'Enklast att starta',
        desc: 'Chatta med lokala modeller; kopiera koden den skriver och kör den själv.',
      },
    },
  ],
});
