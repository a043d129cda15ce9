// Where the marketing pages link to: the installers, and the Swedish copy of a page where one
// exists.
import { DOWNLOAD_URL } from '../env';

export type Lang = 'en' | 'sv';

export const MAC_DOWNLOAD = `${DOWNLOAD_URL}/Kivo_Mac.dmg`;
export const WINDOWS_DOWNLOAD = `${DOWNLOAD_URL}/Kivo_Windows.exe`;

// The European Union's online dispute-resolution platform, named on the terms page.
export const DISPUTE_PLATFORM = 'https://ec.europa.eu/consumers/odr/';

// The English pages that have a Swedish copy below /sv/ (the service's pages among them).
export const SWEDISH_COPIES: ReadonlySet<string> = new Set([
  '/landing',
  '/privacy',
  '/terms',
  '/compare',
  '/compare/kivo-vs-built-in-voice-assistant',
  '/compare/kivo-vs-desktop-chat-app',
  '/compare/kivo-vs-built-in-writing-tools',
  '/compare/kivo-vs-launcher-ai-chat',
  '/compare/kivo-vs-terminal-code-agent',
  '/compare/kivo-vs-autonomous-cloud-agent',
  '/compare/kivo-vs-screen-control-agent',
  '/compare/kivo-vs-agent-framework',
  '/compare/kivo-dating-vs-traditional-apps',
  '/compare/kivo-vs-pickup-line-generator',
  '/compare/kivo-vs-profile-coach',
  '/alternatives',
  '/alternatives/local-ai-agents',
  '/alternatives/ai-dating-assistants',
  '/alternatives/ai-dating-message-generators',
  '/alternatives/terminal-code-agent-alternatives',
  '/articles',
  '/articles/ai-dating-agents',
  '/articles/local-llm-revolution',
  '/dating',
  '/marketplace',
  '/seller',
  '/community',
]);

// The path a page in `lang` links to for the English page `path` (which may carry a #fragment).
export function local_path(path: string, lang: Lang): string {
  if (lang === 'en') return path;
  const [page = '', fragment] = path.split('#');
  if (!SWEDISH_COPIES.has(page)) return path;
  return `/sv${page}${fragment === undefined ? '' : `#${fragment}`}`;
}
