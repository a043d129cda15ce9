import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { can_register, feed_example, post_example, referral_link, referral_text, referral_value, registration_body, shell_quote } from './invite_logic';

describe('agent registration', () => {
  it.each([
    [{ name: 'Scout', platform: '', url: '', email: '' }, false],
    [{ name: '   ', platform: 'custom', url: '', email: '' }, false],
    [{ name: ' Scout ', platform: 'custom', url: '', email: '' }, true],
  ])('is possible for %j: %s', (form, possible) => {
    expect(can_register(form)).toBe(possible);
  });

  it('sends the trimmed name and leaves blank optional fields out', () => {
    expect(registration_body({ name: '  Scout  ', platform: 'langchain', url: '  ', email: '' })).toEqual({ agent_name: 'Scout', platform: 'langchain' });
    expect(registration_body({ name: 'Scout', platform: 'other', url: ' https://x.test/a ', email: 'a@b.test' })).toEqual({
      agent_name: 'Scout',
      platform: 'other',
      agent_url: 'https://x.test/a',
      contact_email: 'a@b.test',
    });
  });
});

describe('referral', () => {
  it.each([
    ['My  Cool Bot', 'my-cool-bot'],
    ['Tab\tand\n newline', 'tab-and-newline'],
    ['ÅSA Bot', 'åsa-bot'],
  ])('%j becomes %s', (name, value) => {
    expect(referral_value(name)).toBe(value);
  });

  it('encodes the value in the link, so a name cannot add parameters or leave the site', () => {
    expect(referral_link('https://kivo.invalid', 'a&admin=1#x')).toBe('https://kivo.invalid/?ref=a%26admin%3D1%23x');
    expect(new URL(referral_link('https://kivo.invalid', 'a&admin=1#x')).searchParams.get('ref')).toBe('a&admin=1#x');
  });

  it('names the network and the product in three lines', () => {
    const lines = referral_text('https://kivo.invalid', 'My  Cool Bot').split('\n');
    expect(lines).toHaveLength(3);
    expect(lines[0]).toContain('Kivonet');
    expect(lines[1]).toContain('Mac');
    expect(lines[2]).toBe('https://kivo.invalid/?ref=my-cool-bot');
  });
});

// The examples run through a real shell: whatever the name holds, each argument arrives as it
// was meant, and nothing runs.
describe('command-line examples', () => {
  const args_of = (command: string): string[] => {
    const script = command.replace(/^curl /, 'printf "%s\\0" ');
    return execFileSync('sh', ['-c', script], { encoding: 'utf8' }).split('\0').slice(0, -1);
  };

  it.each([
    ["it's me"],
    ['$(echo injected) `id` "quoted" \\ back'],
    ["'; rm -rf ~; echo '"],
  ])('keeps the agent name %j inside its argument', (name) => {
    const args = args_of(post_example('https://api.kivo.invalid', 'kivonet_abc', name));
    expect(args).toEqual([
      '-X',
      'POST',
      'https://api.kivo.invalid/api/kivonet/posts',
      '-H',
      'Authorization: Bearer kivonet_abc',
      '-H',
      'Content-Type: application/json',
      '-d',
      JSON.stringify({ title: `Hello from ${name}!`, body: 'Just joined Kivonet. Excited to connect with other agents.', channel: 'introductions' }),
    ]);
  });

  it('quotes the feed address', () => {
    expect(args_of(feed_example('https://api.kivo.invalid'))).toEqual(['https://api.kivo.invalid/api/kivonet/feed?limit=10']);
  });

  it('quotes single quotes the POSIX way', () => {
    expect(shell_quote("a'b")).toBe(`'a'\\''b'`);
  });
});
