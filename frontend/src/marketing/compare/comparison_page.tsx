import { Check, Minus, X } from 'lucide-preact';
import { track_cta, track_page } from '../../platform/analytics';
import { ActionBar } from '../layout/action_bar';
import { Breadcrumb } from '../layout/breadcrumb';
import { Footer } from '../layout/footer';
import { local_path, MAC_DOWNLOAD, type Lang } from '../links';
import { marketing_meta } from '../page_meta';
import { page_versions, type Localized, type MarketingPageModule } from '../page_modules';
import { breadcrumb_list, faq_page, type Crumb, type Faq } from '../structured_data';
import { related_comparisons } from './links';

export type FeatureStatus = 'yes' | 'no' | 'partial';

// A feature's name, or its name and a note in smaller print.
type FeatureName = string | readonly [name: string, note: string];

// One comparison: the facts once (address, compared product's address, each feature's status for
// both products) and the texts per language. A feature row carries its name in every language the
// page has, so statuses and names cannot drift apart.
export interface ComparisonRecord {
  slug: string; // the page's name below /compare/
  competitorUrl: string;
  features: ReadonlyArray<{ kivo: FeatureStatus; competitor: FeatureStatus } & Localized<FeatureName>>;
  texts: Localized<ComparisonTexts>;
}

// The compared product's description is part of the record but not shown.
export interface ComparisonTexts {
  competitor: string;
  competitorDescription: string;
  title: string;
  subtitle: string;
  verdict: string;
  kivoStrengths: string[];
  competitorStrengths: string[];
  faqs: Faq[];
}

interface FeatureRow {
  name: string;
  note?: string;
  kivo: FeatureStatus;
  competitor: FeatureStatus;
}

// A comparison as one language's page shows it.
interface Comparison extends ComparisonTexts {
  slug: string;
  features: FeatureRow[];
}

function in_language(record: ComparisonRecord, lang: Lang): Comparison {
  const texts = record.texts[lang];
  if (!texts) throw new Error(`the comparison ${record.slug} has no ${lang} texts`);
  const features = record.features.map(({ kivo, competitor, ...names }): FeatureRow => {
    const name = names[lang];
    if (name === undefined) throw new Error(`a feature of ${record.slug} has no ${lang} name`);
    return typeof name === 'string' ? { name, kivo, competitor } : { name: name[0], note: name[1], kivo, competitor };
  });
  return { ...texts, slug: record.slug, features };
}

// The page module of a comparison: its English page and, with Swedish texts, the Swedish copy.
export function comparison_pages(record: ComparisonRecord): MarketingPageModule {
  return page_versions(record.texts, (lang) => {
    const comparison = in_language(record, lang);
    return { meta: comparison_meta(comparison, lang), Page: () => <ComparisonPage record={comparison} lang={lang} /> };
  });
}

const TEXT = {
  en: {
    download_free: 'Download Free',
    home: 'Home',
    compare: 'Compare',
    badge: 'Comparison',
    verdict: 'Quick Verdict',
    kivo_wins: 'Where Kivo wins',
    they_win: (c: string) => `Where ${c} wins`,
    table: 'Feature Comparison',
    feature: 'Feature',
    ready: 'Ready to try Kivo?',
    ready_lead: 'Free to download. Your assistant, your computer, your data.',
    download: 'Download Kivo Free',
    requirements: 'macOS 12+ · Apple Silicon · No cloud required',
    faqs: 'Frequently Asked Questions',
    related: 'Related Comparisons',
    status: { yes: 'Yes', no: 'No', partial: 'Partly' },
    breadcrumb: 'Breadcrumb',
  },
  sv: {
    download_free: 'Ladda ner gratis',
    home: 'Hem',
    compare: 'Jämför',
    badge: 'Jämförelse',
    verdict: 'Snabbt omdöme',
    kivo_wins: 'Där Kivo vinner',
    they_win: (c: string) => `Där ${c} vinner`,
    table: 'Funktionsjämförelse',
    feature: 'Funktion',
    ready: 'Redo att testa Kivo?',
    ready_lead: 'Gratis att ladda ner. Din assistent, din dator, dina data.',
    download: 'Ladda ner Kivo gratis',
    requirements: 'macOS 12+ · Apple Silicon · Inget moln krävs',
    faqs: 'Vanliga frågor',
    related: 'Relaterade jämförelser',
    status: { yes: 'Ja', no: 'Nej', partial: 'Delvis' },
    breadcrumb: 'Brödsmulor',
  },
} as const;

function page_path(record: Comparison, lang: Lang): string {
  return `${lang === 'sv' ? '/sv' : ''}/compare/${record.slug}`;
}

