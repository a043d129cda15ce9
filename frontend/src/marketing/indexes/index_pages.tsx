import { ArrowRight, BookOpen, ListOrdered } from 'lucide-preact';
import { COMPARISON_CARDS, RANKED_LIST_LINKS, type CompareGroup } from '../compare/links';
import { InfoPage } from '../layout/info_page';
import type { Lang } from '../links';
import { marketing_meta } from '../page_meta';
import { page_versions, type MarketingPageModule } from '../page_modules';
import { collection_page } from '../structured_data';

const prefix = (lang: Lang) => (lang === 'sv' ? '/sv' : '');

const COMPARE_TEXT = {
  en: {
    title: 'Compare Kivo',
    meta_title: 'Compare Kivo with other AI assistants, agents and dating apps',
    lead: 'Honest side-by-side comparisons: where Kivo is the better choice, and where the other product wins.',
    kicker: 'Comparisons',
    groups: { assistants: 'Assistants', agents: 'Agents', dating: 'Dating' },
    read: 'Read the comparison',
  },
  sv: {
    title: 'Jämför Kivo',
    meta_title: 'Jämför Kivo med andra AI-assistenter, agenter och dejtingappar',
    lead: 'Ärliga jämförelser sida vid sida: när Kivo är det bättre valet, och när den andra produkten vinner.',
    kicker: 'Jämförelser',
    groups: { assistants: 'Assistenter', agents: 'Agenter', dating: 'Dejting' },
    read: 'Läs jämförelsen',
  },
} as const;

const GROUPS: CompareGroup[] = ['assistants', 'agents', 'dating'];

function compare_index_meta(lang: Lang) {
  const text = COMPARE_TEXT[lang];
  const path = `${prefix(lang)}/compare`;
  return marketing_meta(path, `${text.meta_title} | Kivo`, text.lead, [collection_page(text.title, path, COMPARISON_CARDS[lang], lang)]);
}

function CompareIndex({ lang }: { lang: Lang }) {
  const text = COMPARE_TEXT[lang];
  return (
    <InfoPage lang={lang} kicker={text.kicker} title={text.title} lead={text.lead}>
      <div class="mk-wrap index-groups">
        {GROUPS.map((group) => (
          <section key={group} aria-labelledby={`group-${group}`}>
            <h2 id={`group-${group}`}>{text.groups[group]}</h2>
            <ul class="mk-grid index-cards">
              {COMPARISON_CARDS[lang]
                .filter((card) => card.group === group)
                .map((card) => (
                  <li key={card.path}>
                    <a class="mk-card mk-card-link" href={card.path}>
                      <h3>{card.label}</h3>
                      <p class="mk-dim">{card.blurb}</p>
                      <span class="index-more">
                        {text.read} <ArrowRight size={15} aria-hidden="true" />
                      </span>
                    </a>
                  </li>
                ))}
            </ul>
          </section>
        ))}
      </div>
    </InfoPage>
  );
}

const ALTERNATIVES_TEXT = {
  en: {
    title: 'Alternatives',
    meta_title: 'Ranked lists of AI agents and dating assistants',
    lead: 'Ranked lists of the tools people compare with Kivo, with their strengths, weaknesses and prices.',
    kicker: 'Ranked lists',
    blurbs: [
      'Six ways to run an AI agent on your own computer.',
      'Five kinds of AI help for dating, ranked by the matches they find.',
      'Five tools that help you write to a match.',
      'Six alternatives to the open-source agent that runs code from a terminal.',
    ],
    read: 'See the list',
  },
  sv: {
    title: 'Alternativ',
    meta_title: 'Rankade listor över AI-agenter och dejtingassistenter',
    lead: 'Rankade listor över verktygen som jämförs med Kivo, med deras styrkor, svagheter och priser.',
    kicker: 'Rankade listor',
    blurbs: [
      'Sex sätt att köra en AI-agent på din egen dator.',
      'Fem sorters AI-hjälp för dejting, rankade efter matchningarna de hittar.',
      'Fem verktyg som hjälper dig att skriva till en matchning.',
      'Sex alternativ till agenten med öppen källkod som kör kod från terminalen.',
    ],
    read: 'Se listan',
  },
} as const;

