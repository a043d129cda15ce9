// The community board: posts by type and order, one post with its replies, votes, and the
// dialog for a new post.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { ArrowBigUp, ArrowLeft, CircleQuestionMark, Megaphone, MessageSquare, Pin, Plus, Sparkles } from 'lucide-preact';
import { use_dialog } from '../../platform/dialog';
import { local_date } from '../format';
import { signed_in } from '../service_request';
import { BrandLink, Spinner } from '../service_ui';
import {
  create_post,
  fetch_post,
  fetch_posts,
  NEW_POST_TYPES,
  POST_FILTERS,
  POST_SORTS,
  send_reply,
  send_vote,
  type CommunityPost,
  type CommunityReply,
} from './community_client';
import { COMMUNITY_EN, COMMUNITY_SV, type CommunityTexts } from './community_texts';

function PostTypeIcon({ type }: { type: string }) {
  if (type === 'question') return <CircleQuestionMark size={16} aria-hidden="true" />;
  if (type === 'showcase') return <Sparkles size={16} aria-hidden="true" />;
  if (type === 'announcement') return <Megaphone size={16} aria-hidden="true" />;
  return <MessageSquare size={16} aria-hidden="true" />;
}

function VoteButton(props: { count: number; label: string; onVote: () => void }) {
  return (
    <button type="button" class="cm-vote" onClick={props.onVote}>
      <ArrowBigUp size={18} aria-hidden="true" />
      <span class="sr-only">{props.label} </span>
      <span>{props.count}</span>
    </button>
  );
}

function PostRow(props: { post: CommunityPost; texts: CommunityTexts; onOpen: () => void; onVote: () => void }) {
  const { post, texts } = props;
  return (
    <li class={`cm-post${post.pinned ? ' cm-post-pinned' : ''}`}>
      <VoteButton count={post.upvotes} label={texts.upvote} onVote={props.onVote} />
      <button type="button" class="cm-post-open" onClick={props.onOpen}>
        <span class="cm-post-kind">
          <PostTypeIcon type={post.type} />
          {texts.types[post.type] ?? post.type}
          {post.pinned && (
            <span class="tag tag-warn">
              <Pin size={10} aria-hidden="true" />
              {texts.pinned}
            </span>
          )}
        </span>
        <span class="cm-post-title">{post.title}</span>
        <span class="cm-post-excerpt">{post.body.slice(0, 150)}</span>
        <span class="cm-post-meta">
          <span>{post.author}</span>
          <span>
            <MessageSquare size={12} aria-hidden="true" /> {post.replyCount}
          </span>
          <span>{local_date(post.createdAt)}</span>
        </span>
      </button>
    </li>
  );
}

function NewPostDialog(props: { texts: CommunityTexts; onClose: () => void; onPosted: () => void }) {
  const { texts } = props;
  const box = useRef<HTMLDivElement>(null);
  const [type, set_type] = useState<string>('discussion');
  const [title, set_title] = useState('');
  const [text, set_text] = useState('');
  const [busy, set_busy] = useState(false);
  use_dialog(box, props.onClose);
  const ready = title.trim() !== '' && text.trim() !== '' && !busy;

  async function submit(event: Event) {
    event.preventDefault();
    if (!ready) return;
    set_busy(true);
    await create_post(type, title, text);
    set_busy(false);
    set_title('');
    set_text('');
    props.onPosted();
  }

  return (
    <div class="overlay overlay-dim" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <div ref={box} class="svc-dialog" role="dialog" aria-modal="true" aria-labelledby="new-post-title" tabIndex={-1}>
        <form onSubmit={(e) => void submit(e)}>
          <h2 id="new-post-title" class="svc-dialog-title">
            {texts.new_post_title}
          </h2>
          <div class="svc-segmented" role="group" aria-label={texts.filter_label}>
            {NEW_POST_TYPES.map((t) => (
              <button type="button" key={t} class={`svc-seg${type === t ? ' svc-seg-active' : ''}`} aria-pressed={type === t} onClick={() => set_type(t)}>
                <PostTypeIcon type={t} />
                {texts.types[t]}
              </button>
            ))}
          </div>
          <label class="svc-field">
            <span class="sr-only">{texts.title}</span>
            <input placeholder={texts.title} value={title} onInput={(e) => set_title(e.currentTarget.value)} />
          </label>
          <label class="svc-field">
            <span class="sr-only">{texts.body_placeholder}</span>
            <textarea rows={6} placeholder={texts.body_placeholder} value={text} onInput={(e) => set_text(e.currentTarget.value)} />
          </label>
          <div class="svc-actions svc-actions-end">
            <button type="button" class="btn" onClick={props.onClose}>
              {texts.cancel}
            </button>
            <button type="submit" class="btn btn-primary" disabled={!ready}>
              {texts.post}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}

type Loaded<T> = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; value: T };

