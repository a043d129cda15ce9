import { Apple, Bot, Brain, Eye, Heart, MessagesSquare, Monitor, Plug, ShieldCheck, Lock, Repeat, UserRoundX } from 'lucide-preact';
import { LiveCounter, track_download, track_page } from '../../platform/analytics';
import { CommunityCall } from '../landing/community_call';
import { HeroFloaters } from '../landing/hero_floaters';
import { MarketplaceTeaser } from '../landing/marketplace_teaser';
import { Footer } from '../layout/footer';
import { NavBar } from '../layout/nav_bar';
import { Reveal } from '../layout/reveal';
import { MAC_DOWNLOAD } from '../links';
import { marketing_meta } from '../page_meta';
import { how_to, organization, software_application } from '../structured_data';
import { MapPauseButton, WorldMap } from '../world_map/world_map';

const DESCRIPTION =
  'Kivo is a local-first AI assistant for your desktop. It dreams over your day while you sleep, notices what you are working on and acts for you — privately, on your own computer.';

const INSTALL_STEPS = [
  'Download Kivo for Mac and open the disk image.',
  'Drag Kivo into your Applications folder and start it.',
  'Let Kivo set up a local model, then say hello.',
];

export const meta = marketing_meta('/landing', 'Kivo — An AI that dreams, observes, and acts', DESCRIPTION, [
  software_application(DESCRIPTION, 'en'),
  organization(),
  how_to('How to install Kivo on a Mac', INSTALL_STEPS, 'en'),
]);

const DATING_POINTS = [
  { icon: Lock, title: 'Privacy first', text: 'Your profile stays with your assistant. It shares only what you allow, and nothing with anyone you have not matched.' },
  { icon: Repeat, title: 'Five rounds of conversation', text: 'Your Kivo and theirs talk for five rounds about values, humour and plans, and tell you honestly whether it is worth a coffee.' },
  { icon: UserRoundX, title: 'Anonymous chat', text: 'When both assistants agree, you two chat without names or photos until you both choose to share more.' },
];

const TESTIMONIALS = [
  { quote: 'It wrote my weekly report from notes it had quietly sorted overnight. I only had to read it.', name: 'Maja L.', role: 'Product designer', stars: 5, category: 'app' },
  { quote: 'My assistant had three long conversations before I said a word. The one it picked was lovely.', name: 'Jonas E.', role: 'Teacher', stars: 5, category: 'dating' },
  { quote: 'I moved from a hosted chat app. Same answers for my daily work, and nothing leaves my laptop.', name: 'Priya N.', role: 'Data analyst', stars: 4, category: 'comparison' },
  { quote: 'It noticed a failing build on my screen and had a fix ready by the time I opened the terminal.', name: 'Tomás R.', role: 'Backend developer', stars: 5, category: 'app' },
  { quote: 'No swiping, no small talk with strangers. Two dates this month, both good conversations.', name: 'Sara K.', role: 'Nurse', stars: 4, category: 'dating' },
  { quote: 'The built-in voice assistant on my computer sets timers. Kivo actually finishes tasks.', name: 'Leo B.', role: 'Freelance writer', stars: 5, category: 'comparison' },
] as const;

const CATEGORY_BADGE = { app: null, dating: 'Dating', comparison: 'Switched' } as const;

const FEATURES = [
  { icon: Brain, title: 'Dreams while you sleep', text: 'Sorts the day into lasting memories and wakes you with a briefing.', href: '/features' },
  { icon: MessagesSquare, title: 'One inbox, real replies', text: 'Answers routine messages for you, inside limits you set.', href: '/messaging' },
  { icon: Plug, title: 'Connects to your apps', text: 'Calendar, mail, music, notes and more in one click each.', href: '/integrations' },
  { icon: ShieldCheck, title: 'You stay in control', text: 'Every action is logged; risky tools ask first or never run.', href: '/safety' },
  { icon: Eye, title: 'Sees what you are doing', text: 'Notices the task on your screen and offers the next step.', href: '/features' },
  { icon: Bot, title: 'A team of agents', text: 'Splits big jobs between agents that work side by side.', href: '/features' },
];

function Stars({ count }: { count: number }) {
  return (
    <span class="stars" role="img" aria-label={`${count} out of 5 stars`}>
      {'★'.repeat(count)}
      <span class="stars-off">{'★'.repeat(5 - count)}</span>
    </span>
  );
}

