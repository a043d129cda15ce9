import type { ComponentType } from 'preact';
import type { PageMeta } from './meta';
import { Splash } from './splash';
import { NotFound } from './not_found';
import { DATING_PAGES } from '../dating/site_pages';
import { AccountPageLoading } from '../account/account_page_loading';
import { MARKETING_PAGES } from '../marketing/site_pages';
import { SERVICE_PAGES } from '../service/service_pages';

export interface SitePage {
  name: string; // the HTML entry's name, "index" for index.html
  meta: PageMeta;
  body: ComponentType; // what the page shows before its script runs
  listed: boolean; // in the sitemap and the crawler files
  // A page built from a shared HTML entry names it, and the module that entry loads for it.
  entry?: string;
  module?: string;
}

export const PRODUCT_DESCRIPTION = 'Your own AI — local, private, self-improving';

export const SITE_PAGES: readonly SitePage[] = [
  {
    name: 'index',
    meta: {
      path: '/',
      title: 'Kivo — Your own AI',
      description: `${PRODUCT_DESCRIPTION}. Kivo runs on your computer, remembers what matters and works with your apps.`,
      robots: 'index, follow',
    },
    body: Splash,
    listed: true,
  },
  {
    name: '404',
    meta: {
      path: '/404',
      title: '404: This page could not be found.',
      description: 'This page could not be found.',
      robots: 'noindex',
    },
    body: NotFound,
    listed: false,
  },
  // Account pages
  {
    name: 'login',
    meta: { path: '/login', title: 'Sign in — Kivo', description: 'Sign in to your Kivo account.', robots: 'noindex, follow' },
    body: AccountPageLoading,
    listed: false,
  },
  {
    name: 'reset-password',
    meta: { path: '/reset-password', title: 'Reset your password — Kivo', description: 'Choose a new password for your Kivo account.', robots: 'noindex' },
    body: AccountPageLoading,
    listed: false,
  },
  ...DATING_PAGES,
  ...MARKETING_PAGES,
  ...SERVICE_PAGES,
];

export function site_page(name: string): SitePage {
  const page = SITE_PAGES.find((p) => p.name === name);
  if (!page) throw new Error(`no site page named ${name}`);
  return page;
}
