import { SITE_URL } from '../../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'ai-dating-message-generators',
  section: 'dating_msg_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  title: 'Bästa AI-generatorerna för dejtingmeddelanden 2026',
  lead: 'Fem verktyg som hjälper dig att skriva till en matchning, rankade efter om samtalet som följer verkligen är ditt.',
  description: 'AI-generatorer för dejtingmeddelanden jämförda: färdiga öppningar, svarstangentbord och assistenter som inleder riktiga samtal.',
  entries: [
    {
      name: 'Kivo Dejting',
      tagline: 'Riktiga första samtal i stället för färdiga öppningar',
      description:
        'I stället för att ge dig repliker låter Kivo din assistent prata med din matchnings assistent först. När du tar över finns det redan något verkligt att prata om, och Kivo kan föreslå svar med din egen röst.',
      strengths: ['Börjar från ett riktigt samtal', 'Förslag i din egen stil', 'Privat som standard'],
      weaknesses: ['Fungerar i Kivo Dejting, inte i andra appar'],
      pricing: 'Gratis att börja; tillägg som tillval',
      url: `${SITE_URL}/dating`,
    },
    {
      name: 'Raggningsrepliksgenerator',
      tagline: 'Öppningar och svar från en prompt eller en skärmbild',
      description: 'Skriv vad du vet om en matchning och få en handfull öppningar, från söta till fräcka.',
      strengths: ['Direkt', 'Fungerar med alla appar'],
      weaknesses: ['Replikerna kan kännas generiska', 'Dina chattar skickas till dess servrar'],
      pricing: 'Gratis med begränsningar; betalversion',
      url: 'https://pickup-line-generator.example',
    },
    {
      name: 'Svarsförslagstangentbord',
      tagline: 'Ett mobiltangentbord som föreslår svar medan du skriver',
      description: 'Föreslår hela svar i alla chattappar, också dejtingappar.',
      strengths: ['Överallt där du skriver', 'Snabbt'],
      weaknesses: ['Läser allt du skriver', 'Liten känsla för sammanhang'],
      pricing: 'Prenumeration',
      url: 'https://reply-keyboard.example',
    },
    {
      name: 'Profilcoach',
      tagline: 'Meddelandecoachning vid sidan av profilfeedback',
      description: 'Förutom profiltips granskar den dina meddelanden och föreslår hur du håller samtalet igång.',
      strengths: ['Användbar feedback', 'Lär dig medan den hjälper'],
      weaknesses: ['Långsammare än en generator', 'Hittar inga matchningar'],
      pricing: 'Prenumeration',
      url: 'https://profile-coach.example',
    },
    {
      name: 'Allmän chattassistent',
      tagline: 'Vilken molnbaserad chattassistent som helst, ombedd om hjälp',
      description: 'Många frågar helt enkelt en allmän chattassistent vad de ska skriva. Det fungerar, med lite instruktioner.',
      strengths: ['Flexibel', 'Finns ofta redan till hands'],
      weaknesses: ['Vet inget om dig om du inte förklarar', 'Dina chattar lämnar din enhet'],
      pricing: 'Gratisnivå; betalplaner',
      url: 'https://general-chat-assistant.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'sv');

export function Page() {
  return <RankedListPage list={LIST} lang="sv" />;
}
