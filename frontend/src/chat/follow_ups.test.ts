import { describe, expect, it } from 'vitest';
import { follow_ups_for } from './follow_ups';

describe('follow-up suggestions', () => {
  const texts = (reply: string) => follow_ups_for(reply).map((f) => f.text);

  it.each([
    ['The message was sent.', ['Set a reminder to follow up', 'Check for their reply later']],
    ['Message sent.', []],
    ['Your meeting is tomorrow at 9.', ['Prep for my next meeting', 'Set a morning alarm for it']],
    ['Your meeting is at 9, rain expected.', ['Prep for my next meeting', 'What should I wear?', "Check tomorrow's weather"]],
    ['Dark mode is on', ['Also lower screen brightness']],
    ['dark Mode', []],
    ['Reminder created; timer set.', ['Enable Do Not Disturb too', 'Put on background music', 'Show all my reminders']],
    ['The file was found on your Desktop', ['Show me in Finder', 'Clean up more']],
    ['CPU is busy with one process', ['Kill the top resource hog', 'Free up disk space']],
  ])('%j', (reply, expected) => {
    expect(texts(reply)).toEqual(expected);
  });

  it('keeps an empty prompt for a suggestion that only offers itself', () => {
    expect(follow_ups_for('a reminder').find((f) => f.text === 'Set another reminder')).toEqual({ text: 'Set another reminder', prompt: '', emoji: '➕' });
  });
});
