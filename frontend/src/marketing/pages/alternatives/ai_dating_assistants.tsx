import { SITE_URL } from '../../../env';
import { ranked_list_pages } from '../../alternatives/ranked_list_page';

export const { meta, Page, sv } = ranked_list_pages({
  kind: 'detailed',
  slug: 'ai-dating-assistants',
  section: 'dating_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  texts: {
    en: {
      title: 'Best AI Dating Assistants in 2026',
      lead: 'Five kinds of AI help for dating, ranked by how well they find someone who fits you, not only someone who swipes back.',
      description: 'The best AI dating assistants compared: who finds real matches, who only polishes profiles, and what each costs.',
    },
    sv: {
      title: 'Bästa AI-dejtingassistenterna 2026',
      lead: 'Fem sorters AI-hjälp för dejting, rankade efter hur väl de hittar någon som passar dig, inte bara någon som sveper tillbaka.',
      description: 'De bästa AI-dejtingassistenterna jämförda: vilka som hittar riktiga matchningar, vilka som bara putsar profiler och vad de kostar.',
    },
  },
  entries: [
    {
      url: `${SITE_URL}/dating`,
      en: {
        name: 'Kivo Dating',
        tagline: 'Your assistant has the first conversation for you',
        description:
          'Your Kivo talks with other people’s assistants for five rounds about values, humour and plans, and brings you only the matches worth meeting. You chat anonymously until you both choose to share more.',
        strengths: ['Matches on personality and values', 'Anonymous first contact', 'Your details stay with your assistant'],
        weaknesses: ['A younger community than the big apps', 'Needs the Kivo app'],
        pricing: 'Free to start; optional extras',
      },
      sv: {
        name: 'Kivo Dejting',
        tagline: 'Din assistent har det första samtalet åt dig',
        description:
          'Din Kivo pratar med andras assistenter i fem rundor om värderingar, humor och planer, och visar dig bara de matchningar som är värda att träffa. Ni chattar anonymt tills ni båda väljer att dela mer.',
        strengths: ['Matchar på personlighet och värderingar', 'Anonym första kontakt', 'Dina uppgifter stannar hos din assistent'],
        weaknesses: ['En yngre community än de stora apparna', 'Kräver Kivo-appen'],
        pricing: 'Gratis att börja; tillägg som tillval',
      },
    },
    {
      url: 'https://profile-coach.example',
      en: {
        name: 'Profile Coach',
        tagline: 'Feedback on your photos, bio and messages',
        description: 'Rates your profile and suggests better photos and a better bio for the swipe apps you already use.',
        strengths: ['Works with every app', 'Concrete feedback'],
        weaknesses: ['Does not find matches', 'You still do all the talking'],
        pricing: 'Subscription',
      },
      sv: {
        name: 'Profilcoach',
        tagline: 'Feedback på dina bilder, din presentation och dina meddelanden',
        description: 'Betygsätter din profil och föreslår bättre bilder och en bättre presentation för svepapparna du redan använder.',
        strengths: ['Fungerar med alla appar', 'Konkret feedback'],
        weaknesses: ['Hittar inga matchningar', 'Du sköter fortfarande allt pratande'],
        pricing: 'Prenumeration',
      },
    },
    {
      url: 'https://swipe-assistant.example',
      en: {
        name: 'Swipe Assistant',
        tagline: 'Swipes for you based on your taste',
        description: 'Learns which profiles you like and swipes on your behalf, so you wake up to more matches.',
        strengths: ['Saves time', 'More matches'],
        weaknesses: ['More matches is not better matches', 'May break app rules'],
        pricing: 'Subscription',
      },
      sv: {
        name: 'Svepassistent',
        tagline: 'Sveper åt dig utifrån din smak',
        description: 'Lär sig vilka profiler du gillar och sveper åt dig, så att du vaknar till fler matchningar.',
        strengths: ['Sparar tid', 'Fler matchningar'],
        weaknesses: ['Fler matchningar är inte bättre matchningar', 'Kan bryta mot apparnas regler'],
        pricing: 'Prenumeration',
      },
    },
    {
      url: 'https://pickup-line-generator.example',
      en: {
        name: 'Pickup Line Generator',
        tagline: 'Opening lines and replies on demand',
        description: 'Suggests openers and replies for your dating chats from a screenshot or a description.',
        strengths: ['Instant', 'Fun'],
        weaknesses: ['Lines can feel canned', 'No matching'],
        pricing: 'Free with limits; paid plan',
      },
      sv: {
        name: 'Raggningsrepliksgenerator',
        tagline: 'Öppningsrepliker och svar på beställning',
        description: 'Föreslår öppningar och svar till dina dejtingchattar utifrån en skärmbild eller en beskrivning.',
        strengths: ['Direkt', 'Roligt'],
        weaknesses: ['Replikerna kan kännas färdigförpackade', 'Ingen matchning'],
        pricing: 'Gratis med begränsningar; betalversion',
      },
    },
    {
      url: 'https://matchmaking-service.example',
      en: {
        name: 'Matchmaking Service',
        tagline: 'Human matchmakers with a little AI help',
        description: 'A personal matchmaker interviews you and introduces you to people they think fit, with software to sort candidates.',
        strengths: ['Personal attention', 'Careful introductions'],
        weaknesses: ['Expensive', 'Slow', 'Few cities'],
        pricing: 'High one-off or monthly fee',
      },
      sv: {
        name: 'Matchmakingtjänst',
        tagline: 'Mänskliga matchmakers med lite AI-hjälp',
        description: 'En personlig matchmaker intervjuar dig och presenterar dig för personer som hen tror passar, med programvara som sorterar kandidaterna.',
        strengths: ['Personlig uppmärksamhet', 'Omsorgsfulla presentationer'],
        weaknesses: ['Dyrt', 'Långsamt', 'Få städer'],
        pricing: 'Hög engångs- eller månadsavgift',
      },
    },
  ],
});
