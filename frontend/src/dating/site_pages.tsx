// The dating pages in the site table: /dating and its six language copies.
import type { SitePage } from '../site/pages';
import { DatingMarketing, MARKETING_TEXTS, type MarketingLanguage } from './dating_marketing';
import { DatingLanding } from './landing';
import { SvDatingStatic } from './sv_dating_page';

// The landing, which the page shows to visitors who are not signed in.
function DatingStatic() {
  return (
    <main class="dt-page">
      <DatingLanding />
    </main>
  );
}

const marketing_page = (lang: MarketingLanguage): SitePage => ({
  name: `${lang}/dating`,
  meta: {
    path: `/${lang}/dating`,
    title: MARKETING_TEXTS[lang].title,
    description: MARKETING_TEXTS[lang].description,
    robots: 'index, follow',
  },
  body: () => <DatingMarketing lang={lang} />,
  listed: true,
});

export const DATING_PAGES: readonly SitePage[] = [
  {
    name: 'dating',
    meta: {
      path: '/dating',
      title: 'Kivo Dating — Your AI goes on dates for you',
      description: 'AI-to-AI dating: your Kivo meets other Kivos, holds real conversations and finds someone who truly fits. Private by design.',
      robots: 'index, follow',
    },
    body: DatingStatic,
    listed: true,
  },
  ...(['de', 'es', 'fr', 'ja', 'pt'] as const).map(marketing_page),
  {
    name: 'sv/dating',
    meta: {
      path: '/sv/dating',
      title: 'Kivo Dating — Din AI går på dejter åt dig',
      description: 'AI-till-AI-dejting: din Kivo träffar andra Kivos, har riktiga samtal och hittar någon som verkligen passar dig.',
      robots: 'index, follow',
    },
    body: SvDatingStatic,
    listed: true,
  },
];
