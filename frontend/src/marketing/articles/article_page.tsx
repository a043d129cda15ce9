import type { ComponentChildren, ComponentType } from 'preact';
import { Apple, Monitor } from 'lucide-preact';
import { track_cta, track_page } from '../../platform/analytics';
import { RelatedLinks } from '../compare/comparison_page';
import { COMPARISON_CARDS, RANKED_LIST_LINKS } from '../compare/links';
import { ActionBar } from '../layout/action_bar';
import { Breadcrumb } from '../layout/breadcrumb';
import { Footer } from '../layout/footer';
import { MAC_DOWNLOAD, WINDOWS_DOWNLOAD, local_path, type Lang } from '../links';
import { marketing_meta } from '../page_meta';
import { page_versions, type Localized, type MarketingPageModule } from '../page_modules';
import { breadcrumb_list, type Crumb } from '../structured_data';

// One article: the facts once (address, analytics section, date, the bar button's target, the
// related pages) and the texts per language, the body among them.
export interface ArticleRecord {
  slug: string; // the page's name below /articles/
  section: string; // the analytics section of its buttons
  published: string; // as shown
  // The bar's button: the dating article invites to try dating, the other one to download.
  barButton: { href: 'dating' | 'download'; cta: string };
  related: readonly string[]; // English paths of the comparisons and lists to link at the end
  texts: Localized<ArticleTexts>;
}

export interface ArticleTexts {
  title: string;
  lead: string;
  description: string;
  reading: string; // reading time, as shown
  barLabel: string;
  Body: ComponentType;
}

// The page module of an article: its English page and, with Swedish texts, the Swedish copy.
export function article_pages(record: ArticleRecord): MarketingPageModule {
  return page_versions(record.texts, (lang) => {
    const texts = record.texts[lang];
    if (!texts) throw new Error(`the article ${record.slug} has no ${lang} texts`);
    const { Body, barLabel, ...shown } = texts;
    const article: Article = { ...shown, slug: record.slug, section: record.section, published: record.published, barButton: { label: barLabel, ...record.barButton } };
    return {
      meta: article_meta(article, lang),
      Page: () => (
        <ArticlePage article={article} lang={lang} related={record.related}>
          <Body />
        </ArticlePage>
      ),
    };
  });
}

// An article as one language's page shows it.
interface Article {
  slug: string;
  section: string;
  title: string;
  lead: string;
  description: string;
  published: string;
  reading: string;
  barButton: { label: string; href: 'dating' | 'download'; cta: string };
}

const TEXT = {
  en: {
    home: 'Home',
    section: 'Articles',
    breadcrumb: 'Breadcrumb',
    get_title: 'Get Kivo',
    get_lead: 'Free to download. Runs on your own computer, with your data kept there.',
    mac: 'Download for Mac',
    windows: 'Download for Windows',
    related: 'Related Comparisons',
  },
  sv: {
    home: 'Hem',
    section: 'Artiklar',
    breadcrumb: 'Brödsmulor',
    get_title: 'Skaffa Kivo',
    get_lead: 'Gratis att ladda ner. Körs på din egen dator, och dina data stannar där.',
    mac: 'Ladda ner för Mac',
    windows: 'Ladda ner för Windows',
    related: 'Relaterade jämförelser',
  },
} as const;

const article_path = (article: Article, lang: Lang) => `${lang === 'sv' ? '/sv' : ''}/articles/${article.slug}`;

// Home › the section (which leads to the article itself) › the article.
function crumbs(article: Article, lang: Lang): Crumb[] {
  const text = TEXT[lang];
  return [
    { label: text.home, path: '/' },
    { label: text.section, path: article_path(article, lang) },
    { label: article.title, path: article_path(article, lang) },
  ];
}

function article_meta(article: Article, lang: Lang) {
  return marketing_meta(article_path(article, lang), `${article.title} | Kivo`, article.description, [breadcrumb_list(crumbs(article, lang))]);
}

interface ArticlePageProps {
  article: Article;
  lang: Lang;
  related: readonly string[]; // English paths of the comparisons and lists to link at the end
  children: ComponentChildren;
}

function ArticlePage({ article, lang, related, children }: ArticlePageProps) {
  track_page();
  const text = TEXT[lang];
  const bar = article.barButton;
  const links = [...COMPARISON_CARDS[lang], ...RANKED_LIST_LINKS[lang]];
  const related_links = related.map((path) => links.find((link) => link.path === local_path(path, lang))!).filter(Boolean);
  return (
    <div class="mk">
      <ActionBar>
        <a class="btn btn-primary" href={bar.href === 'dating' ? local_path('/dating', lang) : MAC_DOWNLOAD} onClick={() => track_cta(bar.cta, article.section)}>
          {bar.label}
        </a>
      </ActionBar>
      <main class="article-page">
        <div class="mk-text">
          <Breadcrumb crumbs={crumbs(article, lang)} label={text.breadcrumb} />
          <header class="article-head">
            <h1>{article.title}</h1>
            <p class="mk-lead">{article.lead}</p>
            <p class="article-byline">
              {article.published} · {article.reading}
            </p>
          </header>
          <div class="article-body">{children}</div>
          <section class="cta-box article-cta" aria-labelledby="get-kivo">
            <h2 id="get-kivo">{text.get_title}</h2>
            <p class="mk-lead">{text.get_lead}</p>
            <div class="cta-row">
              <a class="btn btn-primary btn-lg" href={MAC_DOWNLOAD} onClick={() => track_cta('download_mac', article.section)}>
                <Apple size={18} aria-hidden="true" /> {text.mac}
              </a>
              <a class="btn btn-lg" href={WINDOWS_DOWNLOAD} onClick={() => track_cta('download_win', article.section)}>
                <Monitor size={18} aria-hidden="true" /> {text.windows}
              </a>
            </div>
          </section>
          <RelatedLinks title={text.related} links={related_links} />
        </div>
      </main>
      <Footer lang={lang} />
    </div>
  );
}
