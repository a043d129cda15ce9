import { comparison_pages } from '../../compare/comparison_page';

export const { meta, Page, sv } = comparison_pages({
  slug: 'kivo-vs-built-in-writing-tools',
  competitorUrl: 'https://writing-tools.example',
  features: [
    { kivo: 'yes', competitor: 'yes', en: 'Proofread and rewrite', sv: 'Korrekturläsa och skriva om' },
    { kivo: 'yes', competitor: 'no', en: 'Draft from your notes and files', sv: 'Utkast från dina anteckningar och filer' },
    { kivo: 'yes', competitor: 'no', en: 'Long-term memory', sv: 'Långtidsminne' },
    { kivo: 'yes', competitor: 'no', en: ['Acts in other apps', 'send, file, schedule'], sv: ['Agerar i andra appar', 'skicka, spara, boka'] },
    { kivo: 'partial', competitor: 'yes', en: 'Image generation', sv: 'Bildgenerering' },
    { kivo: 'yes', competitor: 'no', en: 'Choose your own model', sv: 'Välj din egen modell' },
    { kivo: 'partial', competitor: 'no', en: 'Works on older hardware', sv: 'Fungerar på äldre datorer' },
  ],
  texts: {
    en: {
      competitor: 'Built-in Writing Tools',
      competitorDescription: "The operating system maker's built-in writing and image tools.",
      title: 'Kivo vs Built-in Writing Tools',
      subtitle: "The operating system's writing and image tools rewrite a paragraph. Kivo takes on the whole job around it.",
      verdict:
        'The built-in writing tools are handy for proofreading and quick rewrites wherever you type. Kivo is for everything around the text: gathering notes, drafting, sending, following up and remembering what was agreed.',
      kivoStrengths: [
        'Handles whole tasks, not only the selected text',
        'Remembers context across documents and days',
        'Works the same way in every app, even older ones',
        'Lets you choose the model, local or hosted',
      ],
      competitorStrengths: ['Right inside every text field', 'No setup at all', 'Image tools built into the photo app'],
      faqs: [
        {
          question: 'Do I have to choose one?',
          answer: 'No. The built-in tools are great for a quick polish while you type. Kivo picks up the longer work around it.',
        },
        {
          question: 'Does Kivo make images?',
          answer: 'Kivo can work with images and hand image requests to a model that makes them, but it is not a drawing app.',
        },
        {
          question: 'Is Kivo private in the same way?',
          answer: 'Kivo runs its models on your own computer by default, and you can see every action it takes in its log.',
        },
      ],
    },
    sv: {
      competitor: 'Inbyggda skrivverktyg',
      competitorDescription: 'Operativsystemtillverkarens inbyggda skriv- och bildverktyg.',
      title: 'Kivo vs Inbyggda skrivverktyg',
      subtitle: 'Operativsystemets skriv- och bildverktyg skriver om ett stycke. Kivo tar hand om hela jobbet runt omkring.',
      verdict:
        'De inbyggda skrivverktygen är praktiska för korrektur och snabba omformuleringar var du än skriver. Kivo tar hand om allt runt texten: samlar anteckningar, skriver utkast, skickar, följer upp och minns vad ni kom överens om.',
      kivoStrengths: [
        'Hanterar hela uppgifter, inte bara den markerade texten',
        'Minns sammanhanget mellan dokument och dagar',
        'Fungerar likadant i alla appar, även äldre',
        'Du väljer modellen, lokal eller i molnet',
      ],
      competitorStrengths: ['Finns direkt i varje textfält', 'Kräver ingen installation', 'Bildverktyg inbyggda i bildappen'],
      faqs: [
        {
          question: 'Måste jag välja en av dem?',
          answer: 'Nej. De inbyggda verktygen är bra för en snabb putsning medan du skriver. Kivo tar det längre arbetet runt omkring.',
        },
        {
          question: 'Kan Kivo göra bilder?',
          answer: 'Kivo kan arbeta med bilder och lämna bildförfrågningar till en modell som skapar dem, men det är inget ritprogram.',
        },
        {
          question: 'Är Kivo lika privat?',
          answer: 'Kivo kör sina modeller på din egen dator som standard, och du kan se varje åtgärd den gör i loggen.',
        },
      ],
    },
  },
});
