import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-agent-framework',
  competitorUrl: 'https://agent-framework.example',
  features: [
    { kivo: 'yes', competitor: 'no', en: 'Ready to use without code', sv: 'Klar att använda utan kod' },
    { kivo: 'yes', competitor: 'yes', en: 'Multi-agent orchestration', sv: 'Samordning av flera agenter' },
    { kivo: 'yes', competitor: 'partial', en: 'Long-term memory', sv: 'Långtidsminne' },
    { kivo: 'yes', competitor: 'partial', en: 'Desktop tools', sv: 'Skrivbordsverktyg' },
    { kivo: 'no', competitor: 'yes', en: 'Embed in your own product', sv: 'Bygg in i din egen produkt' },
    { kivo: 'yes', competitor: 'yes', en: 'Local models', sv: 'Lokala modeller' },
    { kivo: 'yes', competitor: 'partial', en: 'Safety settings for tools', sv: 'Säkerhetsinställningar för verktyg' },
  ],
  texts: {
    en: {
      competitor: 'Agent Framework',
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
    },
    sv: {
      competitor: 'Agentramverk',
      competitorDescription: 'Ett ramverk med öppen källkod för utvecklare som bygger egna agenter.',
      title: 'Kivo vs Agentramverk',
      subtitle: 'Ett agentramverk med öppen källkod ger utvecklare delarna för att bygga agenter. Kivo är en assistent som redan är byggd.',
      verdict:
        'Välj ramverket om du bygger en agentprodukt och vill styra varje del. Välj Kivo om du vill ha fungerande agenter på skrivbordet i dag, med minne, verktyg och en säkerhetsmodell på plats.',
      kivoStrengths: [
        'Klar att använda: ladda ner och börja prata',
        'Flera agenter direkt: planerare, arbetare och ett samlat svar',
        'Minne, verktyg och behörigheter redan byggda',
        'Ansluter till verktygsservrar som du lägger till själv',
      ],
      competitorStrengths: ['Full kontroll över varje del av en agent', 'Många integrationer för utvecklare', 'Körs inuti din egen produkt'],
      faqs: [
        {
          question: 'Kan utvecklare bygga ut Kivo?',
          answer: 'Ja. Kivo ansluter till verktygsservrar som talar Model Context Protocol, och utvecklare kan publicera rutiner på marknadsplatsen.',
        },
        {
          question: 'Hur delar Kivo upp arbetet mellan agenter?',
          answer: 'En planerare delar upp en förfrågan i deluppgifter, en arbetsagent tar varje del med sina egna verktyg och Kivo sammanfogar resultaten till ett svar.',
        },
        {
          question: 'Måste jag skriva kod för att använda Kivo?',
          answer: 'Nej. Allt görs genom att prata med den, eller i inställningarna.',
        },
      ],
    },
  },
});
