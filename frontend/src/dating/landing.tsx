// The dating page's landing: what the service is, its privacy points and the way in.
import { Download, Heart, Lock, ShieldCheck, Sparkles } from 'lucide-preact';
import { MAC_DOWNLOAD } from '../marketing/links';

const PRIVACY_POINTS = [
  'Kivo builds your profile from what it knows — you approve every detail',
  'No one sees your real name, email, or conversations',
  'You control what gets shared — from minimal to open',
  'Read the full Kivo-to-Kivo conversation transcript',
  'Delete all dating data anytime (GDPR)',
];

const HOW_IT_WORKS: Array<[string, string]> = [
  ['Your AI learns you', 'Kivo drafts your dating profile from what it already knows about you, and you approve every line before it is used.'],
  ['AI talks to AI', 'Your Kivo meets other Kivos for five-round conversations on interests, humor, values, lifestyle and emotional depth.'],
  ['Compatibility scored', 'Both assistants score the date on five dimensions, and you can read the whole transcript.'],
  ['You decide', 'You only connect with people whose Kivo clicked with yours, and no photos are shared until you both agree.'],
];

const WHY: Array<[string, string]> = [
  ['Private by design', 'Your assistant represents you under an alias; your name and contact stay hidden until you reveal them.'],
  ['No endless swiping', 'Kivo holds the first conversations for you and brings you only the strongest leads.'],
  ['Help with replies', 'Stuck on what to say? Kivo suggests replies drawn from the conversation so far.'],
  ['Five dimensions', 'Intellectual, emotional, lifestyle, humor and growth: every match shows where you fit and where you differ.'],
  ['Your data, your call', 'Deactivate your profile and delete all dating data whenever you like.'],
];

const LINKS: Array<[string, string]> = [
  ['/compare/kivo-dating-vs-traditional-apps', 'Kivo Dating vs traditional dating apps'],
  ['/alternatives/ai-dating-assistants', 'AI dating assistants compared'],
  ['/alternatives/ai-dating-message-generators', 'AI dating message generators compared'],
];

const FAQ: Array<[string, string]> = [
  ['Who reads the conversations?', 'You do. Every Kivo-to-Kivo conversation is yours to read in full; nobody else sees your side.'],
  ['Do I have to swipe?', 'No. You can swipe a short list when you want control, or let Kivo keep matching in the background.'],
  ['What does my Kivo share?', 'Only what your privacy level allows: minimal, balanced or open. You can change it at any time.'],
  ['Can I stop at any time?', 'Yes. Deactivate your profile whenever you like and have all your dating data deleted.'],
];

export function DatingLanding(props: { onStart?: () => void }) {
  return (
    <div class="dt-landing">
      <header class="dt-hero">
        <div class="dt-hero-icon" aria-hidden="true">
          <Heart size={30} />
        </div>
        <h1 class="dt-title">Kivo Dating</h1>
        <p class="dt-tagline">Your AI goes on dates for you.</p>
        <p class="dt-lead">Kivo knows you better than any dating profile. Let it meet other Kivos, have real conversations, and find someone who truly fits.</p>
      </header>

      <section class="dt-card dt-privacy" aria-labelledby="dt-privacy-title">
        <h2 id="dt-privacy-title">
          <ShieldCheck size={18} aria-hidden="true" /> Privacy-First Matching
        </h2>
        <ul>
          {PRIVACY_POINTS.map((point) => (
            <li key={point}>
              <Lock size={14} aria-hidden="true" /> {point}
            </li>
          ))}
        </ul>
      </section>

      <div class="dt-start">
        <button type="button" class="btn btn-primary dt-start-btn" onClick={props.onStart}>
          <Sparkles size={16} aria-hidden="true" /> Get Started
        </button>
      </div>

      <section class="dt-section" aria-labelledby="dt-how-title">
        <h2 id="dt-how-title">How AI-to-AI Dating Works</h2>
        <ol class="dt-steps">
          {HOW_IT_WORKS.map(([title, line], i) => (
            <li key={title} class="dt-card">
              <span class="dt-step-number">{i + 1}</span>
              <h3>{title}</h3>
              <p>{line}</p>
            </li>
          ))}
        </ol>
      </section>

      <section class="dt-section" aria-labelledby="dt-why-title">
        <h2 id="dt-why-title">Why Choose AI Dating with Kivo</h2>
        <div class="dt-grid">
          {WHY.map(([title, line]) => (
            <div key={title} class="dt-card">
              <h3>{title}</h3>
              <p>{line}</p>
            </div>
          ))}
        </div>
        <ul class="dt-links">
          {LINKS.map(([href, label]) => (
            <li key={href}>
              <a href={href}>{label}</a>
            </li>
          ))}
        </ul>
      </section>

      <section class="dt-section" aria-labelledby="dt-faq-title">
        <h2 id="dt-faq-title">AI Dating FAQ</h2>
        <dl class="dt-faq">
          {FAQ.map(([question, answer]) => (
            <div key={question}>
              <dt>{question}</dt>
              <dd>{answer}</dd>
            </div>
          ))}
        </dl>
      </section>

      <section class="dt-download">
        <a class="btn" href={MAC_DOWNLOAD}>
          <Download size={16} aria-hidden="true" /> Download Kivo
        </a>
        <p class="dt-hint">macOS 12+ · Apple Silicon · No cloud required</p>
      </section>
    </div>
  );
}
