import { Download, ExternalLink } from 'lucide-preact';
import { track_cta, track_page } from '../../platform/analytics';
import { RelatedLinks } from '../compare/comparison_page';
import { COMPARISON_CARDS, RANKED_LIST_LINKS } from '../compare/links';
import { ActionBar } from '../layout/action_bar';
import { Breadcrumb } from '../layout/breadcrumb';
import { Footer } from '../layout/footer';
import { MAC_DOWNLOAD, type Lang } from '../links';
import { marketing_meta } from '../page_meta';
import { page_versions, type Localized, type MarketingPageModule } from '../page_modules';
import { article, breadcrumb_list, item_list, type Crumb } from '../structured_data';

// An entry of the detailed lists; the product itself comes first.
export interface RankedEntry {
  name: string;
  tagline: string;
  description: string;
  strengths: string[];
  weaknesses: string[];
  pricing: string;
  url: string;
}

// An entry of the short list of alternatives to the terminal code agent.
export interface BadgeEntry {
  name: string;
  badge: string;
  highlight: boolean;
  desc: string;
  url: string;
}

interface ListFacts {
  slug: string; // the page's name below /alternatives/
  section: string; // the analytics section of its download buttons
  published: string; // yyyy-mm-dd
  structured: 'article' | 'item_list';
}

interface ListTexts {
  title: string;
  lead: string;
  description: string; // the page's metadata description
}

// An entry's facts with its texts per language.
type EntryRecord<Entry, Facts extends keyof Entry> = Pick<Entry, Facts> & Localized<Omit<Entry, Facts>>;

// One ranked list: the facts once (address, section, date, each entry's address) and the texts
// per language, an entry's beside its facts.
export type RankedListRecord = ListFacts & { texts: Localized<ListTexts> } & (
    | { kind: 'detailed'; entries: ReadonlyArray<EntryRecord<RankedEntry, 'url'>> }
    | { kind: 'badges'; entries: ReadonlyArray<EntryRecord<BadgeEntry, 'url' | 'highlight'>> }
  );

// A ranked list as one language's page shows it.
type RankedList = ListFacts & ListTexts & ({ kind: 'detailed'; entries: RankedEntry[] } | { kind: 'badges'; entries: BadgeEntry[] });

function entry_in<Entry, Facts extends keyof Entry>(record: EntryRecord<Entry, Facts>, lang: Lang, slug: string): Entry {
  const { en, sv, ...facts } = record;
  const texts = lang === 'en' ? en : sv;
  if (!texts) throw new Error(`an entry of ${slug} has no ${lang} texts`);
  return { ...texts, ...facts } as Entry;
}

function in_language(record: RankedListRecord, lang: Lang): RankedList {
  const texts = record.texts[lang];
  if (!texts) throw new Error(`the list ${record.slug} has no ${lang} texts`);
  const base = { slug: record.slug, section: record.section, published: record.published, structured: record.structured, ...texts };
  return record.kind === 'detailed'
    ? { ...base, kind: 'detailed', entries: record.entries.map((entry) => entry_in(entry, lang, record.slug)) }
    : { ...base, kind: 'badges', entries: record.entries.map((entry) => entry_in(entry, lang, record.slug)) };
}

// The page module of a ranked list: its English page and, with Swedish texts, the Swedish copy.
export function ranked_list_pages(record: RankedListRecord): MarketingPageModule {
  return page_versions(record.texts, (lang) => {
    const list = in_language(record, lang);
    return { meta: ranked_list_meta(list, lang), Page: () => <RankedListPage list={list} lang={lang} /> };
  });
}

const TEXT = {
  en: {
    home: 'Home',
    section: 'Alternatives',
    download: 'Download Free',
    recommended: 'RECOMMENDED',
    pricing: 'Price',
    strengths: 'Strengths',
    weaknesses: 'Weaknesses',
    entry_download: ' Download',
    visit: 'Visit ',
    cta_title: 'Try the one we rank first',
    cta_lead: 'Kivo is free, runs on your own computer and is ready in a few minutes.',
    cta_button: 'Download Kivo Free',
    requirements: 'macOS 12+ · Apple Silicon · No cloud required',
    related: 'Related Comparisons',
    breadcrumb: 'Breadcrumb',
    rank: 'Rank',
  },
  sv: {
    home: 'Hem',
    section: 'Alternativ',
    download: 'Ladda ner gratis',
    recommended: 'REKOMMENDERAS',
    pricing: 'Pris',
    strengths: 'Styrkor',
    weaknesses: 'Svagheter',
    entry_download: ' Ladda ner',
    visit: 'Besök ',
    cta_title: 'Testa den vi rankar först',
    cta_lead: 'Kivo är gratis, körs på din egen dator och är igång på några minuter.',
    cta_button: 'Ladda ner Kivo gratis',
    requirements: 'macOS 12+ · Apple Silicon · Inget moln krävs',
    related: 'Relaterade jämförelser',
    breadcrumb: 'Brödsmulor',
    rank: 'Plats',
  },
} as const;

