// One match's messages, coaching tips and reply suggestions, shared by the dating page and the
// panel. The state belongs to one match at a time: answers that arrive for another match than
// the current one are dropped.
import { useCallback, useRef, useState } from 'preact/hooks';
import { get_match_messages, get_match_tips, suggest_replies } from './dating_client';
import { recent_messages } from './dating_logic';
import { is_record, read_messages, read_tips, texts, type DatingMessage, type DatingTips } from './dating_types';

export interface MatchTalk {
  match_id: string | null;
  messages: DatingMessage[];
  tips: DatingTips | null;
  tips_loading: boolean;
  suggesting: boolean;
  reset: (match_id: string | null) => void;
  set_messages: (update: (messages: DatingMessage[]) => DatingMessage[]) => void;
  load_messages: () => Promise<void>;
  load_tips: () => Promise<void>;
  suggest: () => Promise<void>;
}

export function use_match_talk(): MatchTalk {
  const [match_id, set_match_id] = useState<string | null>(null);
  const [messages, set_messages_state] = useState<DatingMessage[]>([]);
  const [tips, set_tips] = useState<DatingTips | null>(null);
  const [tips_loading, set_tips_loading] = useState(false);
  const [suggesting, set_suggesting] = useState(false);
  const current = useRef<string | null>(null);
  const shown = useRef<DatingMessage[]>([]);
  shown.current = messages;

  const reset = useCallback((id: string | null) => {
    current.current = id;
    set_match_id(id);
    set_messages_state([]);
    set_tips(null);
    set_tips_loading(false);
    set_suggesting(false);
  }, []);

  const set_messages = useCallback((update: (messages: DatingMessage[]) => DatingMessage[]) => set_messages_state(update), []);

  const load_messages = useCallback(async () => {
    const id = current.current;
    try {
      const reply = await get_match_messages(id);
      if (reply?.ok && current.current === id) set_messages_state(read_messages(reply.body?.messages));
    } catch {
      // the list stays as it was
    }
  }, []);

  const load_tips = useCallback(async () => {
    const id = current.current;
    set_tips_loading(true);
    try {
      const reply = await get_match_tips(id);
      if (reply?.ok && current.current === id && is_record(reply.body?.tips)) set_tips(read_tips(reply.body.tips));
    } catch {
      // the tips stay as they were
    }
    if (current.current === id) set_tips_loading(false);
  }, []);

  // Suggestions become the loaded tips' suggested replies; without tips they are dropped.
  const suggest = useCallback(async () => {
    const id = current.current;
    set_suggesting(true);
    try {
      const reply = await suggest_replies(id, recent_messages(shown.current));
      if (reply?.ok && current.current === id && Array.isArray(reply.body?.suggestions)) {
        const suggestions = texts(reply.body.suggestions);
        set_tips((tips) => (tips ? { ...tips, suggested_replies: suggestions } : tips));
      }
    } catch {
      // nothing suggested
    }
    if (current.current === id) set_suggesting(false);
  }, []);

  return { match_id, messages, tips, tips_loading, suggesting, reset, set_messages, load_messages, load_tips, suggest };
}
