import type { ComponentType } from 'preact';
import { local_path, type Lang } from '../links';
import { marketing_meta } from '../page_meta';
import { page_versions, type Localized, type MarketingPageModule } from '../page_modules';
import { InfoPage } from './info_page';

// One language's text of a legal page: its heading, the line under it, the metadata description,
// the date line and the sections.
export interface LegalTexts {
  title: string;
  lead: string;
  description: string;
  updated: string;
  Body: ComponentType;
}

const KICKER: Record<Lang, string> = { en: 'Legal', sv: 'Juridik' };

// The layout every legal page shares, in each language it has texts for.
export function legal_pages(path: string, texts: Localized<LegalTexts>): MarketingPageModule {
  return page_versions(texts, (lang) => {
    const { title, lead, description, updated, Body } = texts[lang]!;
    return {
      meta: marketing_meta(local_path(path, lang), `${title} — Kivo`, description),
      Page: () => (
        <InfoPage lang={lang} narrow kicker={KICKER[lang]} title={title} lead={lead}>
          <div class="mk-text info-body">
            <p class="legal-updated">{updated}</p>
            <Body />
          </div>
        </InfoPage>
      ),
    };
  });
}
