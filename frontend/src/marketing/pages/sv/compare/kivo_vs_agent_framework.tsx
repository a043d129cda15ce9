import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-agent-framework',
  competitor: 'Agentramverk',
  competitorUrl: 'https://agent-framework.example',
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
  features: [
    { name: 'Klar att använda utan kod', kivo: 'yes', competitor: 'no' },
    { name: 'Samordning av flera agenter', kivo: 'yes', competitor: 'yes' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'partial' },
    { name: 'Skrivbordsverktyg', kivo: 'yes', competitor: 'partial' },
    { name: 'Bygg in i din egen produkt', kivo: 'no', competitor: 'yes' },
    { name: 'Lokala modeller', kivo: 'yes', competitor: 'yes' },
    { name: 'Säkerhetsinställningar för verktyg', kivo: 'yes', competitor: 'partial' },
  ],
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
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
