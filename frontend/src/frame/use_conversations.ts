// The signed-in user's conversations and the selected one: loaded when a user signs in, each
// change written through the conversation store client. A conversation deleted here stays gone
// for this page's life: a turn still running in it neither shows nor saves it again.
import { useEffect, useRef, useState } from 'preact/hooks';
import { delete_conversation, load_conversations, new_conversation, save_conversation, type Conversation } from '../chat/conversations';
import { attach_after_paint } from '../platform/after_paint';

export interface ConversationList {
  list: Conversation[];
  selected: Conversation | null;
  selectedId: string | null;
  select: (id: string | null) => void;
  create: () => Conversation;
  store: (conversation: Conversation) => void; // moves it to the top and saves it
  start: (conversation: Conversation) => void; // a chat turn's new conversation: first, selected
  show: (conversation: Conversation) => void; // a chat turn's progress: in place, not saved
  save: (conversation: Conversation) => Promise<void>; // a chat turn's end
  remove: (conversation: Conversation) => void;
  clear: () => void; // forgets the list on sign-out; nothing is deleted
  saveFailed: boolean; // the last save could not be stored anywhere (local storage full)
}

export const SAVE_FAILED_TEXT = "Could not save this conversation: this browser's storage is full.";

// The stored list under the conversations already on screen: one created or started while the
// list loaded stays (in front, as it stands), and one deleted meanwhile does not come back.
function merge_loaded(shown: Conversation[], loaded: Conversation[], deleted: ReadonlySet<string>): Conversation[] {
  const ids = new Set(shown.map((c) => c.id));
  return [...shown, ...loaded.filter((c) => !ids.has(c.id) && !deleted.has(c.id))];
}

export function use_conversations(signedIn: boolean): ConversationList {
  const [list, set_list] = useState<Conversation[]>([]);
  const [selected_id, set_selected_id] = useState<string | null>(null);
  const [save_failed, set_save_failed] = useState(false);
  const deleted = useRef(new Set<string>()).current;

  // The dream cycles read the conversations as loaded here: in the desktop they come from the
  // native store, which the local copy never sees.
  const latest = useRef(list);
  latest.current = list;
  useEffect(() => {
    // The dream cycles read the list; their module loads once the signed-in screen has been painted.
    if (!signedIn) return;
    return attach_after_paint(
      () => import('../behaviours/dreams'),
      (dreams) => dreams.set_conversation_source(() => latest.current),
      (dreams) => dreams.set_conversation_source(null),
    );
  }, [signedIn]);

  useEffect(() => {
    if (!signedIn) return;
    let gone = false;
    load_conversations().then((loaded) => {
      if (gone || loaded.length === 0) return;
      set_list((shown) => merge_loaded(shown, loaded, deleted));
      set_selected_id((id) => id ?? loaded.find((c) => !deleted.has(c.id))?.id ?? null);
    });
    return () => {
      gone = true;
    };
  }, [signedIn, deleted]);

  const save = async (conversation: Conversation) => {
    if (deleted.has(conversation.id)) return;
    set_save_failed(!(await save_conversation(conversation)));
  };

  return {
    list,
    selected: list.find((c) => c.id === selected_id) ?? null,
    selectedId: selected_id,
    select: set_selected_id,
    create: () => {
      const conversation = new_conversation();
      set_list((old) => [conversation, ...old]);
      set_selected_id(conversation.id);
      void save(conversation);
      return conversation;
    },
    store: (conversation) => {
      set_list((old) => [conversation, ...old.filter((c) => c.id !== conversation.id)]);
      void save(conversation);
    },
    start: (conversation) => {
      set_list((old) => [conversation, ...old.filter((c) => c.id !== conversation.id)]);
      set_selected_id(conversation.id);
    },
    show: (conversation) => {
      set_list((old) => old.map((c) => (c.id === conversation.id ? conversation : c)));
    },
    save,
    remove: (conversation) => {
      deleted.add(conversation.id);
      void delete_conversation(conversation.id);
      set_list((old) => old.filter((c) => c.id !== conversation.id));
      set_selected_id((id) => (id === conversation.id ? null : id));
    },
    clear: () => {
      set_list([]);
      set_selected_id(null);
      set_save_failed(false);
    },
    saveFailed: save_failed,
  };
}