function PostView(props: { postId: string; texts: CommunityTexts; onBack: () => void }) {
  const { texts, postId } = props;
  const [loaded, set_loaded] = useState<Loaded<{ post: CommunityPost; replies: CommunityReply[] }>>({ state: 'loading' });
  const [reply, set_reply] = useState('');
  const [sending, set_sending] = useState(false);

  const load = useCallback(async () => {
    const answer = await fetch_post(postId);
    set_loaded(answer ? { state: 'ready', value: answer } : { state: 'failed' });
  }, [postId]);

  useEffect(() => {
    set_loaded({ state: 'loading' });
    void load();
  }, [load]);

  async function vote(type: 'post' | 'reply', target: string) {
    await send_vote(type, target);
    await load();
  }

  async function submit_reply(event: Event) {
    event.preventDefault();
    if (!reply.trim() || sending) return;
    set_sending(true);
    const ok = await send_reply(postId, reply);
    set_sending(false);
    if (!ok) return;
    set_reply('');
    await load();
  }

  return (
    <article class="cm-thread">
      <button type="button" class="svc-back" onClick={props.onBack}>
        <ArrowLeft size={16} aria-hidden="true" />
        {texts.back}
      </button>
      {loaded.state === 'loading' && <Spinner />}
      {loaded.state === 'failed' && <p class="svc-error">{texts.post_failed}</p>}
      {loaded.state === 'ready' && (
        <>
          <div class="svc-card cm-thread-post">
            <p class="cm-post-meta">
              <span class="cm-post-kind">
                <PostTypeIcon type={loaded.value.post.type} />
                {texts.types[loaded.value.post.type] ?? loaded.value.post.type}
              </span>
              <span>{loaded.value.post.author}</span>
              <span>{local_date(loaded.value.post.createdAt)}</span>
            </p>
            <h1 class="cm-thread-title">{loaded.value.post.title}</h1>
            <p class="cm-body">{loaded.value.post.body}</p>
            <div class="cm-thread-actions">
              <VoteButton count={loaded.value.post.upvotes} label={texts.upvote} onVote={() => void vote('post', loaded.value.post.id)} />
              <span class="dim">{texts.replies(loaded.value.post.replyCount)}</span>
            </div>
          </div>
          <ul class="cm-replies">
            {loaded.value.replies.map((r, index) => (
              <li key={`${index}-${r.id}`} class="cm-reply">
                <VoteButton count={r.upvotes} label={texts.upvote} onVote={() => void vote('reply', r.id)} />
                <div class="cm-reply-text">
                  <p class="cm-post-meta">
                    <span>{r.author}</span>
                    <span>{local_date(r.createdAt)}</span>
                  </p>
                  <p class="cm-body">{r.body}</p>
                </div>
              </li>
            ))}
          </ul>
          <form class="cm-reply-form" onSubmit={(e) => void submit_reply(e)}>
            <textarea
              rows={3}
              aria-label={texts.reply_placeholder}
              placeholder={texts.reply_placeholder}
              value={reply}
              onInput={(e) => set_reply(e.currentTarget.value)}
            />
            <button type="submit" class="btn btn-primary" disabled={!reply.trim() || sending}>
              {texts.reply}
            </button>
          </form>
        </>
      )}
    </article>
  );
}

