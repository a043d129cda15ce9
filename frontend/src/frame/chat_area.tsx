import { useEffect, useRef } from 'preact/hooks';
import type { RefObject } from 'preact';
import { ArrowUp, Mic, MicOff, Square } from 'lucide-preact';
import type { Conversation } from '../chat/conversations';
import type { FollowUp } from '../chat/follow_ups';
import { MessageView, markdown_renderer, scroll_to, stands_where_page_put } from '../chat/message_view';
import { after_paint } from '../platform/after_paint';
import { end_of, scroll_smoothly_to_end } from '../platform/list_end';
import { lazy_module, lazy_view, use_lazy } from '../platform/lazy';
import { LoopQueueBox, type LoopQueue } from '../agents/autonomous';
import type { AlertCard } from '../behaviours/heartbeat';
import { is_macos } from '../platform/bridge';
import { privacy_claim, type Routing } from '../platform/privacy';
import { page_scroll, type PageScroll } from './page_scroll';
import type { VoiceState } from './voice';

const FollowUpChips = lazy_view(lazy_module(() => import('../panels/setup')), (m) => m.FollowUpChips, 'Suggestions');

const MORNING_BRIEFING =
  "Give me my morning briefing. Check: 1) Today's calendar events, 2) Current weather, 3) Any unread iMessages, 4) Today's reminders. Summarize everything concisely.";

function quick_prompts(): Array<{ label: string; prompt: string }> {
  return [
    { label: '☀️ Morning Briefing', prompt: MORNING_BRIEFING },
    { label: '🎵 Music DJ', prompt: "Be my DJ! What's currently playing on Spotify? Suggest the next track." },
    ...(is_macos() ? [{ label: '💬 Check Messages', prompt: 'Read my latest 10 iMessages and give me a summary.' }] : []),
    { label: '🩺 System Health', prompt: 'Run a full system health check: battery, disk space, top processes, Wi-Fi status.' },
  ];
}

export function Welcome(props: { onSend: (prompt: string) => void; onCapabilities: () => void }) {
  return (
    <div class="welcome">
      <div class="welcome-mark">
        <span class="welcome-word">kivo</span>
        <span class="welcome-sub">unleashed</span>
      </div>
      <h1 class="welcome-title">What can I do for you?</h1>
      <p class="welcome-text">Your AI. Unleashed. Just ask in plain English.</p>
      <div class="quick-prompts">
        {quick_prompts().map((q) => (
          <button type="button" class="quick" key={q.label} onClick={() => props.onSend(q.prompt)}>
            {q.label}
          </button>
        ))}
      </div>
      <button type="button" class="link-btn" onClick={props.onCapabilities}>
        See all 50+ capabilities
      </button>
    </div>
  );
}

export interface MessageAreaProps {
  conversation: Conversation | null;
  conversationCount: number;
  running: boolean;
  suggestions: FollowUp[];
  onSend: (prompt: string) => void;
  onCapabilities: () => void;
}