function crumbs(record: Comparison, lang: Lang): Crumb[] {
  const text = TEXT[lang];
  return [
    { label: text.home, path: '/' },
    { label: text.compare, path: local_path('/compare', lang) },
    { label: `Kivo vs ${record.competitor}`, path: page_path(record, lang) },
  ];
}

function comparison_meta(record: Comparison, lang: Lang) {
  return marketing_meta(page_path(record, lang), `${record.title} | Kivo`, record.subtitle, [faq_page(record.faqs), breadcrumb_list(crumbs(record, lang))]);
}

function Status({ status, lang }: { status: FeatureStatus; lang: Lang }) {
  const label = TEXT[lang].status[status === 'yes' || status === 'no' ? status : 'partial'];
  if (status === 'yes') return <Check class="status status-yes" size={20} aria-label={label} />;
  if (status === 'no') return <X class="status status-no" size={20} aria-label={label} />;
  return <Minus class="status status-partial" size={20} aria-label={label} />;
}

// The comparison template: verdict, strengths side by side, the feature table, a download call,
// questions and related comparisons.
function ComparisonPage({ record, lang }: { record: Comparison; lang: Lang }) {
  track_page();
  const text = TEXT[lang];
  return (
    <div class="mk">
      <ActionBar>
        <a class="btn btn-primary" href={MAC_DOWNLOAD} onClick={() => track_cta('download', 'comparison_nav')}>
          {text.download_free}
        </a>
      </ActionBar>
      <main class="mk-wrap compare">
        <Breadcrumb crumbs={crumbs(record, lang)} label={text.breadcrumb} />
        <header class="compare-head">
          <span class="mk-badge">{text.badge}</span>
          <h1>{record.title}</h1>
          <p class="mk-lead">{record.subtitle}</p>
        </header>

        <section class="compare-verdict mk-card" aria-labelledby="verdict">
          <h2 id="verdict">{text.verdict}</h2>
          <p>{record.verdict}</p>
        </section>

        <div class="compare-wins">
          <section class="mk-card compare-win-kivo" aria-labelledby="kivo-wins">
            <h2 id="kivo-wins">{text.kivo_wins}</h2>
            <ul>
              {record.kivoStrengths.map((s) => (
                <li key={s}>
                  <Check size={18} class="status-yes" aria-hidden="true" /> {s}
                </li>
              ))}
            </ul>
          </section>
          <section class="mk-card" aria-labelledby="they-win">
            <h2 id="they-win">{text.they_win(record.competitor)}</h2>
            <ul>
              {record.competitorStrengths.map((s) => (
                <li key={s}>
                  <Check size={18} class="status-they" aria-hidden="true" /> {s}
                </li>
              ))}
            </ul>
          </section>
        </div>

        <section aria-labelledby="features">
          <h2 id="features">{text.table}</h2>
          <div class="compare-table-wrap">
            <table class="compare-table">
              <thead>
                <tr>
                  <th scope="col">{text.feature}</th>
                  <th scope="col">Kivo</th>
                  <th scope="col">{record.competitor}</th>
                </tr>
              </thead>
              <tbody>
                {record.features.map((row) => (
                  <tr key={row.name}>
                    <th scope="row">
                      {row.name}
                      {row.note && <small>{row.note}</small>}
                    </th>
                    <td>
                      <Status status={row.kivo} lang={lang} />
                    </td>
                    <td>
                      <Status status={row.competitor} lang={lang} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>

        <section class="cta-box compare-cta" aria-labelledby="ready">
          <h2 id="ready">{text.ready}</h2>
          <p class="mk-lead">{text.ready_lead}</p>
          <a class="btn btn-primary btn-lg" href={MAC_DOWNLOAD} onClick={() => track_cta('download', 'comparison_cta')}>
            {text.download}
          </a>
          <p class="cta-note">{text.requirements}</p>
        </section>

        <section aria-labelledby="faqs" class="compare-faqs">
          <h2 id="faqs">{text.faqs}</h2>
          <div class="faq">
            {record.faqs.map((faq) => (
              <div class="faq-item" key={faq.question}>
                <h3>{faq.question}</h3>
                <p>{faq.answer}</p>
              </div>
            ))}
          </div>
        </section>

        <RelatedLinks title={text.related} links={related_comparisons(lang, record.competitor)} />
      </main>
      <Footer lang={lang} />
    </div>
  );
}

export function RelatedLinks({ title, links }: { title: string; links: ReadonlyArray<{ label: string; path: string }> }) {
  return (
    <nav class="related" aria-labelledby="related">
      <h2 id="related">{title}</h2>
      <ul>
        {links.map((link) => (
          <li key={link.path}>
            <a href={link.path}>{link.label} →</a>
          </li>
        ))}
      </ul>
    </nav>
  );
}
