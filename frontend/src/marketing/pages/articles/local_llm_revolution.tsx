import { ArticlePage, article_meta, type Article } from '../../articles/article_page';

const ARTICLE: Article = {
  slug: 'local-llm-revolution',
  section: 'local_llm_article',
  title: 'The Local LLM Revolution',
  lead: 'Language models that run on your own computer have become good enough for most everyday work. That changes what an assistant can be.',
  description: 'Why local language models are replacing hosted ones for everyday work: privacy, cost, speed and an assistant that can act on your own machine.',
  published: 'November 2026',
  reading: '7 min read',
  barButton: { label: 'Download Free', href: 'download', cta: 'download' },
};

export const meta = article_meta(ARTICLE, 'en');

export function Page() {
  return (
    <ArticlePage article={ARTICLE} lang="en" related={['/alternatives/local-ai-agents', '/compare/kivo-vs-desktop-chat-app', '/compare/kivo-vs-autonomous-cloud-agent']}>
      <p>
        For a few years, using a capable language model meant sending your words to someone else's data centre. The best models were far too large for a personal computer, and the
        small ones were toys. That is no longer true.
      </p>
      <p>
        Today's small and medium models, running on a recent laptop, write, summarise, translate, answer questions about your documents and call tools reliably. They are not the
        largest models in the world, but for most of what people actually ask an assistant, they are enough.
      </p>

      <h2>Why it matters where the model runs</h2>
      <h3>Privacy</h3>
      <p>
        An assistant is only useful if it knows your work: your files, your notes, your calendar, your half-written emails. Sending all of that to a hosted service is a big ask. A
        local model reads it on your machine and nothing leaves.
      </p>
      <h3>Cost</h3>
      <p>
        A hosted model charges for every word in and out. An assistant that works in the background, re-reading notes overnight or running a long task step by step, would run up a
        real bill. On your own computer the marginal cost is electricity.
      </p>
      <h3>Speed and availability</h3>
      <p>A local model answers without a network round trip, works on a train or a plane, and is never down because a service is busy.</p>

      <h2>From chat window to assistant that acts</h2>
      <p>
        The bigger change is what becomes possible when the model sits next to your files and apps. It can search your code, check your calendar, draft a reply in your mail app and
        set a reminder, all in one request, with each step checked against the permissions you set.
      </p>
      <p>
        It can also work while you do not: consolidate the day's notes into lasting memories, prepare a morning briefing and continue long tasks from a saved checkpoint. That is the
        idea behind Kivo.
      </p>

      <h2>When a hosted model still wins</h2>
      <ul>
        <li>Very hard reasoning, where the largest models are clearly better.</li>
        <li>Very long documents that do not fit a small model's context.</li>
        <li>Older computers without the memory for a good local model.</li>
      </ul>
      <p>
        A sensible assistant uses both. Kivo picks a local model by default and routes a request to a hosted model only when it needs one, and only when you have allowed it.
      </p>

      <h2>Getting started</h2>
      <p>
        You need a Mac with Apple Silicon, a local model server and a few gigabytes of disk space. Kivo sets up a model for you on first start, then chooses between a fast, a balanced
        and a powerful local model depending on the task.
      </p>
    </ArticlePage>
  );
}
