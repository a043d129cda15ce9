// The dating pages in the site table: /dating and its six language copies, one per entry of the
// landing's texts.
import type { ComponentType } from 'preact';
import type { SitePage } from '../site/pages';
import { DatingMarketing } from './dating_marketing';
import { DatingLanding, StartButton } from './landing';
import { DATING_TEXTS, type DatingLanguage } from './landing_texts';
import { SvDatingStatic } from './sv_dating_page';

// The landing, which the page shows to visitors who are not signed in.
function DatingStatic() {
  return (
    <main class="dt-page">
      <DatingLanding lang="en" start={<StartButton label={DATING_TEXTS.en.start} />} />
    </main>
  );
}

// What each page shows before its script runs.
const BODIES: Record<DatingLanguage, ComponentType> = {
  en: DatingStatic,
  de: () => <DatingMarketing lang="de" />,
  es: () => <DatingMarketing lang="es" />,
  fr: () => <DatingMarketing lang="fr" />,
  ja: () => <DatingMarketing lang="ja" />,
  pt: () => <DatingMarketing lang="pt" />,
  sv: SvDatingStatic,
};

export const DATING_PAGES: readonly SitePage[] = (Object.keys(DATING_TEXTS) as DatingLanguage[]).map((lang) => {
  const name = lang === 'en' ? 'dating' : `${lang}/dating`;
  return {
    name,
    meta: { path: `/${name}`, title: DATING_TEXTS[lang].title, description: DATING_TEXTS[lang].description, robots: 'index, follow' },
    body: BODIES[lang],
    listed: true,
  };
});
