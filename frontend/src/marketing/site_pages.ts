// The marketing pages for the site table: every module below pages/ is one page, and the Swedish
// copy too where the module builds one. They share the HTML entry marketing.html, whose script
// loads the page's module.
import type { SitePage } from '../site/pages';
import { page_name_of_module, type MarketingPageModule, type PageVersion } from './page_modules';

const modules = import.meta.glob<MarketingPageModule>('./pages/**/*.tsx', { eager: true });

export const MARKETING_ENTRY = 'marketing';

function site_page(name: string, version: PageVersion, key: string): SitePage {
  if (version.meta.path !== `/${name}`) throw new Error(`${key} declares the path ${version.meta.path} for ${name}`);
  return {
    name,
    meta: version.meta,
    body: version.Page,
    listed: version.meta.robots === 'index, follow',
    entry: MARKETING_ENTRY,
    module: `src/marketing/${key.slice(2)}`,
  };
}

export const MARKETING_PAGES: SitePage[] = Object.entries(modules)
  .flatMap(([key, module]): SitePage[] => {
    const name = page_name_of_module(key);
    const pages = [site_page(name, module, key)];
    if (module.sv) pages.push(site_page(`sv/${name}`, module.sv, key));
    return pages;
  })
  .sort((a, b) => (a.meta.path < b.meta.path ? -1 : 1));
