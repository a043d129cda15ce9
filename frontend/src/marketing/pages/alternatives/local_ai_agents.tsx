import { SITE_URL } from '../../../env';
import { ranked_list_pages } from '../../alternatives/ranked_list_page';

export const { meta, Page, sv } = ranked_list_pages({
  kind: 'detailed',
  slug: 'local-ai-agents',
  section: 'alternatives_page',
  structured: 'article',
  published: '2026-11-20',
  texts: {
    en: {
      title: 'Best Local AI Agents in 2026',
      lead: 'Six ways to run an AI agent on your own computer, ranked by how much they can do for you without sending your data away.',
      description: 'The best local AI agents compared: what each can do on your own computer, what it costs, and where it falls short.',
    },
    sv: {
      title: 'Bästa lokala AI-agenterna 2026',
      lead: 'Sex sätt att köra en AI-agent på din egen dator, rankade efter hur mycket de kan göra åt dig utan att skicka iväg dina data.',
      description: 'De bästa lokala AI-agenterna jämförda: vad var och en kan göra på din egen dator, vad den kostar och var den brister.',
    },
  },
  entries: [
    {
      url: SITE_URL,
      en: {
        name: 'Kivo',
        tagline: 'A local-first desktop assistant that dreams, observes and acts',
        description:
          'Kivo runs models on your own machine, remembers what matters, works with your files and apps and keeps background agents busy overnight. Every action is logged and every tool has a permission.',
        strengths: ['Ready-made desktop app', 'Long-term memory and morning briefings', 'Multi-agent work on local models', 'Tool permissions and an action log'],
        weaknesses: ['Needs a recent Mac for the larger models', 'Windows version still on its way'],
        pricing: 'Free; optional hosted models and extras',
      },
      sv: {
        name: 'Kivo',
        tagline: 'En lokal skrivbordsassistent som drömmer, observerar och agerar',
        description:
          'Kivo kör modeller på din egen dator, minns det som är viktigt, arbetar med dina filer och appar och håller bakgrundsagenter sysselsatta under natten. Varje åtgärd loggas och varje verktyg har en behörighet.',
        strengths: ['Färdig skrivbordsapp', 'Långtidsminne och morgonbriefingar', 'Flera agenter på lokala modeller', 'Verktygsbehörigheter och åtgärdslogg'],
        weaknesses: ['Behöver en modern Mac för de större modellerna', 'Windowsversionen är fortfarande på väg'],
        pricing: 'Gratis; molnmodeller och tillägg som tillval',
      },
    },
    {
      url: 'https://terminal-code-agent.example',
      en: {
        name: 'Terminal Code Agent',
        tagline: 'An open-source agent that writes and runs code from a terminal',
        description: 'A favourite of developers: describe what you want and it writes and runs scripts to get there, with local or hosted models.',
        strengths: ['Very capable with code', 'Open source', 'Works with local models'],
        weaknesses: ['Terminal only', 'No memory between sessions', 'You must watch what it runs'],
        pricing: 'Free and open source',
      },
      sv: {
        name: 'Terminalkodagent',
        tagline: 'En agent med öppen källkod som skriver och kör kod från terminalen',
        description: 'En favorit bland utvecklare: beskriv vad du vill ha så skriver och kör den skript för att nå dit, med lokala modeller eller molnmodeller.',
        strengths: ['Mycket kapabel med kod', 'Öppen källkod', 'Fungerar med lokala modeller'],
        weaknesses: ['Bara terminal', 'Inget minne mellan sessioner', 'Du måste hålla koll på vad den kör'],
        pricing: 'Gratis och öppen källkod',
      },
    },
    {
      url: 'https://agent-framework.example',
      en: {
        name: 'Agent Framework',
        tagline: 'An open-source framework for building your own agents',
        description: 'Gives developers the building blocks for agents and multi-agent systems, including connections to local model servers.',
        strengths: ['Complete control', 'Large developer community', 'Many integrations'],
        weaknesses: ['You have to build the agent yourself', 'No desktop app'],
        pricing: 'Free and open source',
      },
      sv: {
        name: 'Agentramverk',
        tagline: 'Ett ramverk med öppen källkod för att bygga egna agenter',
        description: 'Ger utvecklare byggstenarna för agenter och system med flera agenter, inklusive anslutningar till lokala modellservrar.',
        strengths: ['Full kontroll', 'Stor utvecklarcommunity', 'Många integrationer'],
        weaknesses: ['Du måste bygga agenten själv', 'Ingen skrivbordsapp'],
        pricing: 'Gratis och öppen källkod',
      },
    },
    {
      url: 'https://local-model-runner.example',
      en: {
        name: 'Local Model Runner',
        tagline: 'A desktop app for downloading and chatting with local models',
        description: 'The easiest way to try local models: pick one from a catalogue and chat with it. It answers questions but does not act.',
        strengths: ['Very easy to start', 'Large model catalogue', 'Fully offline'],
        weaknesses: ['Chat only: no tools or actions', 'No long-term memory'],
        pricing: 'Free',
      },
      sv: {
        name: 'Lokal modellkörare',
        tagline: 'En skrivbordsapp för att ladda ner och chatta med lokala modeller',
        description: 'Det enklaste sättet att prova lokala modeller: välj en i katalogen och chatta. Den svarar på frågor men agerar inte.',
        strengths: ['Mycket lätt att komma igång', 'Stor modellkatalog', 'Helt offline'],
        weaknesses: ['Bara chatt: inga verktyg eller åtgärder', 'Inget långtidsminne'],
        pricing: 'Gratis',
      },
    },
    {
      url: 'https://autonomous-cloud-agent.example',
      en: {
        name: 'Autonomous Cloud Agent',
        tagline: 'An open-source autonomous agent',
        description: 'Sets its own sub-goals and works through them. It can be pointed at a local model, but it was designed for hosted ones.',
        strengths: ['Fully autonomous loops', 'Active community'],
        weaknesses: ['Best results need hosted-model keys', 'Setup takes time', 'Loops can run up costs'],
        pricing: 'Free software; you pay for model calls',
      },
      sv: {
        name: 'Autonom molnagent',
        tagline: 'En autonom agent med öppen källkod',
        description: 'Sätter egna delmål och arbetar sig igenom dem. Den kan köras mot en lokal modell men är byggd för molnmodeller.',
        strengths: ['Helt autonoma loopar', 'Aktiv community'],
        weaknesses: ['Bäst resultat kräver nycklar till molnmodeller', 'Tar tid att sätta upp', 'Looparna kan bli dyra'],
        pricing: 'Gratis program; du betalar för modellanropen',
      },
    },
    {
      url: 'https://local-chat-workbench.example',
      en: {
        name: 'Local Chat Workbench',
        tagline: 'A self-hosted web interface for local models',
        description: 'A web interface you host yourself, with documents, prompts and several users. Good for a team that shares one model server.',
        strengths: ['Multi-user', 'Document chat', 'Runs on your own server'],
        weaknesses: ['Needs a server to maintain', 'Limited actions on your desktop'],
        pricing: 'Free and open source',
      },
      sv: {
        name: 'Lokal chattverkstad',
        tagline: 'Ett webbgränssnitt för lokala modeller som du driftar själv',
        description: 'Ett webbgränssnitt på din egen server, med dokument, promptar och flera användare. Bra för ett team som delar en modellserver.',
        strengths: ['Flera användare', 'Chatt med dokument', 'Körs på din egen server'],
        weaknesses: ['Kräver en server att underhålla', 'Begränsade åtgärder på skrivbordet'],
        pricing: 'Gratis och öppen källkod',
      },
    },
  ],
});
