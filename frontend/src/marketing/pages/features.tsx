import { Bot, Brain, Eye, Inbox, Mic, Sparkles, UserRound } from 'lucide-preact';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';

export const meta = marketing_meta(
  '/features',
  'Features — Kivo',
  'What Kivo does: memory consolidation while idle, screen awareness, multi-agent work, proactive help, voice, one inbox for your messages and a persona you can edit.',
);

const PERSONA_FILES = [
  ['SOUL.md', "Kivo's character: tone, values and how direct it should be."],
  ['USER.md', 'Who you are: your work, your people, what you prefer.'],
  ['AGENTS.md', 'How Kivo should work: rules for tools, projects and agents.'],
  ['MEMORY.md', 'Lasting facts Kivo has learned, which you can read and edit.'],
] as const;

export function Page() {
  return (
    <InfoPage
      lang="en"
      kicker="Features"
      title="An assistant that remembers, notices and acts"
      lead="Kivo is more than a chat window. These are the abilities that make it feel less like a tool and more like a colleague who never forgets."
    >
      <div class="mk-wrap">
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Brain size={26} />
          </span>
          <div>
            <h2>Dreams while you are away</h2>
            <p>
              When your computer is idle, Kivo consolidates the day. It goes over conversations and notes, keeps what matters as lasting memories, links related ideas and lets the
              rest fade. In the morning a short briefing tells you what it learned and what is waiting.
            </p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Eye size={26} />
          </span>
          <div>
            <h2>Ambient screen awareness</h2>
            <p>
              If you turn it on, Kivo notices what you are working on — the document, the failing build, the calendar invite — and offers the next step at the right moment. The
              observations stay on your computer and you can switch them off at any time.
            </p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Bot size={26} />
          </span>
          <div>
            <h2>A team of agents</h2>
            <p>
              Big requests are split into subtasks. A worker agent takes each one with the tools it needs, the agents work side by side on your local model, and Kivo brings their
              results together into one answer. If planning fails, a single agent does the job.
            </p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Sparkles size={26} />
          </span>
          <div>
            <h2>Proactive, not pushy</h2>
            <p>
              Regular heartbeat checks look at your messages, calendar and battery, and Kivo raises an alert only when something needs you: a meeting in ten minutes, a reply you
              promised, a laptop about to run out.
            </p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Mic size={26} />
          </span>
          <div>
            <h2>Voice</h2>
            <p>Talk to Kivo and hear it answer. With the wake word on, it listens for its name and wakes up when you call; the web engine's speech service that hears it may send audio over the network.</p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <Inbox size={26} />
          </span>
          <div>
            <h2>One inbox for every messaging platform</h2>
            <p>
              Messages from your chat apps, mail and texts arrive in one place. Kivo summarises them, drafts replies and, inside the limits you set, answers routine ones for you.{' '}
              <a href="/messaging">How messaging works</a>.
            </p>
          </div>
        </article>
        <article class="feature-block">
          <span class="mk-card-icon" aria-hidden="true">
            <UserRound size={26} />
          </span>
          <div>
            <h2>A persona you can read and edit</h2>
            <p>Kivo's personality and knowledge of you live in four plain files in its workspace. Open them in any editor and change what you like.</p>
            <div class="persona-files">
              {PERSONA_FILES.map(([file, about]) => (
                <div key={file}>
                  <code>{file}</code>
                  {about}
                </div>
              ))}
            </div>
          </div>
        </article>
        <p class="mk-dim">
          See also: <a href="/capabilities">all built-in capabilities</a>, <a href="/how-it-works">how Kivo works</a> and <a href="/integrations">integrations</a>.
        </p>
      </div>
    </InfoPage>
  );
}
