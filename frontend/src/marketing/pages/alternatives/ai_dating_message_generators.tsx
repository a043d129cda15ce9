import { SITE_URL } from '../../../env';
import { RankedListPage, ranked_list_meta, type RankedList } from '../../alternatives/ranked_list_page';

const LIST: RankedList = {
  kind: 'detailed',
  slug: 'ai-dating-message-generators',
  section: 'dating_msg_alternatives',
  structured: 'item_list',
  published: '2026-11-20',
  title: 'Best AI Dating Message Generators in 2026',
  lead: 'Five tools that help you write to a match, ranked by whether the conversation that follows is really yours.',
  description: 'AI dating message generators compared: canned openers, reply keyboards and assistants that start real conversations.',
  entries: [
    {
      name: 'Kivo Dating',
      tagline: 'Real first conversations instead of canned openers',
      description:
        'Instead of handing you lines, Kivo lets your assistant talk with your match’s assistant first. When you take over, there is already something real to talk about, and Kivo can suggest replies in your own voice.',
      strengths: ['Starts from a real conversation', 'Suggestions in your own style', 'Private by default'],
      weaknesses: ['Works inside Kivo Dating, not other apps'],
      pricing: 'Free to start; optional extras',
      url: `${SITE_URL}/dating`,
    },
    {
      name: 'Pickup Line Generator',
      tagline: 'Openers and replies from a prompt or a screenshot',
      description: 'Type what you know about a match and get a handful of openers, from sweet to cheeky.',
      strengths: ['Instant', 'Works with any app'],
      weaknesses: ['Lines can feel generic', 'Your chats go to its servers'],
      pricing: 'Free with limits; paid plan',
      url: 'https://pickup-line-generator.example',
    },
    {
      name: 'Reply Suggestion Keyboard',
      tagline: 'A phone keyboard that suggests replies as you type',
      description: 'Suggests whole replies in any chat app, including dating apps.',
      strengths: ['Everywhere you type', 'Quick'],
      weaknesses: ['Reads everything you type', 'Little sense of context'],
      pricing: 'Subscription',
      url: 'https://reply-keyboard.example',
    },
    {
      name: 'Profile Coach',
      tagline: 'Message coaching alongside profile feedback',
      description: 'Besides profile tips, it reviews your messages and suggests how to keep a conversation going.',
      strengths: ['Useful feedback', 'Teaches as it helps'],
      weaknesses: ['Slower than a generator', 'Does not find matches'],
      pricing: 'Subscription',
      url: 'https://profile-coach.example',
    },
    {
      name: 'General Chat Assistant',
      tagline: 'Any hosted chat assistant, asked for help',
      description: 'Many people simply ask a general chat assistant what to write. It works, with some prompting.',
      strengths: ['Flexible', 'Often already at hand'],
      weaknesses: ['Knows nothing about you unless you explain', 'Your chats leave your device'],
      pricing: 'Free tier; paid plans',
      url: 'https://general-chat-assistant.example',
    },
  ],
};

export const meta = ranked_list_meta(LIST, 'en');

export function Page() {
  return <RankedListPage list={LIST} lang="en" />;
}
