import type { ComponentType } from 'preact';
import type { PageMeta } from '../site/meta';
import type { Lang } from './links';

// One language version of a page: its metadata and its component.
export interface PageVersion {
  meta: PageMeta;
  Page: ComponentType;
}

// What every module below pages/ exports: the page's version (English, or the language of the
// folder it lies in) and, where the module builds it from the same record, the Swedish copy.
export interface MarketingPageModule extends PageVersion {
  sv?: PageVersion;
}

// Texts in English and, for a page with a Swedish copy, in Swedish.
export type Localized<T> = { en: T; sv?: T };

// The module of a page whose facts are written once and whose texts come per language.
export function page_versions(languages: Localized<unknown>, version: (lang: Lang) => PageVersion): MarketingPageModule {
  const module: MarketingPageModule = version('en');
  if (languages.sv !== undefined) module.sv = version('sv');
  return module;
}

// A marketing page's module is named after its path, hyphens written as underscores:
// "/compare/kivo-vs-built-in-voice-assistant" is pages/compare/kivo_vs_built_in_voice_assistant.tsx.
export function page_module_key(name: string): string {
  return `./pages/${name.replace(/-/g, '_')}.tsx`;
}

export function page_name_of_module(key: string): string {
  return key.slice('./pages/'.length, -'.tsx'.length).replace(/_/g, '-');
}

// Where a page comes from: its own module, or else the module of its English original, which
// builds the Swedish copy ("sv/compare/x" from pages/compare/x.tsx).
export function page_source(name: string, has_module: (key: string) => boolean): { key: string; copy: boolean } | null {
  const own = page_module_key(name);
  if (has_module(own)) return { key: own, copy: false };
  if (!name.startsWith('sv/')) return null;
  const original = page_module_key(name.slice('sv/'.length));
  return has_module(original) ? { key: original, copy: true } : null;
}
