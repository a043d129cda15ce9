// One mode's chat: its messages, the turn that is streaming, and the cancellation of a turn
// when a new one starts or the mode is left. Failures become the assistant's reply.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ChatMessage } from './chat_client';

// Runs one turn; `reply` replaces the assistant message as it grows.
export type TurnRunner = (history: ChatMessage[], text: string, signal: AbortSignal, reply: (content: string) => void) => Promise<void>;

function failure_message(error: unknown): string {
  return error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : 'unknown';
}

export function use_chat(run: TurnRunner, failure_text: (message: string) => string) {
  const [messages, set_messages] = useState<ChatMessage[]>([]);
  const [streaming, set_streaming] = useState(false);
  const running = useRef<AbortController | null>(null);
  const latest = useRef({ messages, streaming, run, failure_text });
  latest.current = { messages, streaming, run, failure_text };

  useEffect(() => () => running.current?.abort(), []);

  // A turn writes only into its own assistant message: other messages (the network invitation's
  // answer) may follow it while it still streams.
  const reply_into = (index: number, controller: AbortController) => (content: string) => {
    if (controller.signal.aborted) return;
    set_messages((list) => (list[index]?.role === 'assistant' ? list.map((m, i) => (i === index ? { role: 'assistant', content } : m)) : list));
  };

  const send = useCallback(async (input: string): Promise<boolean> => {
    const text = input.trim();
    const { messages: history, streaming: busy, run: runner, failure_text: failed } = latest.current;
    if (!text || busy) return false;
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    set_messages([...history, { role: 'user', content: text }, { role: 'assistant', content: '' }]);
    const set_reply = reply_into(history.length + 1, controller);
    set_streaming(true);
    try {
      await runner(history, text, controller.signal, set_reply);
    } catch (error) {
      set_reply(failed(failure_message(error)));
    } finally {
      if (running.current === controller) {
        running.current = null;
        set_streaming(false);
      }
    }
    return true;
  }, []);

  const append = useCallback((message: ChatMessage) => set_messages((list) => [...list, message]), []);

  return { messages, streaming, send, append };
}