function alternatives_index_meta(lang: Lang) {
  const text = ALTERNATIVES_TEXT[lang];
  const path = `${prefix(lang)}/alternatives`;
  return marketing_meta(path, `${text.meta_title} | Kivo`, text.lead);
}

function AlternativesIndex({ lang }: { lang: Lang }) {
  const text = ALTERNATIVES_TEXT[lang];
  return (
    <InfoPage lang={lang} kicker={text.kicker} title={text.title} lead={text.lead}>
      <div class="mk-wrap">
        <ul class="mk-grid index-cards index-two">
          {RANKED_LIST_LINKS[lang].map((link, index) => (
            <li key={link.path}>
              <a class="mk-card mk-card-link" href={link.path}>
                <span class="mk-card-icon" aria-hidden="true">
                  <ListOrdered size={20} />
                </span>
                <h2 class="index-card-title">{link.label}</h2>
                <p class="mk-dim">{text.blurbs[index]}</p>
                <span class="index-more">
                  {text.read} <ArrowRight size={15} aria-hidden="true" />
                </span>
              </a>
            </li>
          ))}
        </ul>
      </div>
    </InfoPage>
  );
}

const ARTICLES = {
  en: [
    { path: '/articles/ai-dating-agents', title: 'When Your AI Goes on the First Date', blurb: 'How assistant-to-assistant dating works, and why it starts with the talking.' },
    { path: '/articles/local-llm-revolution', title: 'The Local LLM Revolution', blurb: 'Why language models on your own computer are now good enough for everyday work.' },
  ],
  sv: [
    { path: '/sv/articles/ai-dating-agents', title: 'När din AI går på första dejten', blurb: 'Så fungerar dejting mellan assistenter, och varför det börjar med samtalet.' },
    { path: '/sv/articles/local-llm-revolution', title: 'Revolutionen för lokala språkmodeller', blurb: 'Varför språkmodeller på din egen dator nu räcker för det mesta vardagsarbetet.' },
  ],
} as const;

const ARTICLES_TEXT = {
  en: { title: 'Articles', meta_title: 'Articles on local AI and assistant dating', lead: 'Longer reads on local AI and on dating with an assistant.', read: 'Read the article' },
  sv: { title: 'Artiklar', meta_title: 'Artiklar om lokal AI och dejting med assistent', lead: 'Längre texter om lokal AI och om att dejta med en assistent.', read: 'Läs artikeln' },
} as const;

function articles_index_meta(lang: Lang) {
  const text = ARTICLES_TEXT[lang];
  return marketing_meta(`${prefix(lang)}/articles`, `${text.meta_title} | Kivo`, text.lead);
}

function ArticlesIndex({ lang }: { lang: Lang }) {
  const text = ARTICLES_TEXT[lang];
  return (
    <InfoPage lang={lang} kicker="Kivo" title={text.title} lead={text.lead}>
      <div class="mk-wrap">
        <ul class="mk-grid index-cards index-two">
          {ARTICLES[lang].map((entry) => (
            <li key={entry.path}>
              <a class="mk-card mk-card-link" href={entry.path}>
                <span class="mk-card-icon" aria-hidden="true">
                  <BookOpen size={20} />
                </span>
                <h2 class="index-card-title">{entry.title}</h2>
                <p class="mk-dim">{entry.blurb}</p>
                <span class="index-more">
                  {text.read} <ArrowRight size={15} aria-hidden="true" />
                </span>
              </a>
            </li>
          ))}
        </ul>
      </div>
    </InfoPage>
  );
}

// The three index pages' modules, each with its Swedish copy.
export const compare_index = (): MarketingPageModule =>
  page_versions(COMPARE_TEXT, (lang) => ({ meta: compare_index_meta(lang), Page: () => <CompareIndex lang={lang} /> }));
export const alternatives_index = (): MarketingPageModule =>
  page_versions(ALTERNATIVES_TEXT, (lang) => ({ meta: alternatives_index_meta(lang), Page: () => <AlternativesIndex lang={lang} /> }));
export const articles_index = (): MarketingPageModule =>
  page_versions(ARTICLES_TEXT, (lang) => ({ meta: articles_index_meta(lang), Page: () => <ArticlesIndex lang={lang} /> }));
