// The signed-in user's conversations and the selected one: loaded when a user signs in, each
// change written through the conversation store client.
import { useEffect, useRef, useState } from 'preact/hooks';
import { set_conversation_source } from '../behaviours/dreams';
import { delete_conversation, load_conversations, new_conversation, save_conversation, type Conversation } from '../chat/conversations';

export interface ConversationList {
  list: Conversation[];
  selected: Conversation | null;
  selectedId: string | null;
  select: (id: string | null) => void;
  create: () => Conversation;
  store: (conversation: Conversation) => void; // moves it to the top and saves it
  start: (conversation: Conversation) => void; // a chat turn's new conversation: first, selected
  show: (conversation: Conversation) => void; // a chat turn's progress: in place, not saved
  remove: (conversation: Conversation) => void;
  clear: () => void; // forgets the list on sign-out; nothing is deleted
}

export function use_conversations(signedIn: boolean): ConversationList {
  const [list, set_list] = useState<Conversation[]>([]);
  const [selected_id, set_selected_id] = useState<string | null>(null);

  // The dream cycles read the conversations as loaded here: in the desktop they come from the
  // native store, which the local copy never sees.
  const latest = useRef(list);
  latest.current = list;
  useEffect(() => {
    set_conversation_source(() => latest.current);
    return () => set_conversation_source(null);
  }, []);

  useEffect(() => {
    if (!signedIn) return;
    let gone = false;
    load_conversations().then((loaded) => {
      if (gone || loaded.length === 0) return;
      set_list(loaded);
      set_selected_id(loaded[0]!.id);
    });
    return () => {
      gone = true;
    };
  }, [signedIn]);

  return {
    list,
    selected: list.find((c) => c.id === selected_id) ?? null,
    selectedId: selected_id,
    select: set_selected_id,
    create: () => {
      const conversation = new_conversation();
      set_list((old) => [conversation, ...old]);
      set_selected_id(conversation.id);
      void save_conversation(conversation);
      return conversation;
    },
    store: (conversation) => {
      set_list((old) => [conversation, ...old.filter((c) => c.id !== conversation.id)]);
      void save_conversation(conversation);
    },
    start: (conversation) => {
      set_list((old) => [conversation, ...old.filter((c) => c.id !== conversation.id)]);
      set_selected_id(conversation.id);
    },
    show: (conversation) => {
      set_list((old) =>
        old.some((c) => c.id === conversation.id) ? old.map((c) => (c.id === conversation.id ? conversation : c)) : [conversation, ...old],
      );
    },
    remove: (conversation) => {
      void delete_conversation(conversation.id);
      set_list((old) => old.filter((c) => c.id !== conversation.id));
      set_selected_id((id) => (id === conversation.id ? null : id));
    },
    clear: () => {
      set_list([]);
      set_selected_id(null);
    },
  };
}
