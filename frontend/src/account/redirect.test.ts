import { describe, expect, it } from 'vitest';
import { DEFAULT_REDIRECT, safe_redirect } from './redirect';

const SITE = 'https://kivo.invalid';

describe('safe_redirect', () => {
  it.each(['/', '/dating', '/chat?c=1#end', '/a/b.html', '/%2F%2Fevil.example', '/search?q=a/b'])('takes the path %j', (path) => {
    expect(safe_redirect(path)).toBe(path);
    expect(new URL(path, SITE).origin).toBe(SITE);
  });

  it.each([
    null,
    undefined,
    '',
    'dating',
    '//evil.example',
    '//evil.example/chat',
    '///evil.example',
    '/\\evil.example',
    '\\\\evil.example',
    '/\\/evil.example',
    '/.//evil.example',
    '/x//y',
    '/\t/evil.example',
    '/\n/evil.example',
    '/\r\n/evil.example',
    '/\u0000x',
    '/\u007f',
    '/\u0085x',
    'https://evil.example',
    'HTTPS://evil.example/login',
    'javascript:alert(1)',
    ' /chat',
    './/evil.example',
    'data:text/html,<script>alert(1)</script>',
  ])('sends %j to the default', (value) => {
    expect(DEFAULT_REDIRECT).toBe('/chat');
    expect(safe_redirect(value)).toBe(DEFAULT_REDIRECT);
  });
});
