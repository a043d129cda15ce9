import { ComparisonPage, comparison_meta, type Comparison } from '../../../compare/comparison_page';

const RECORD: Comparison = {
  slug: 'kivo-vs-profile-coach',
  competitor: 'Profilcoach',
  competitorUrl: 'https://profile-coach.example',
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
  features: [
    { name: 'Feedback på profilen', kivo: 'partial', competitor: 'yes' },
    { name: 'Hittar matchningar som passar', kivo: 'yes', competitor: 'no' },
    { name: 'Första samtalen åt dig', kivo: 'yes', competitor: 'no' },
    { name: 'Meddelandecoachning', kivo: 'yes', competitor: 'yes' },
    { name: 'Fungerar med andra dejtingappar', kivo: 'no', competitor: 'yes' },
    { name: 'Privat som standard', kivo: 'yes', competitor: 'partial' },
  ],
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
};

export const meta = comparison_meta(RECORD, 'sv');

export function Page() {
  return <ComparisonPage record={RECORD} lang="sv" />;
}
