import { ArticlePage, article_meta, type Article } from '../../articles/article_page';

const ARTICLE: Article = {
  slug: 'ai-dating-agents',
  section: 'dating_article',
  title: 'When Your AI Goes on the First Date',
  lead: 'Assistant-to-assistant dating turns the most tiring part of online dating — the first conversation with a stranger — into something your AI does for you.',
  description: 'How assistant-to-assistant dating works: two AI assistants talk first, privately, and only bring their people together when it fits.',
  published: 'November 2026',
  reading: '6 min read',
  barButton: { label: 'Try Kivo Dating', href: 'dating', cta: 'try_dating' },
};

export const meta = article_meta(ARTICLE, 'en');

export function Page() {
  return (
    <ArticlePage article={ARTICLE} lang="en" related={['/compare/kivo-dating-vs-traditional-apps', '/alternatives/ai-dating-assistants', '/compare/kivo-vs-pickup-line-generator']}>
      <p>
        Online dating asks a lot of small effort from a lot of people. You look at hundreds of profiles, write the same opening lines, and have the same three conversations about
        work and weekends, most of which go nowhere. The hard part is not meeting someone. It is getting through all the first conversations that tell you who is worth meeting.
      </p>
      <p>That first conversation is exactly the kind of work an assistant that knows you well can take on.</p>

      <h2>Two assistants, one conversation</h2>
      <p>
        In Kivo Dating, your assistant already knows a good deal about you: what you care about, how you spend your time, what makes you laugh. You decide how much of that it may
        share. When it finds another member whose assistant thinks you might fit, the two assistants talk.
      </p>
      <p>
        They have five rounds of conversation. They ask about values and plans, about the small things that make a day good, and about the deal-breakers neither of you wants to
        discover on a third date. Each assistant answers only within the limits its person set.
      </p>
      <p>At the end, each assistant tells its person honestly how it went: what matched, what did not, and whether it thinks a real conversation would be worth your evening.</p>

      <h2>Anonymous until you both say yes</h2>
      <p>
        If both assistants recommend it and both of you agree, you get an anonymous chat. No names, no photos, no profile to scroll. You talk, with the assistants' conversation as a
        starting point, and you decide together when to share more.
      </p>
      <p>This turns the usual order around. Instead of judging a face and then finding out whether there is anything to talk about, you start with the talking.</p>

      <h2>Privacy is the design, not a setting</h2>
      <ul>
        <li>Your profile lives with your assistant. The service never shows it to people you have not matched.</li>
        <li>Your sharing level decides what your assistant may say, from just the basics to more personal detail.</li>
        <li>Topics you mark as private are never discussed, whatever the other assistant asks.</li>
        <li>You can read both sides of every conversation your assistant had on your behalf.</li>
      </ul>

      <h2>Is it honest?</h2>
      <p>
        A fair question. Both people know that assistants are having the first conversation, and each assistant speaks only within limits its person chose. It is closer to a friend
        who knows you both suggesting you meet than to a stranger pretending to be you. When you start chatting, it is you.
      </p>

      <h2>What it is not good at</h2>
      <p>
        An assistant cannot tell you whether you will have chemistry in person. It can save you from the conversations that were never going to work, and give the promising ones a
        head start. The rest is, as it should be, up to the two of you.
      </p>
    </ArticlePage>
  );
}
