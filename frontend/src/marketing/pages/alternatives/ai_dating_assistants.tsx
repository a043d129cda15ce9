import { SITE_URL } from '../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'ai-dating-assistants',
  section: 'dating_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  title: 'Best AI Dating Assistants in 2026',
  lead: 'Five kinds of AI help for dating, ranked by how well they find someone who fits you, not only someone who swipes back.',
  description: 'The best AI dating assistants compared: who finds real matches, who only polishes profiles, and what each costs.',
  entries: [
    {
      name: 'Kivo Dating',
      tagline: 'Your assistant has the first conversation for you',
      description:
        'Your Kivo talks with other people’s assistants for five rounds about values, humour and plans, and brings you only the matches worth meeting. You chat anonymously until you both choose to share more.',
      strengths: ['Matches on personality and values', 'Anonymous first contact', 'Your details stay with your assistant'],
      weaknesses: ['A younger community than the big apps', 'Needs the Kivo app'],
      pricing: 'Free to start; optional extras',
      url: `${SITE_URL}/dating`,
    },
    {
      name: 'Profile Coach',
      tagline: 'Feedback on your photos, bio and messages',
      description: 'Rates your profile and suggests better photos and a better bio for the swipe apps you already use.',
      strengths: ['Works with every app', 'Concrete feedback'],
      weaknesses: ['Does not find matches', 'You still do all the talking'],
      pricing: 'Subscription',
      url: 'https://profile-coach.example',
    },
    {
      name: 'Swipe Assistant',
      tagline: 'Swipes for you based on your taste',
      description: 'Learns which profiles you like and swipes on your behalf, so you wake up to more matches.',
      strengths: ['Saves time', 'More matches'],
      weaknesses: ['More matches is not better matches', 'May break app rules'],
      pricing: 'Subscription',
      url: 'https://swipe-assistant.example',
    },
    {
      name: 'Pickup Line Generator',
      tagline: 'Opening lines and replies on demand',
      description: 'Suggests openers and replies for your dating chats from a screenshot or a description.',
      strengths: ['Instant', 'Fun'],
      weaknesses: ['Lines can feel canned', 'No matching'],
      pricing: 'Free with limits; paid plan',
      url: 'https://pickup-line-generator.example',
    },
    {
      name: 'Matchmaking Service',
      tagline: 'Human matchmakers with a little AI help',
      description: 'A personal matchmaker interviews you and introduces you to people they think fit, with software to sort candidates.',
      strengths: ['Personal attention', 'Careful introductions'],
      weaknesses: ['Expensive', 'Slow', 'Few cities'],
      pricing: 'High one-off or monthly fee',
      url: 'https://matchmaking-service.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'en');

export function Page() {
  return <RankedListPage list={LIST} lang="en" />;
}
