import type { ComponentType } from 'preact';
import type { PageMeta } from '../site/meta';

// What every module below pages/ exports: the page's metadata and its component.
export interface MarketingPageModule {
  meta: PageMeta;
  Page: ComponentType;
}

// A marketing page's module is named after its path, hyphens written as underscores:
// "/compare/kivo-vs-built-in-voice-assistant" is pages/compare/kivo_vs_built_in_voice_assistant.tsx.
export function page_module_key(name: string): string {
  return `./pages/${name.replace(/-/g, '_')}.tsx`;
}

export function page_name_of_module(key: string): string {
  return key.slice('./pages/'.length, -'.tsx'.length).replace(/_/g, '-');
}
