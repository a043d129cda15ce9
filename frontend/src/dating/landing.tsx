// The dating page's landing in any of its languages: what the service is, its privacy points, the
// way in (which each page brings), and below it the sections the language's texts have.
import type { ComponentChildren } from 'preact';
import { Download, Heart, Lock, ShieldCheck, Sparkles } from 'lucide-preact';
import { MAC_DOWNLOAD } from '../marketing/links';
import { DATING_TEXTS, type DatingLanguage } from './landing_texts';

// The start button of a page that sets up a profile in place.
export function StartButton(props: { label: string; onStart?: () => void }) {
  return (
    <button type="button" class="btn btn-primary dt-start-btn" onClick={props.onStart}>
      <Sparkles size={16} aria-hidden="true" /> {props.label}
    </button>
  );
}

export function DatingLanding(props: { lang: DatingLanguage; start: ComponentChildren }) {
  const t = DATING_TEXTS[props.lang];
  // The Swedish page's box has kept an id of its own.
  const privacy_id = props.lang === 'sv' ? 'sv-privacy-title' : 'dt-privacy-title';
  return (
    <div class="dt-landing">
      <header class="dt-hero">
        <div class="dt-hero-icon" aria-hidden="true">
          <Heart size={30} />
        </div>
        <h1 class="dt-title">Kivo Dating</h1>
        <p class="dt-tagline">{t.tagline}</p>
        <p class="dt-lead">{t.lead}</p>
      </header>

      <section class="dt-card dt-privacy" aria-labelledby={privacy_id}>
        <h2 id={privacy_id}>
          <ShieldCheck size={18} aria-hidden="true" /> {t.privacy_title}
        </h2>
        <ul>
          {t.privacy.map((point) => (
            <li key={point}>
              <Lock size={14} aria-hidden="true" /> {point}
            </li>
          ))}
        </ul>
      </section>

      <div class="dt-start">{props.start}</div>

      {t.how && (
        <section class="dt-section" aria-labelledby="dt-how-title">
          <h2 id="dt-how-title">{t.how_title}</h2>
          <ol class="dt-steps">
            {t.how.map(([title, line], i) => (
              <li key={title} class="dt-card">
                <span class="dt-step-number">{i + 1}</span>
                <h3>{title}</h3>
                <p>{line}</p>
              </li>
            ))}
          </ol>
        </section>
      )}

      {t.why && (
        <section class="dt-section" aria-labelledby="dt-why-title">
          <h2 id="dt-why-title">{t.why_title}</h2>
          <div class="dt-grid">
            {t.why.map(([title, line]) => (
              <div key={title} class="dt-card">
                <h3>{title}</h3>
                <p>{line}</p>
              </div>
            ))}
          </div>
          {t.links && (
            <ul class="dt-links">
              {t.links.map(([href, label]) => (
                <li key={href}>
                  <a href={href}>{label}</a>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}

      {t.faq && (
        <section class="dt-section" aria-labelledby="dt-faq-title">
          <h2 id="dt-faq-title">{t.faq_title}</h2>
          <dl class="dt-faq">
            {t.faq.map(([question, answer]) => (
              <div key={question}>
                <dt>{question}</dt>
                <dd>{answer}</dd>
              </div>
            ))}
          </dl>
        </section>
      )}

      {t.download && (
        <section class="dt-download">
          <a class="btn" href={MAC_DOWNLOAD}>
            <Download size={16} aria-hidden="true" /> {t.download}
          </a>
          <p class="dt-hint">{t.requirements}</p>
        </section>
      )}
    </div>
  );
}
