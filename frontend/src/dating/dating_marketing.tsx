// The dating page in German, Spanish, French, Japanese and Portuguese: static pages that present
// the service and lead to /dating; they make no service call besides their page view.
import { useEffect } from 'preact/hooks';
import { ArrowRight } from 'lucide-preact';
import { track_page } from '../platform/analytics';
import { DatingLanding } from './landing';
import { DATING_TEXTS } from './landing_texts';
import './dating.css';

export type MarketingLanguage = 'de' | 'es' | 'fr' | 'ja' | 'pt';

export function DatingMarketing({ lang }: { lang: MarketingLanguage }) {
  return (
    <main class="dt-page" lang={lang}>
      <DatingLanding
        lang={lang}
        start={
          <a class="btn btn-primary dt-start-btn" href="/dating">
            {DATING_TEXTS[lang].start} <ArrowRight size={16} aria-hidden="true" />
          </a>
        }
      />
    </main>
  );
}

// The live page: the same content, with its page view and scroll depth sent to the site analytics.
export function DatingMarketingPage({ lang }: { lang: MarketingLanguage }) {
  track_page();
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  return <DatingMarketing lang={lang} />;
}
