// The marketing pages for the site table: every module below pages/ is one page. They share the
// HTML entry marketing.html, whose script loads the page's own module.
import type { SitePage } from '../site/pages';
import { page_name_of_module, type MarketingPageModule } from './page_modules';

const modules = import.meta.glob<MarketingPageModule>('./pages/**/*.tsx', { eager: true });

export const MARKETING_ENTRY = 'marketing';

export const MARKETING_PAGES: SitePage[] = Object.entries(modules)
  .map(([key, module]): SitePage => {
    const name = page_name_of_module(key);
    if (module.meta.path !== `/${name}`) throw new Error(`${key} declares the path ${module.meta.path}`);
    return {
      name,
      meta: module.meta,
      body: module.Page,
      listed: module.meta.robots === 'index, follow',
      entry: MARKETING_ENTRY,
      module: `src/marketing/${key.slice(2)}`,
    };
  })
  .sort((a, b) => (a.meta.path < b.meta.path ? -1 : 1));