function use_posts(sort: string, filter: string) {
  const [loaded, set_loaded] = useState<Loaded<CommunityPost[]>>({ state: 'loading' });
  const [round, set_round] = useState(0);
  useEffect(() => {
    const abort = new AbortController();
    void fetch_posts(sort, filter, abort.signal).then((posts) => {
      if (abort.signal.aborted) return;
      set_loaded(posts ? { state: 'ready', value: posts } : { state: 'failed' });
    });
    return () => abort.abort();
  }, [sort, filter, round]);
  const reload = useCallback(() => set_round((n) => n + 1), []);
  return { loaded, reload };
}

export function CommunityPage({ texts }: { texts: CommunityTexts }) {
  const [filter, set_filter] = useState<string>('all');
  const [sort, set_sort] = useState<string>('popular');
  const [open, set_open] = useState<string | null>(null);
  const [dialog, set_dialog] = useState(false);
  const { loaded, reload } = use_posts(sort, filter);
  const can_post = signed_in();

  return (
    <div class="svc-page">
      <header class="svc-header">
        <div class="svc-header-row">
          <BrandLink />
          <span class="svc-header-title">{texts.community}</span>
          <nav class="svc-nav" aria-label={texts.community}>
            <a href={texts.marketplace_path}>{texts.marketplace}</a>
            {can_post ? (
              <button type="button" class="btn btn-primary btn-small" onClick={() => set_dialog(true)}>
                <Plus size={14} aria-hidden="true" />
                {texts.new_post}
              </button>
            ) : (
              <a class="svc-nav-cta" href={`/login?redirect=${encodeURIComponent(texts.path)}`}>
                {texts.sign_in_to_post}
              </a>
            )}
          </nav>
        </div>
      </header>
      <main class="svc-main svc-main-narrow">
        {open !== null ? (
          <PostView
            postId={open}
            texts={texts}
            onBack={() => {
              set_open(null);
              reload();
            }}
          />
        ) : (
          <>
            <div class="market-filters">
              <div class="svc-segmented" role="group" aria-label={texts.filter_label}>
                {POST_FILTERS.map((f) => (
                  <button type="button" key={f} class={`svc-seg${filter === f ? ' svc-seg-active' : ''}`} aria-pressed={filter === f} onClick={() => set_filter(f)}>
                    {texts.filters[f]}
                  </button>
                ))}
              </div>
              <select class="svc-select" aria-label={texts.sort_label} value={sort} onChange={(e) => set_sort(e.currentTarget.value)}>
                {POST_SORTS.map((s) => (
                  <option key={s} value={s}>
                    {texts.sorts[s]}
                  </option>
                ))}
              </select>
            </div>
            {loaded.state === 'loading' && <Spinner />}
            {loaded.state === 'failed' && (
              <div class="svc-empty">
                <p class="svc-error">{texts.load_failed}</p>
                <button type="button" class="btn" onClick={reload}>
                  {texts.try_again}
                </button>
              </div>
            )}
            {loaded.state === 'ready' &&
              (loaded.value.length === 0 ? (
                <p class="svc-empty dim">{texts.no_posts}</p>
              ) : (
                <ul class="cm-posts">
                  {loaded.value.map((post, index) => (
                    <PostRow
                      key={`${index}-${post.id}`}
                      post={post}
                      texts={texts}
                      onOpen={() => {
                        set_open(post.id);
                        window.scrollTo(0, 0);
                      }}
                      onVote={() => void send_vote('post', post.id).then(reload)}
                    />
                  ))}
                </ul>
              ))}
          </>
        )}
      </main>
      {dialog && (
        <NewPostDialog
          texts={texts}
          onClose={() => set_dialog(false)}
          onPosted={() => {
            set_dialog(false);
            reload();
          }}
        />
      )}
    </div>
  );
}

export const CommunityEnglish = () => <CommunityPage texts={COMMUNITY_EN} />;
export const CommunitySwedish = () => <CommunityPage texts={COMMUNITY_SV} />;
