import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { add_root, remove_roots } from '../../test_support/roots';
import type { ChatMessage } from './chat_client';
import { ChatView } from './chat_view';

let root: HTMLElement;
beforeEach(() => {
  root = add_root();
});
afterEach(remove_roots);

const EMPTY = { icon: '', title: '', subtitle: '', suggestions: [] };
const draw = (messages: ChatMessage[], streaming: boolean) =>
  act(() => render(<ChatView messages={messages} streaming={streaming} empty={EMPTY} footer="" onSend={async () => true} />, root));
const announcer = () => root.querySelector('[data-testid="reply-announcer"]')!;
const user = (content: string): ChatMessage => ({ role: 'user', content });
const kivo = (content: string): ChatMessage => ({ role: 'assistant', content });

describe('the reply announcer', () => {
  it('reads each finished reply once, as a new element even when it repeats the last one', () => {
    const first = [user('hi'), kivo('')];
    draw(first, true);
    draw([user('hi'), kivo('Hel')], true);
    expect(announcer().textContent).toBe('');
    draw([user('hi'), kivo('Hello.')], false);
    expect(announcer().textContent).toBe('Hello.');
    const said = announcer().firstElementChild;

    draw([user('hi'), kivo('Hello.'), user('hi'), kivo('')], true);
    expect(announcer().firstElementChild).toBe(said);
    draw([user('hi'), kivo('Hello.'), user('hi'), kivo('Hello.')], false);
    expect(announcer().textContent).toBe('Hello.');
    expect(announcer().firstElementChild).not.toBe(said);
  });

  it('reads a message added while a reply streams when the turn ends, and one added later by itself', () => {
    draw([user('one'), kivo('')], true);
    draw([user('one'), kivo('Par'), kivo('I just joined Kivonet!')], true);
    expect(announcer().textContent).toBe('');
    draw([user('one'), kivo('Partly.'), kivo('I just joined Kivonet!')], false);
    expect(announcer().textContent).toBe('Partly. I just joined Kivonet!');
    draw([user('one'), kivo('Partly.'), kivo('I just joined Kivonet!'), kivo('Welcome back.')], false);
    expect(announcer().textContent).toBe('Welcome back.');
  });
});
