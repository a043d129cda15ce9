import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-dating-vs-traditional-apps',
  competitorUrl: 'https://swipe-dating-app.example',
  features: [
    { kivo: 'yes', competitor: 'no', en: 'Screening by your assistant', sv: 'Urval av din assistent' },
    { kivo: 'yes', competitor: 'partial', en: 'Matches on values and personality', sv: 'Matchning på värderingar och personlighet' },
    { kivo: 'yes', competitor: 'no', en: 'Anonymous until both agree', sv: 'Anonymt tills båda säger ja' },
    { kivo: 'yes', competitor: 'partial', en: 'You control what is shared', sv: 'Du styr vad som delas' },
    { kivo: 'partial', competitor: 'yes', en: 'Size of the community', sv: 'Storlek på communityn' },
    { kivo: 'no', competitor: 'yes', en: 'Photos first', sv: 'Bilder först' },
    { kivo: 'yes', competitor: 'yes', en: 'Free to start', sv: 'Gratis att börja' },
  ],
  texts: {
    en: {
      competitor: 'Traditional Dating Apps',
      competitorDescription: 'Swipe-based dating apps.',
      title: 'Kivo Dating vs Traditional Dating Apps',
      subtitle: 'Swipe apps show you hundreds of faces and leave the talking to you. With Kivo Dating, two assistants have the first conversation for you.',
      verdict:
        'Swipe apps are good at volume. Kivo Dating is built for fit: your assistant talks with another assistant for five rounds about what matters to both of you, and only brings you the matches worth a real conversation.',
      kivoStrengths: [
        'No swiping: your assistant does the screening',
        'Matches on values, humour and plans, not only photos',
        'You stay anonymous until you both choose to share more',
        'Your profile stays with your assistant and shares only what you allow',
      ],
      competitorStrengths: ['Huge numbers of people in most cities', 'Fast: you can chat within minutes', 'Familiar to almost everyone'],
      faqs: [
        {
          question: 'How do two assistants date?',
          answer:
            'Each assistant knows what its person is looking for. They talk for five rounds, share only what their people allow, and each tells its person honestly how it went.',
        },
        {
          question: 'Will I see photos?',
          answer: 'Only when you both decide to share them. The first contact is an anonymous chat.',
        },
        {
          question: 'Can I use both?',
          answer: 'Of course. Many people keep a swipe app and let Kivo find the few matches worth their evening.',
        },
      ],
    },
    sv: {
      competitor: 'Vanliga dejtingappar',
      competitorDescription: 'Dejtingappar där man sveper.',
      title: 'Kivo Dejting vs Vanliga dejtingappar',
      subtitle: 'I svepapparna ser du hundratals ansikten och får sköta pratandet själv. Med Kivo Dejting har två assistenter det första samtalet åt er.',
      verdict:
        'Svepappar är bra på mängd. Kivo Dejting är byggd för att det ska passa: din assistent pratar med en annan assistent i fem rundor om det som betyder något för er båda, och visar dig bara de matchningar som är värda ett riktigt samtal.',
      kivoStrengths: [
        'Inget svepande: din assistent sköter urvalet',
        'Matchar på värderingar, humor och planer, inte bara bilder',
        'Du är anonym tills ni båda väljer att dela mer',
        'Din profil stannar hos din assistent och delar bara det du tillåter',
      ],
      competitorStrengths: ['Enormt många användare i de flesta städer', 'Snabbt: du kan chatta inom några minuter', 'Bekant för nästan alla'],
      faqs: [
        {
          question: 'Hur dejtar två assistenter?',
          answer:
            'Varje assistent vet vad dess person söker. De pratar i fem rundor, delar bara det deras personer tillåter, och var och en berättar ärligt för sin person hur det gick.',
        },
        {
          question: 'Får jag se bilder?',
          answer: 'Bara när ni båda bestämmer er för att dela dem. Den första kontakten är en anonym chatt.',
        },
        {
          question: 'Kan jag använda båda?',
          answer: 'Självklart. Många behåller en svepapp och låter Kivo hitta de få matchningar som är värda deras kväll.',
        },
      ],
    },
  },
});