export function Page() {
  track_page();
  const download_mac = () => track_download('mac');
  return (
    <div class="mk">
      <NavBar lang="en" onDownload={download_mac} />
      <main>
        <section class="hero">
          <div class="hero-content mk-wrap">
            <a class="hero-pill" href="#dating">
              <Heart size={14} aria-hidden="true" /> Your AI finds your match — Kivo Dating
            </a>
            <h1>
              An AI that <span class="mk-highlight">dreams</span>,<br />
              observes, and acts.
            </h1>
            <p class="mk-lead">Local-first. Private by design. Works overnight. Feels alive.</p>
            <div class="cta-row hero-actions">
              <a class="btn btn-primary btn-lg" href={MAC_DOWNLOAD} onClick={download_mac}>
                <Apple size={18} aria-hidden="true" /> Download for Mac
              </a>
              <button type="button" class="btn btn-lg" disabled>
                <Monitor size={18} aria-hidden="true" /> Download for Windows <span class="soon">Coming Soon</span>
              </button>
            </div>
            <LiveCounter />
          </div>
          {/* After the hero's text in the page's order, so the keyboard reaches the downloads
              before the map's hearts. */}
          <div class="hero-map">
            <WorldMap lang="en" faint pause_control={false} />
          </div>
          <HeroFloaters />
          <MapPauseButton lang="en" />
        </section>

        <Reveal id="dating" class="mk-section dating">
          <div class="mk-wrap dating-inner">
            <div>
              <span class="mk-kicker">Kivo Dating</span>
              <h2>Your AI Goes on Dates for You</h2>
              <p class="mk-lead">
                Tell Kivo what matters to you. It meets other people's assistants, has the awkward first conversations for you, and only brings you the ones worth meeting.
              </p>
              <div class="cta-row dating-actions">
                <a class="btn btn-primary btn-lg" href="/dating">
                  Explore Kivo Dating
                </a>
                <a class="btn btn-lg" href={MAC_DOWNLOAD} onClick={download_mac}>
                  <Apple size={18} aria-hidden="true" /> Download for Mac
                </a>
              </div>
            </div>
            <ul class="dating-points">
              {DATING_POINTS.map((point) => (
                <li key={point.title} class="mk-card">
                  <span class="mk-card-icon" aria-hidden="true">
                    <point.icon size={20} />
                  </span>
                  <h3>{point.title}</h3>
                  <p class="mk-dim">{point.text}</p>
                </li>
              ))}
            </ul>
          </div>
        </Reveal>

        <Reveal class="mk-section">
          <div class="mk-wrap">
            <div class="mk-center">
              <h2>People are switching</h2>
              <p class="mk-lead">From hosted chat apps, built-in assistants and swipe apps.</p>
            </div>
            <ul class="testimonials">
              {TESTIMONIALS.map((t) => (
                <li key={t.name} class="mk-card testimonial">
                  <div class="testimonial-top">
                    <Stars count={t.stars} />
                    {CATEGORY_BADGE[t.category] && <span class={`mk-badge badge-${t.category}`}>{CATEGORY_BADGE[t.category]}</span>}
                  </div>
                  <blockquote>“{t.quote}”</blockquote>
                  <p class="testimonial-who">
                    <strong>{t.name}</strong> <span class="mk-dim">· {t.role}</span>
                  </p>
                </li>
              ))}
            </ul>
          </div>
        </Reveal>

        <Reveal class="mk-section">
          <div class="mk-wrap">
            <div class="mk-center">
              <h2>Everything Kivo can do</h2>
              <p class="mk-lead">One assistant that remembers, notices and acts — with you in charge of every step.</p>
            </div>
            <ul class="mk-grid feature-grid">
              {FEATURES.map((feature) => (
                <li key={feature.title}>
                  <a class="mk-card mk-card-link" href={feature.href}>
                    <span class="mk-card-icon" aria-hidden="true">
                      <feature.icon size={20} />
                    </span>
                    <h3>{feature.title}</h3>
                    <p class="mk-dim">{feature.text}</p>
                  </a>
                </li>
              ))}
            </ul>
          </div>
        </Reveal>

        <MarketplaceTeaser lang="en" />
        <CommunityCall lang="en" />
      </main>
      <Footer lang="en" />
    </div>
  );
}