export function MessageArea(props: MessageAreaProps) {
  const end = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // A long reply draws its rest after the list has scrolled to its end: the list keeps to its end
  // while that goes on, from each scroll to the end until the user scrolls it themselves.
  const follow = useRef(false);
  // The page's own smooth scroll to the end, its last run; where the view was and how tall the list
  // when last seen (at each change of the list's size, and each scroll).
  const smooth = useRef<PageScroll | null>(null);
  const seen = useRef({ top: 0, height: 0 });
  const messages = props.conversation?.messages ?? [];
  // The Markdown renderer loads when the first message shows. Replies wait for it out of sight,
  // so they are laid out once, in their final form, and the scroll position holds.
  const renderer = use_lazy(markdown_renderer, messages.length > 0);
  // It is also asked for once the first screen is painted, so that opening a conversation does not
  // wait for it. Where it fails, replies show as their text.
  useEffect(() => {
    void after_paint().then(() => markdown_renderer.load().catch(() => {}));
  }, []);
  const waiting = !renderer.module && !renderer.failed && messages.some((m) => m.role === 'assistant' && typeof m.content === 'string' && m.content.trim() !== '');
  useEffect(() => {
    follow.current = true;
    const box = scroller.current;
    if (!box) return undefined;
    seen.current = { top: box.scrollTop, height: box.scrollHeight };
    // A run ends where the next begins, and with the list.
    const run = page_scroll(box, () => scroll_smoothly_to_end(box));
    smooth.current = run;
    return run.stop;
  }, [props.conversation?.id, props.conversationCount, messages.length, waiting]);
  const shown = messages.length > 0;
  useEffect(() => {
    const box = scroller.current;
    const inner = list.current;
    if (!shown || !box || !inner || typeof ResizeObserver !== 'function') return;
    // While it follows its end, the list goes there at every change of size: as a reply streams,
    // as a reply drawn in pieces takes its heights, as parts laid out late settle after the page's
    // smooth scroll, and as the suggestions come under the last reply. It goes there at once, as
    // the size is known after layout, so no frame is drawn with the newest text below the view:
    // at most once a drawn frame, never a smooth scroll begun anew at every piece. Not while a
    // reply is drawn in pieces (marked busy): following each piece down laid out every piece as it
    // came, and took the page two to three times as long as the pieces themselves; the list goes
    // to its end after the last, and as the last pieces take their heights once in view. A reply
    // whose last blocks were drawn first is followed while the text before them comes: that comes
    // above the view, and is built only once near it. The last piece can leave the size as it
    // was: the end of the pieces is watched too, and followed in the next frame.
    const markdown = inner.getElementsByClassName('markdown');
    const to_end = () => {
      if (!follow.current) return;
      for (const body of markdown) if (body.getAttribute('aria-busy') === 'true') return;
      scroll_to(box, end_of(box));
    };
    let frame = 0;
    const observer = new ResizeObserver(() => {
      seen.current = { top: box.scrollTop, height: box.scrollHeight };
      to_end();
    });
    observer.observe(inner);
    const marks = new MutationObserver(() => {
      frame ||= requestAnimationFrame(() => {
        frame = 0;
        to_end();
      });
    });
    marks.observe(inner, { subtree: true, attributes: true, attributeFilter: ['aria-busy'] });
    const stop = () => void (follow.current = false);
    const events = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;
    for (const name of events) box.addEventListener(name, stop, { passive: true });
    // A scroll up that leaves the end of the list out of view is the user's however they made it
    // (finding in the page, assistive technology), unless the page made it or the browser did as the
    // list shrank; a scroll toward the end never is (the page's own, or the browser keeping what the
    // view shows as the list grows above it). The page scrolls up where a long reply keeps the
    // reader's place (message_view.tsx), and while its smooth scroll to the end runs: where the list
    // grows above the view meanwhile, the browser moves the view down with what it shows, and the
    // smooth scroll then goes back to where it was sent. While that runs, only the reader's input
    // stops following. The browser, as the list shrinks, clamps the view to its new end or keeps it
    // on what it shows: by no more than the list lost.
    const scrolled = () => {
      const height = box.scrollHeight;
      const top = box.scrollTop;
      const was = seen.current;
      seen.current = { top, height };
      if (!follow.current || top >= was.top - 1 || smooth.current?.lasting || stands_where_page_put(box)) return;
      if (was.top - top <= was.height - height + 1) return;
      const end_at = end.current?.getBoundingClientRect().bottom;
      if (end_at !== undefined && end_at > box.getBoundingClientRect().bottom + 1) follow.current = false;
    };
    box.addEventListener('scroll', scrolled, { passive: true });
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      marks.disconnect();
      for (const name of events) box.removeEventListener(name, stop);
      box.removeEventListener('scroll', scrolled);
    };
  }, [shown]);

  if (messages.length === 0) {
    return (
      <div class="messages">
        <Welcome onSend={props.onSend} onCapabilities={props.onCapabilities} />
      </div>
    );
  }
  const last = messages[messages.length - 1]!;
  const chips = last.role === 'assistant' && !last.thinking && !props.running && props.suggestions.length > 0;
  return (
    <div class="messages" ref={scroller}>
      <div class={`message-list ${waiting ? 'message-list-waiting' : ''}`} aria-busy={waiting} ref={list}>
        {messages.map((m) => (
          <MessageView key={m.id} message={m} />
        ))}
        {chips && <FollowUpChips suggestions={props.suggestions} onChoose={props.onSend} />}
        <div ref={end} />
      </div>
    </div>
  );
}

export function AlertBar(props: { cards: AlertCard[]; onHelp: (card: AlertCard) => void; onDismiss: (card: AlertCard) => void }) {
  const card = props.cards[0];
  if (!card) return null;
  return (
    <div class={`alert-bar alert-${card.priority}`} role="status">
      <span class="alert-emoji">{card.emoji}</span>
      <span class="alert-text">
        <strong>{card.title}</strong> {card.body}
      </span>
      {card.prompt && (
        <button type="button" class="btn btn-small" onClick={() => props.onHelp(card)}>
          Help
        </button>
      )}
      <button type="button" class="btn btn-small btn-ghost" onClick={() => props.onDismiss(card)}>
        Dismiss
      </button>
    </div>
  );
}

export interface ComposerProps {
  text: string;
  running: boolean;
  glowing: boolean;
  loopMode: boolean;
  loopQueue: LoopQueue;
  voiceAvailable: boolean;
  voiceState: VoiceState;
  input: RefObject<HTMLTextAreaElement>;
  onText: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
  onVoice: () => void;
  routing: Routing;
}

export function Composer(props: ComposerProps) {
  const listening = props.voiceState === 'listening';
  return (
    <div class="composer-wrap">
      <div class={`composer ${props.glowing ? 'composer-glow' : ''}`}>
        <textarea
          ref={props.input}
          rows={1}
          value={props.text}
          placeholder="Message Kivo…"
          aria-label="Message Kivo"
          onInput={(e) => props.onText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
              e.preventDefault();
              props.onSend();
            }
          }}
        />
        {props.voiceAvailable && !props.running && (
          <button
            type="button"
            class={`icon-btn voice-btn ${listening ? 'voice-on' : ''}`}
            aria-label={listening ? 'Stop listening' : 'Voice input'}
            title={listening ? 'Stop listening' : 'Voice input'}
            onClick={props.onVoice}
          >
            {listening ? <MicOff size={17} /> : <Mic size={17} />}
          </button>
        )}
        {props.running ? (
          <button type="button" class="send-btn" aria-label="Stop generating" title="Stop generating" onClick={props.onStop}>
            <Square size={14} />
          </button>
        ) : (
          <button type="button" class="send-btn" aria-label="Send" title="Send" disabled={!props.text.trim()} onClick={props.onSend}>
            <ArrowUp size={17} />
          </button>
        )}
      </div>
      <div class="composer-note">{privacy_claim(props.routing, 'Kivo runs locally. Your data never leaves this machine.', 'composer')}</div>
      {props.loopMode && <LoopQueueBox queue={props.loopQueue} />}
    </div>
  );
}
