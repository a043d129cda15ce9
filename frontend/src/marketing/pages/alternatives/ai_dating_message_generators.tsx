import { SITE_URL } from '../../../env';
import { ranked_list_pages } from '../../alternatives/ranked_list_page';

export const { meta, Page, sv } = ranked_list_pages({
  kind: 'detailed',
  slug: 'ai-dating-message-generators',
  section: 'dating_msg_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  texts: {
    en: {
      title: 'Best AI Dating Message Generators in 2026',
      lead: 'Five tools that help you write to a match, ranked by whether the conversation that follows is really yours.',
      description: 'AI dating message generators compared: canned openers, reply keyboards and assistants that start real conversations.',
    },
    sv: {
      title: 'Bästa AI-generatorerna för dejtingmeddelanden 2026',
      lead: 'Fem verktyg som hjälper dig att skriva till en matchning, rankade efter om samtalet som följer verkligen är ditt.',
      description: 'AI-generatorer för dejtingmeddelanden jämförda: färdiga öppningar, svarstangentbord och assistenter som inleder riktiga samtal.',
    },
  },
  entries: [
    {
      url: `${SITE_URL}/dating`,
      en: {
        name: 'Kivo Dating',
        tagline: 'Real first conversations instead of canned openers',
        description:
          'Instead of handing you lines, Kivo lets your assistant talk with your match’s assistant first. When you take over, there is already something real to talk about, and Kivo can suggest replies in your own voice.',
        strengths: ['Starts from a real conversation', 'Suggestions in your own style', 'Private by default'],
        weaknesses: ['Works inside Kivo Dating, not other apps'],
        pricing: 'Free to start; optional extras',
      },
      sv: {
        name: 'Kivo Dejting',
        tagline: 'Riktiga första samtal i stället för färdiga öppningar',
        description:
          'I stället för att ge dig repliker låter Kivo din assistent prata med din matchnings assistent först. När du tar över finns det redan något verkligt att prata om, och Kivo kan föreslå svar med din egen röst.',
        strengths: ['Börjar från ett riktigt samtal', 'Förslag i din egen stil', 'Privat som standard'],
        weaknesses: ['Fungerar i Kivo Dejting, inte i andra appar'],
        pricing: 'Gratis att börja; tillägg som tillval',
      },
    },
    {
      url: 'https://pickup-line-generator.example',
      en: {
        name: 'Pickup Line Generator',
        tagline: 'Openers and replies from a prompt or a screenshot',
        description: 'Type what you know about a match and get a handful of openers, from sweet to cheeky.',
        strengths: ['Instant', 'Works with any app'],
        weaknesses: ['Lines can feel generic', 'Your chats go to its servers'],
        pricing: 'Free with limits; paid plan',
      },
      sv: {
        name: 'Raggningsrepliksgenerator',
        tagline: 'Öppningar och svar från en prompt eller en skärmbild',
        description: 'Skriv vad du vet om en matchning och få en handfull öppningar, från söta till fräcka.',
        strengths: ['Direkt', 'Fungerar med alla appar'],
        weaknesses: ['Replikerna kan kännas generiska', 'Dina chattar skickas till dess servrar'],
        pricing: 'Gratis med begränsningar; betalversion',
      },
    },
    {
      url: 'https://reply-keyboard.example',
      en: {
        name: 'Reply Suggestion Keyboard',
        tagline: 'A phone keyboard that suggests replies as you type',
        description: 'Suggests whole replies in any chat app, including dating apps.',
        strengths: ['Everywhere you type', 'Quick'],
        weaknesses: ['Reads everything you type', 'Little sense of context'],
        pricing: 'Subscription',
      },
      sv: {
        name: 'Svarsförslagstangentbord',
        tagline: 'Ett mobiltangentbord som föreslår svar medan du skriver',
        description: 'Föreslår hela svar i alla chattappar, också dejtingappar.',
        strengths: ['Överallt där du skriver', 'Snabbt'],
        weaknesses: ['Läser allt du skriver', 'Liten känsla för sammanhang'],
        pricing: 'Prenumeration',
      },
    },
    {
      url: 'https://profile-coach.example',
      en: {
        name: 'Profile Coach',
        tagline: 'Message coaching alongside profile feedback',
        description: 'Besides profile tips, it reviews your messages and suggests how to keep a conversation going.',
        strengths: ['Useful feedback', 'Teaches as it helps'],
        weaknesses: ['Slower than a generator', 'Does not find matches'],
        pricing: 'Subscription',
      },
      sv: {
        name: 'Profilcoach',
        tagline: 'Meddelandecoachning vid sidan av profilfeedback',
        description: 'Förutom profiltips granskar den dina meddelanden och föreslår hur du håller samtalet igång.',
        strengths: ['Användbar feedback', 'Lär dig medan den hjälper'],
        weaknesses: ['Långsammare än en generator', 'Hittar inga matchningar'],
        pricing: 'Prenumeration',
      },
    },
    {
      url: 'https://general-chat-assistant.example',
      en: {
        name: 'General Chat Assistant',
        tagline: 'Any hosted chat assistant, asked for help',
        description: 'Many people simply ask a general chat assistant what to write. It works, with some prompting.',
        strengths: ['Flexible', 'Often already at hand'],
        weaknesses: ['Knows nothing about you unless you explain', 'Your chats leave your device'],
        pricing: 'Free tier; paid plans',
      },
      sv: {
        name: 'Allmän chattassistent',
        tagline: 'Vilken molnbaserad chattassistent som helst, ombedd om hjälp',
        description: 'Många frågar helt enkelt en allmän chattassistent vad de ska skriva. Det fungerar, med lite instruktioner.',
        strengths: ['Flexibel', 'Finns ofta redan till hands'],
        weaknesses: ['Vet inget om dig om du inte förklarar', 'Dina chattar lämnar din enhet'],
        pricing: 'Gratisnivå; betalplaner',
      },
    },
  ],
});
