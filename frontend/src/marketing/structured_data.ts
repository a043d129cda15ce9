// schema.org records for the pages' JSON-LD blocks. Addresses are absolute, on the public site.
import { SITE_URL } from '../env';
import { MAC_DOWNLOAD } from './links';

const CONTEXT = 'https://schema.org';

export interface Faq {
  question: string;
  answer: string;
}

export interface Crumb {
  label: string;
  path: string;
}

export const site_address = (path: string) => SITE_URL + path;

export function breadcrumb_list(crumbs: readonly Crumb[]): object {
  return {
    '@context': CONTEXT,
    '@type': 'BreadcrumbList',
    itemListElement: crumbs.map((crumb, index) => ({
      '@type': 'ListItem',
      position: index + 1,
      name: crumb.label,
      item: site_address(crumb.path),
    })),
  };
}

export function faq_page(faqs: readonly Faq[]): object {
  return {
    '@context': CONTEXT,
    '@type': 'FAQPage',
    mainEntity: faqs.map((faq) => ({
      '@type': 'Question',
      name: faq.question,
      acceptedAnswer: { '@type': 'Answer', text: faq.answer },
    })),
  };
}

export const ORGANIZATION = {
  '@type': 'Organization',
  name: 'Kivo',
  url: SITE_URL,
  logo: site_address('/og-image.png'),
};

export function organization(): object {
  return { '@context': CONTEXT, ...ORGANIZATION, address: { '@type': 'PostalAddress', addressLocality: 'Stockholm', addressCountry: 'SE' } };
}

export function software_application(description: string, language: string): object {
  return {
    '@context': CONTEXT,
    '@type': 'SoftwareApplication',
    name: 'Kivo',
    applicationCategory: 'ProductivityApplication',
    operatingSystem: 'macOS 12+, Windows',
    description,
    inLanguage: language,
    downloadUrl: MAC_DOWNLOAD,
    offers: { '@type': 'Offer', price: '0', priceCurrency: 'USD' },
    publisher: ORGANIZATION,
  };
}

export function how_to(name: string, steps: readonly string[], language: string): object {
  return {
    '@context': CONTEXT,
    '@type': 'HowTo',
    name,
    inLanguage: language,
    step: steps.map((text, index) => ({ '@type': 'HowToStep', position: index + 1, text })),
  };
}

export interface ListedProduct {
  name: string;
  url: string;
  tagline: string;
}

export function item_list(name: string, products: readonly ListedProduct[]): object {
  return {
    '@context': CONTEXT,
    '@type': 'ItemList',
    name,
    itemListElement: products.map((product, index) => ({
      '@type': 'ListItem',
      position: index + 1,
      name: product.name,
      url: product.url,
      description: product.tagline,
    })),
  };
}

export function article(headline: string, description: string, path: string, language: string, published: string): object {
  return {
    '@context': CONTEXT,
    '@type': 'Article',
    headline,
    description,
    inLanguage: language,
    url: site_address(path),
    datePublished: published,
    author: ORGANIZATION,
    publisher: ORGANIZATION,
  };
}

export function collection_page(name: string, path: string, items: ReadonlyArray<{ label: string; path: string }>, language: string): object {
  return {
    '@context': CONTEXT,
    '@type': 'CollectionPage',
    name,
    url: site_address(path),
    inLanguage: language,
    mainEntity: {
      '@type': 'ItemList',
      itemListElement: items.map((item, index) => ({ '@type': 'ListItem', position: index + 1, name: item.label, url: site_address(item.path) })),
    },
  };
}
