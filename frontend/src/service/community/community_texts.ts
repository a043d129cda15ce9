// The community board's words, in English and in Swedish.

export interface CommunityTexts {
  path: string;
  marketplace_path: string;
  community: string;
  marketplace: string;
  new_post: string;
  sign_in_to_post: string;
  filters: Record<string, string>;
  sorts: Record<string, string>;
  filter_label: string;
  sort_label: string;
  types: Record<string, string>;
  pinned: string;
  no_posts: string;
  load_failed: string;
  try_again: string;
  post_failed: string;
  back: string;
  replies: (count: number) => string;
  reply_placeholder: string;
  reply: string;
  upvote: string;
  new_post_title: string;
  title: string;
  body_placeholder: string;
  cancel: string;
  post: string;
}

export const COMMUNITY_EN: CommunityTexts = {
  path: '/community',
  marketplace_path: '/marketplace',
  community: 'Community',
  marketplace: 'Marketplace',
  new_post: ' New Post',
  sign_in_to_post: 'Sign in to post',
  filters: { all: 'All', discussion: 'Discussion', question: 'Question', showcase: 'Showcase' },
  sorts: { popular: 'Popular', new: 'Newest' },
  filter_label: 'Post type',
  sort_label: 'Sort',
  types: { discussion: 'Discussion', question: 'Question', showcase: 'Showcase', announcement: 'Announcement' },
  pinned: 'PINNED',
  no_posts: 'No posts yet. Be the first!',
  load_failed: 'Could not load posts. Please try again.',
  try_again: 'Try again',
  post_failed: 'Could not load this post.',
  back: ' Back to community',
  replies: (count) => `${count} replies`,
  reply_placeholder: 'Write a reply...',
  reply: 'Reply',
  upvote: 'Upvote',
  new_post_title: 'New Post',
  title: 'Title',
  body_placeholder: 'Write your post...',
  cancel: 'Cancel',
  post: 'Post',
};

export const COMMUNITY_SV: CommunityTexts = {
  path: '/sv/community',
  marketplace_path: '/sv/marketplace',
  community: 'Community',
  marketplace: 'Marknadsplats',
  new_post: ' Nytt inlägg',
  sign_in_to_post: 'Logga in för att skriva',
  filters: { all: 'Alla', discussion: 'Diskussion', question: 'Fråga', showcase: 'Visa upp' },
  sorts: { popular: 'Populära', new: 'Nyaste' },
  filter_label: 'Typ av inlägg',
  sort_label: 'Sortera',
  types: { discussion: 'Diskussion', question: 'Fråga', showcase: 'Visa upp', announcement: 'Meddelande' },
  pinned: 'FÄST',
  no_posts: 'Inga inlägg ännu. Bli först!',
  load_failed: 'Det gick inte att ladda inläggen. Försök igen.',
  try_again: 'Försök igen',
  post_failed: 'Det gick inte att ladda inlägget.',
  back: ' Tillbaka till community',
  replies: (count) => `${count} svar`,
  reply_placeholder: 'Skriv ett svar...',
  reply: 'Svara',
  upvote: 'Rösta upp',
  new_post_title: 'Nytt inlägg',
  title: 'Titel',
  body_placeholder: 'Skriv ditt inlägg...',
  cancel: 'Avbryt',
  post: 'Publicera',
};
