// The comparisons and ranked lists as other pages link to them: the comparison index's cards, and
// the related-comparisons list at the foot of every comparison.
import type { Lang } from '../links';

export type CompareGroup = 'assistants' | 'agents' | 'dating';

export interface SiteLink {
  label: string;
  path: string;
}

export interface ComparisonCard extends SiteLink {
  group: CompareGroup;
  blurb: string;
}

export const COMPARISON_CARDS: Record<Lang, readonly ComparisonCard[]> = {
  en: [
    { group: 'assistants', label: 'Kivo vs Built-in Voice Assistant', path: '/compare/kivo-vs-built-in-voice-assistant', blurb: 'The voice assistant that came with your computer sets timers. Kivo finishes tasks.' },
    { group: 'assistants', label: 'Kivo vs Desktop Chat App', path: '/compare/kivo-vs-desktop-chat-app', blurb: "A hosted chat assistant's desktop app against an assistant that runs on your machine." },
    { group: 'assistants', label: 'Kivo vs Built-in Writing Tools', path: '/compare/kivo-vs-built-in-writing-tools', blurb: "The operating system's writing and image tools against a full assistant." },
    { group: 'assistants', label: 'Kivo vs Launcher AI Chat', path: '/compare/kivo-vs-launcher-ai-chat', blurb: 'A keyboard launcher with a chat box against an assistant that acts.' },
    { group: 'agents', label: 'Kivo vs Terminal Code Agent', path: '/compare/kivo-vs-terminal-code-agent', blurb: 'An open-source agent that runs code from a terminal, against a desktop assistant.' },
    { group: 'agents', label: 'Kivo vs Autonomous Cloud Agent', path: '/compare/kivo-vs-autonomous-cloud-agent', blurb: 'An autonomous agent that needs hosted-model keys, against local agents.' },
    { group: 'agents', label: 'Kivo vs Screen Control Agent', path: '/compare/kivo-vs-screen-control-agent', blurb: "A hosted model's screen-control feature against tools that run locally." },
    { group: 'agents', label: 'Kivo vs Agent Framework', path: '/compare/kivo-vs-agent-framework', blurb: 'A framework for developers to build agents, against an assistant that is ready.' },
    { group: 'dating', label: 'Kivo Dating vs Traditional Apps', path: '/compare/kivo-dating-vs-traditional-apps', blurb: 'Swiping through faces, or letting two assistants talk first.' },
    { group: 'dating', label: 'Kivo vs Pickup Line Generator', path: '/compare/kivo-vs-pickup-line-generator', blurb: 'Canned opening lines against real conversations between assistants.' },
    { group: 'dating', label: 'Kivo vs Profile Coach', path: '/compare/kivo-vs-profile-coach', blurb: 'A coach that polishes your profile against an assistant that finds the match.' },
  ],
  sv: [
    { group: 'assistants', label: 'Kivo vs Inbyggd röstassistent', path: '/sv/compare/kivo-vs-built-in-voice-assistant', blurb: 'Röstassistenten som följde med datorn ställer timers. Kivo gör klart uppgifter.' },
    { group: 'assistants', label: 'Kivo vs Chattapp för datorn', path: '/sv/compare/kivo-vs-desktop-chat-app', blurb: 'En molnbaserad chattassistents datorapp mot en assistent som körs på din dator.' },
    { group: 'assistants', label: 'Kivo vs Inbyggda skrivverktyg', path: '/sv/compare/kivo-vs-built-in-writing-tools', blurb: 'Operativsystemets skriv- och bildverktyg mot en fullständig assistent.' },
    { group: 'assistants', label: 'Kivo vs AI-chatt i startprogram', path: '/sv/compare/kivo-vs-launcher-ai-chat', blurb: 'Ett tangentbordsstyrt startprogram med chattruta mot en assistent som agerar.' },
    { group: 'agents', label: 'Kivo vs Terminalkodagent', path: '/sv/compare/kivo-vs-terminal-code-agent', blurb: 'En agent med öppen källkod som kör kod från terminalen, mot en skrivbordsassistent.' },
    { group: 'agents', label: 'Kivo vs Autonom molnagent', path: '/sv/compare/kivo-vs-autonomous-cloud-agent', blurb: 'En autonom agent som kräver nycklar till molnmodeller, mot lokala agenter.' },
    { group: 'agents', label: 'Kivo vs Skärmstyrningsagent', path: '/sv/compare/kivo-vs-screen-control-agent', blurb: 'En molnmodells skärmstyrning mot verktyg som körs lokalt.' },
    { group: 'agents', label: 'Kivo vs Agentramverk', path: '/sv/compare/kivo-vs-agent-framework', blurb: 'Ett ramverk för utvecklare att bygga agenter, mot en assistent som är färdig.' },
    { group: 'dating', label: 'Kivo Dejting vs Vanliga appar', path: '/sv/compare/kivo-dating-vs-traditional-apps', blurb: 'Svepa bland ansikten, eller låta två assistenter prata först.' },
    { group: 'dating', label: 'Kivo vs Raggningsrepliksgenerator', path: '/sv/compare/kivo-vs-pickup-line-generator', blurb: 'Färdiga öppningsrepliker mot riktiga samtal mellan assistenter.' },
    { group: 'dating', label: 'Kivo vs Profilcoach', path: '/sv/compare/kivo-vs-profile-coach', blurb: 'En coach som putsar din profil mot en assistent som hittar matchningen.' },
  ],
};

export const RANKED_LIST_LINKS: Record<Lang, readonly SiteLink[]> = {
  en: [
    { label: 'Best Local AI Agents', path: '/alternatives/local-ai-agents' },
    { label: 'Best AI Dating Assistants', path: '/alternatives/ai-dating-assistants' },
    { label: 'Best AI Dating Message Generators', path: '/alternatives/ai-dating-message-generators' },
    { label: 'Terminal Code Agent Alternatives', path: '/alternatives/terminal-code-agent-alternatives' },
  ],
  sv: [
    { label: 'Bästa lokala AI-agenterna', path: '/sv/alternatives/local-ai-agents' },
    { label: 'Bästa AI-dejtingassistenterna', path: '/sv/alternatives/ai-dating-assistants' },
    { label: 'Bästa AI-generatorerna för dejtingmeddelanden', path: '/sv/alternatives/ai-dating-message-generators' },
    { label: 'Alternativ till Terminalkodagent', path: '/sv/alternatives/terminal-code-agent-alternatives' },
  ],
};

// The 15 related links (the index's 11 comparisons and the four ranked lists) without those
// whose label names the compared product.
export function related_comparisons(lang: Lang, competitor: string): SiteLink[] {
  const name = competitor.toLowerCase();
  return [...COMPARISON_CARDS[lang], ...RANKED_LIST_LINKS[lang]]
    .filter((link) => !link.label.toLowerCase().includes(name))
    .map(({ label, path }) => ({ label, path }));
}
