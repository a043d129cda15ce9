import { afterEach, expect, it } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { use_on_sign_out } from './use_on_sign_out';
import { add_root, remove_roots } from '../test_support/roots';

afterEach(remove_roots);

// Renders the hook through the given sequence of signed-in states; counts the calls.
function calls_over(states: boolean[]): number {
  let calls = 0;
  function Probe({ signedIn }: { signedIn: boolean }) {
    // A new callback each render, as the frame's hooks pass one.
    use_on_sign_out(signedIn, () => calls++);
    return null;
  }
  const root = add_root();
  for (const signedIn of states) act(() => render(<Probe signedIn={signedIn} />, root));
  return calls;
}

it.each([
  { name: 'a page that loads signed out', states: [false, false], calls: 0 },
  { name: 'a sign-in', states: [false, true, true], calls: 0 },
  { name: 'a sign-out', states: [true, false, false], calls: 1 },
  { name: 'signing in after loading signed out, then out', states: [false, true, false], calls: 1 },
  { name: 'two sessions, each ended', states: [true, false, true, false], calls: 2 },
])('$name calls back $calls times', ({ states, calls }) => {
  expect(calls_over(states)).toBe(calls);
});
