import { describe, expect, it } from 'vitest';
import { command_reply } from './chat_client';
import { cloud_prompt } from './cloud_prompt';

describe('device command reply', () => {
  it.each([
    ['JSON text of a chat answer', JSON.stringify({ message: { role: 'assistant', content: 'Hi from the Mac' } }), undefined, 'Hi from the Mac', 'Hi from the Mac'],
    ['an answer object', { message: { content: 'Object reply' } }, undefined, 'Object reply', 'Object reply'],
    ['plain text', 'plain words', undefined, 'plain words', 'plain words'],
    ['JSON text without a message', '{"done":true}', 'ignored', '{"done":true}', '{"done":true}'],
    ['an error only', undefined, 'Device is offline', 'Device is offline', ''],
    ['an object without content', { message: {} }, undefined, 'No response', ''],
    ['nothing', undefined, undefined, 'No response', ''],
  ])('takes %s', (_name, output, error, reply, recorded) => {
    expect(command_reply(output, error)).toEqual({ reply, recorded });
  });
});

describe('cloud prompt', () => {
  it('names the web address and keeps its sections apart', () => {
    const prompt = cloud_prompt('https://kivo.example');
    expect(prompt.split('\n')[0]).toBe(
      "You are Kivo — a personal AI assistant built for macOS. You are currently running in **cloud mode** in the user's browser at https://kivo.example.",
    );
    expect(prompt).toContain('\n\n## Who You Are\n- Name: Kivo\n');
    expect(prompt).toContain('- Platform: https://kivo.example (web) and a native Mac app (downloadable at https://kivo.example)');
    expect(prompt).toContain('- Voice wake ("Hey Kivo")');
    expect(prompt.endsWith('- You are Kivo, not "an AI assistant" — own your identity')).toBe(true);
  });
});