const prefix = (lang: Lang) => (lang === 'sv' ? '/sv' : '');
const list_path = (list: RankedList, lang: Lang) => `${prefix(lang)}/alternatives/${list.slug}`;

// Home › the section (which leads to the local-agents list on every list) › the list.
function crumbs(list: RankedList, lang: Lang): Crumb[] {
  const text = TEXT[lang];
  return [
    { label: text.home, path: '/' },
    { label: text.section, path: `${prefix(lang)}/alternatives/local-ai-agents` },
    { label: list.title, path: list_path(list, lang) },
  ];
}

function ranked_list_meta(list: RankedList, lang: Lang) {
  const data = [breadcrumb_list(crumbs(list, lang))];
  if (list.structured === 'item_list') {
    data.push(item_list(list.title, list.entries.map((e) => ({ name: e.name, url: e.url, tagline: 'tagline' in e ? e.tagline : e.desc }))));
  } else {
    data.push(article(list.title, list.description, list_path(list, lang), lang, list.published));
  }
  return marketing_meta(list_path(list, lang), `${list.title} | Kivo`, list.description, data);
}

function RankedListPage({ list, lang }: { list: RankedList; lang: Lang }) {
  track_page();
  const text = TEXT[lang];
  const download = () => track_cta('download', list.section);
  const own = list_path(list, lang);
  const related = [...COMPARISON_CARDS[lang], ...RANKED_LIST_LINKS[lang]].filter((link) => link.path !== own);
  return (
    <div class="mk">
      <ActionBar>
        <a class="btn btn-primary" href={MAC_DOWNLOAD} onClick={download}>
          {text.download}
        </a>
      </ActionBar>
      <main class="mk-wrap ranked">
        <Breadcrumb crumbs={crumbs(list, lang)} label={text.breadcrumb} />
        <header class="compare-head">
          <h1>{list.title}</h1>
          <p class="mk-lead">{list.lead}</p>
        </header>
        <ol class="ranked-entries">
          {list.kind === 'detailed'
            ? list.entries.map((entry, index) => <DetailedEntry key={entry.name} entry={entry} rank={index + 1} first={index === 0} lang={lang} />)
            : list.entries.map((entry, index) => <ShortEntry key={entry.name} entry={entry} rank={index + 1} lang={lang} onDownload={download} />)}
        </ol>
        <section class="cta-box" aria-labelledby="try-first">
          <h2 id="try-first">{text.cta_title}</h2>
          <p class="mk-lead">{text.cta_lead}</p>
          <a class="btn btn-primary btn-lg" href={MAC_DOWNLOAD} onClick={download}>
            {text.cta_button}
          </a>
          <p class="cta-note">{text.requirements}</p>
        </section>
        <RelatedLinks title={text.related} links={related} />
      </main>
      <Footer lang={lang} />
    </div>
  );
}

function DetailedEntry({ entry, rank, first, lang }: { entry: RankedEntry; rank: number; first: boolean; lang: Lang }) {
  const text = TEXT[lang];
  return (
    <li class={`mk-card ranked-entry${first ? ' ranked-entry-first' : ''}`}>
      <div class="ranked-entry-head">
        <span class="ranked-rank" aria-label={`${text.rank} ${rank}`}>
          #{rank}
        </span>
        <div>
          <h2>
            {entry.name} {first && <span class="mk-badge">{text.recommended}</span>}
          </h2>
          <p class="ranked-tagline">{entry.tagline}</p>
        </div>
      </div>
      <p class="ranked-price">
        <strong>{text.pricing}:</strong> {entry.pricing}
      </p>
      <p>{entry.description}</p>
      <div class="ranked-pros-cons">
        <div>
          <h3>{text.strengths}</h3>
          <ul>
            {entry.strengths.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ul>
        </div>
        <div>
          <h3>{text.weaknesses}</h3>
          <ul>
            {entry.weaknesses.map((w) => (
              <li key={w}>{w}</li>
            ))}
          </ul>
        </div>
      </div>
    </li>
  );
}

function ShortEntry({ entry, rank, lang, onDownload }: { entry: BadgeEntry; rank: number; lang: Lang; onDownload: () => void }) {
  const text = TEXT[lang];
  return (
    <li class={`mk-card ranked-entry ranked-short${entry.highlight ? ' ranked-entry-first' : ''}`}>
      <span class="ranked-rank" aria-label={`${text.rank} ${rank}`}>
        #{rank}
      </span>
      <div class="ranked-short-body">
        <h2>
          {entry.name} <span class="mk-badge">{entry.badge}</span>
        </h2>
        <p>{entry.desc}</p>
      </div>
      {entry.highlight ? (
        <a class="btn btn-primary" href={MAC_DOWNLOAD} onClick={onDownload}>
          <Download size={16} aria-hidden="true" />
          {text.entry_download}
        </a>
      ) : (
        <a class="btn" href={entry.url} target="_blank" rel="noopener noreferrer">
          {text.visit}
          {entry.name} <ExternalLink size={14} aria-hidden="true" />
        </a>
      )}
    </li>
  );
}
