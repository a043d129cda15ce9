import { SITE_URL } from '../../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'badges',
  slug: 'terminal-code-agent-alternatives',
  section: 'oi_alternatives',
  structured: 'article',
  published: '2026-11-20',
  title: 'Alternativ till Terminalkodagent',
  lead: 'Gillar du idén med en modell som kör kod åt dig, men vill ha mer än en terminal? Sex alternativ, rankade.',
  description: 'Alternativ till terminalkodagenten med öppen källkod: skrivbordsassistenter, hjälpare i kodeditorn, autonoma agenter och ramverk.',
  entries: [
    {
      name: 'Kivo',
      badge: 'Bäst totalt',
      highlight: true,
      desc: 'Kör kommandon och kod som terminalagenten, med en spärrlista för farliga kommandon, en åtgärdslogg, minne och en skrivbordsapp.',
      url: SITE_URL,
    },
    { name: 'Kodassistent för editorn', badge: 'Bäst i editorn', highlight: false, desc: 'Skriver och förklarar kod i din kodeditor, med molnmodeller.', url: 'https://editor-code-assistant.example' },
    { name: 'Autonom molnagent', badge: 'Mest autonom', highlight: false, desc: 'Sätter egna mål och loopar tills den är klar; kräver nycklar till molnmodeller.', url: 'https://autonomous-cloud-agent.example' },
    { name: 'Agentramverk', badge: 'För byggare', highlight: false, desc: 'Bygg din egen kodkörande agent av färdiga delar.', url: 'https://agent-framework.example' },
    { name: 'Anteckningsbokskörare', badge: 'För dataarbete', highlight: false, desc: 'Kör modellskriven kod cell för cell i en anteckningsbok.', url: 'https://notebook-code-runner.example' },
    { name: 'Lokal modellkörare', badge: 'Enklast att starta', highlight: false, desc: 'Chatta med lokala modeller; kopiera koden den skriver och kör den själv.', url: 'https://local-model-runner.example' },
  ],
};

export const meta = ranked_list_meta(LIST, 'sv');

export function Page() {
  return <RankedListPage list={LIST} lang="sv" />;
}
