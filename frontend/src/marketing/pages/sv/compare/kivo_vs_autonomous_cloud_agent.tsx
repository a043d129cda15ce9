import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-autonomous-cloud-agent',
  competitor: 'Autonom molnagent',
  competitorUrl: 'https://autonomous-cloud-agent.example',
  competitorDescription: 'En autonom agent med öppen källkod som kräver nycklar till molnmodeller.',
  title: 'Kivo vs Autonom molnagent',
  subtitle: 'En autonom agent som körs på nycklar till molnmodeller betalar för varje steg den tar. Kivo planerar och arbetar på din egen dator.',
  verdict:
    'Den autonoma molnagenten visade vad självstyrande agenter kan göra, men varje varv kostar anrop till molnmodeller och du måste själv driva den. Kivo tar återupptagbara autonoma uppgifter till skrivbordet, på lokala modeller, med kontrollpunkter du kan granska.',
  kivoStrengths: [
    'Autonoma uppgifter körs på lokala modeller, utan kostnad per steg',
    'Kontrollpunkter: en uppgift fortsätter där den stannade',
    'Verktygsbehörigheter: tillåt alltid, fråga varje gång eller neka alltid',
    'En skrivbordsapp i stället för ett skript att sätta upp',
  ],
  competitorStrengths: ['Stor community kring öppen källkod', 'Många tillägg för webbuppgifter', 'Kan köras på en server dygnet runt'],
  features: [
    { name: 'Autonoma uppgifter i flera steg', kivo: 'yes', competitor: 'yes' },
    { name: 'Fungerar utan nycklar till molnmodeller', kivo: 'yes', competitor: 'no' },
    { name: 'Återupptas från kontrollpunkter', kivo: 'yes', competitor: 'partial' },
    { name: 'Behörigheter per verktyg', kivo: 'yes', competitor: 'partial' },
    { name: 'Skrivbordsapp', kivo: 'yes', competitor: 'no' },
    { name: 'Tillägg för webbsurfning', kivo: 'partial', competitor: 'yes' },
    { name: 'Långtidsminne', kivo: 'yes', competitor: 'partial' },
  ],
  faqs: [
    {
      question: 'Vad är en autonom uppgift i Kivo?',
      answer: 'Du ger Kivo ett mål, till exempel att städa upp en projektmapp. Den planerar stegen, arbetar igenom dem i bakgrunden och sparar en kontrollpunkt efter varje steg.',
    },
    {
      question: 'Vad kostar det att köra?',
      answer: 'Med lokala modeller inget utöver elen. Molnmodeller används bara när du tillåter det.',
    },
    {
      question: 'Kan det gå fel?',
      answer: 'Alla agenter kan göra misstag. Kivo spärrar destruktiva kommandon, frågar innan den använder verktyg du markerat som känsliga och loggar varje åtgärd så att du kan kontrollera och ångra.',
    },
  ],
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
