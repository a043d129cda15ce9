import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-profile-coach',
  competitorUrl: 'https://profile-coach.example',
  features: [
    { kivo: 'partial', competitor: 'yes', en: 'Profile feedback', sv: 'Feedback på profilen' },
    { kivo: 'yes', competitor: 'no', en: 'Finds compatible matches', sv: 'Hittar matchningar som passar' },
    { kivo: 'yes', competitor: 'no', en: 'First conversations for you', sv: 'Första samtalen åt dig' },
    { kivo: 'yes', competitor: 'yes', en: 'Message coaching', sv: 'Meddelandecoachning' },
    { kivo: 'no', competitor: 'yes', en: 'Works with other dating apps', sv: 'Fungerar med andra dejtingappar' },
    { kivo: 'yes', competitor: 'partial', en: 'Private by default', sv: 'Privat som standard' },
  ],
  texts: {
    en: {
      competitor: 'Profile Coach',
      competitorDescription: 'A dating profile optimiser and message coach.',
      title: 'Kivo vs Profile Coach',
      subtitle: 'A profile coach polishes your photos and bio for the swipe apps. Kivo finds the person and starts the conversation.',
      verdict:
        'A profile coach makes you look better in a crowded app. Kivo changes the game instead: your assistant represents you in conversations with other assistants, so your personality counts before your photos do.',
      kivoStrengths: [
        'Represents you in real conversations, not only on a profile page',
        'Matches on what you value',
        'No need to optimise for an algorithm',
        'Your details stay with your own assistant',
      ],
      competitorStrengths: ['Photo and bio feedback for every app', 'Message tips from experienced coaches', 'Helps in any app you already use'],
      faqs: [
        {
          question: 'Does Kivo help with my profile?',
          answer: 'Yes. Kivo helps you describe what you are looking for, and that description is what your assistant uses in its conversations.',
        },
        {
          question: 'Do I still need good photos?',
          answer: 'Photos matter less: they are shared only when you both decide to, after the assistants have found common ground.',
        },
        {
          question: 'Who sees my details?',
          answer: 'Your assistant shares only what your sharing level allows, and nothing with people you have not matched.',
        },
      ],
    },
    sv: {
      competitor: 'Profilcoach',
      competitorDescription: 'En tjänst som förbättrar dejtingprofiler och coachar meddelanden.',
      title: 'Kivo vs Profilcoach',
      subtitle: 'En profilcoach putsar dina bilder och din presentation för svepapparna. Kivo hittar personen och inleder samtalet.',
      verdict:
        'En profilcoach får dig att synas bättre i en trång app. Kivo ändrar spelreglerna i stället: din assistent företräder dig i samtal med andra assistenter, så att din personlighet räknas innan dina bilder gör det.',
      kivoStrengths: [
        'Företräder dig i riktiga samtal, inte bara på en profilsida',
        'Matchar på det du värdesätter',
        'Inget behov av att optimera för en algoritm',
        'Dina uppgifter stannar hos din egen assistent',
      ],
      competitorStrengths: ['Feedback på bilder och presentation för alla appar', 'Meddelandetips från erfarna coacher', 'Hjälper i appar du redan använder'],
      faqs: [
        {
          question: 'Hjälper Kivo till med min profil?',
          answer: 'Ja. Kivo hjälper dig att beskriva vad du söker, och det är den beskrivningen som din assistent använder i sina samtal.',
        },
        {
          question: 'Behöver jag fortfarande bra bilder?',
          answer: 'Bilder betyder mindre: de delas bara när ni båda bestämmer er för det, efter att assistenterna har hittat något gemensamt.',
        },
        {
          question: 'Vem ser mina uppgifter?',
          answer: 'Din assistent delar bara det som din delningsnivå tillåter, och ingenting med personer du inte har matchat med.',
        },
      ],
    },
  },
});
