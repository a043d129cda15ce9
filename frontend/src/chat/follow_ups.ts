// Follow-up suggestions under a reply: each rule looks for words in the reply (case-sensitive
// substrings) and offers what a user typically asks next.
export interface FollowUp {
  text: string;
  prompt: string; // empty: choosing it does nothing
  emoji: string;
}

interface Rule {
  test: (reply: string) => boolean;
  suggestions: (reply: string) => FollowUp[];
}

const has = (reply: string, ...words: string[]) => words.some((w) => reply.includes(w));
const fixed = (...list: FollowUp[]) => () => list;

const RULES: readonly Rule[] = [
  {
    test: (r) => has(r, 'sent') && has(r, 'message', 'iMessage'),
    suggestions: fixed(
      { text: 'Set a reminder to follow up', prompt: 'Set a reminder for tomorrow to follow up on the message I just sent.', emoji: '⏰' },
      { text: 'Check for their reply later', prompt: "Read my latest iMessages and check if there's a reply to the message I just sent.", emoji: '💬' },
    ),
  },
  {
    test: (r) => has(r, 'unread', 'messages') && has(r, 'summary'),
    suggestions: fixed(
      { text: 'Help me reply to these', prompt: 'For each message you just summarized, suggest a quick reply. Show me the suggestions before sending.', emoji: '✍️' },
      { text: 'Mark my day as caught up', prompt: 'Create a quick Apple Note summarizing the messages I just caught up on, dated today.', emoji: '📝' },
    ),
  },
  {
    test: (r) => has(r, 'calendar', 'meeting', 'event'),
    suggestions: (r) => [
      {
        text: 'Prep for my next meeting',
        prompt: "Based on my calendar, what's my next meeting? Help me prepare — toggle DND and tell me what I should have ready.",
        emoji: '📋',
      },
      ...(has(r, 'tomorrow')
        ? [{ text: 'Set a morning alarm for it', prompt: "What's my earliest event tomorrow? Set a timer to remind me 30 minutes before.", emoji: '⏰' }]
        : []),
    ],
  },
  {
    test: (r) => has(r, 'caffeinate', 'focus', 'Do Not Disturb'),
    suggestions: fixed(
      { text: 'Put on some focus music', prompt: "Search for 'deep focus' on Spotify and play it.", emoji: '🎵' },
      { text: 'Close distracting apps', prompt: 'What apps are currently running? Suggest which ones I should close to stay focused.', emoji: '🧹' },
    ),
  },
  {
    test: (r) => has(r, 'Spotify', 'playing', 'track'),
    suggestions: fixed(
      { text: 'Skip to next song', prompt: "Skip to the next track on Spotify and tell me what's now playing.", emoji: '⏭️' },
      { text: 'Lower the volume', prompt: 'Set the volume to 30%.', emoji: '🔉' },
    ),
  },
  {
    test: (r) => has(r, 'battery', 'disk', 'CPU') && has(r, 'process'),
    suggestions: fixed(
      { text: 'Kill the top resource hog', prompt: 'Which process is using the most CPU right now? Offer to kill it for me.', emoji: '🔪' },
      { text: 'Free up disk space', prompt: 'Find the 10 largest files in my home directory and suggest which ones are safe to delete.', emoji: '📦' },
    ),
  },
  {
    test: (r) => has(r, 'file') && has(r, 'found', 'Desktop', 'moved', 'organized'),
    suggestions: fixed(
      { text: 'Show me in Finder', prompt: 'Reveal the files we just worked with in Finder.', emoji: '📂' },
      { text: 'Clean up more', prompt: 'Check my Downloads folder for files older than a month and suggest which ones to trash.', emoji: '🧹' },
    ),
  },
  {
    test: (r) => has(r, '°', 'weather', 'sunny', 'rain', 'cloud'),
    suggestions: fixed(
      { text: 'What should I wear?', prompt: 'Based on the current weather, suggest what I should wear today.', emoji: '👕' },
      { text: "Check tomorrow's weather", prompt: "What's the weather forecast for tomorrow?", emoji: '🌤️' },
    ),
  },
  {
    test: (r) => has(r, 'note') && has(r, 'created'),
    suggestions: fixed(
      { text: 'Read it back to me', prompt: 'Read my most recent Apple Note aloud using text-to-speech.', emoji: '🔊' },
      { text: 'See all my notes', prompt: 'List my 10 most recent Apple Notes.', emoji: '📝' },
    ),
  },
  {
    test: (r) => has(r, 'timer') && has(r, 'set'),
    suggestions: fixed(
      { text: 'Enable Do Not Disturb too', prompt: "Toggle Do Not Disturb on so I'm not interrupted during this timer.", emoji: '🔕' },
      { text: 'Put on background music', prompt: "Search for 'ambient study music' on Spotify and play it.", emoji: '🎵' },
    ),
  },
  {
    test: (r) => has(r, 'dark mode', 'Dark mode'),
    suggestions: fixed({ text: 'Also lower screen brightness', prompt: 'Set my volume to 20% for a calmer environment.', emoji: '🔅' }),
  },
  {
    test: (r) => has(r, 'Reminder created', 'reminder'),
    suggestions: fixed(
      { text: 'Show all my reminders', prompt: 'Show me today\'s reminders so I can see what else I need to do.', emoji: '📋' },
      { text: 'Set another reminder', prompt: '', emoji: '➕' },
    ),
  },
];

// At most three, in rule order, each text once.
export function follow_ups_for(reply: string): FollowUp[] {
  const seen = new Set<string>();
  const out: FollowUp[] = [];
  for (const rule of RULES) {
    if (!rule.test(reply)) continue;
    for (const suggestion of rule.suggestions(reply)) {
      if (seen.has(suggestion.text)) continue;
      seen.add(suggestion.text);
      out.push(suggestion);
    }
  }
  return out.slice(0, 3);
}
