import { SITE_URL } from '../env';
import { english_path, escape_html, page_language } from './meta';
import { PRODUCT_DESCRIPTION, SITE_PAGES, type SitePage } from './pages';

// Service and account paths stay out of search engines; the language-model file is named so
// crawlers that look for it find it.
const CRAWLER_EXCLUDED = ['/admin', '/api/', '/chat', '/login', '/messaging', '/reset-password', '/seller'];

export function robots_txt(): string {
  return [
    'User-agent: *',
    'Allow: /',
    'Allow: /llms.txt',
    ...CRAWLER_EXCLUDED.map((path) => `Disallow: ${path}`),
    '',
    `Sitemap: ${SITE_URL}/sitemap.xml`,
    '',
  ].join('\n');
}

// The day the listed pages last changed: fixed in the source, so a build on another day embeds
// the same files. Move it on when a listed page changes.
export const PAGES_LAST_MODIFIED = '2026-12-01';

// A listed page and its copies in other languages, English first.
function language_versions(page: SitePage, listed: readonly SitePage[]): SitePage[] {
  const english = english_path(page.meta.path);
  return listed
    .filter((other) => english_path(other.meta.path) === english)
    .sort((a, b) => Number(page_language(a.meta.path) !== 'en') - Number(page_language(b.meta.path) !== 'en'));
}

// Every listed page; one that exists in several languages names each version, and the English
// one as the default.
export function sitemap_xml(): string {
  const listed = SITE_PAGES.filter((p) => p.listed);
  const urls = listed.map((page) => {
    const versions = language_versions(page, listed);
    const lines = [`    <loc>${escape_html(SITE_URL + page.meta.path)}</loc>`, `    <lastmod>${PAGES_LAST_MODIFIED}</lastmod>`];
    if (versions.length > 1) {
      for (const version of versions) {
        lines.push(`    <xhtml:link rel="alternate" hreflang="${page_language(version.meta.path)}" href="${escape_html(SITE_URL + version.meta.path)}" />`);
      }
      const fallback = versions.find((v) => page_language(v.meta.path) === 'en') ?? versions[0]!;
      lines.push(`    <xhtml:link rel="alternate" hreflang="x-default" href="${escape_html(SITE_URL + fallback.meta.path)}" />`);
    }
    return ['  <url>', ...lines, '  </url>'].join('\n');
  });
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9" xmlns:xhtml="http://www.w3.org/1999/xhtml">',
    ...urls,
    '</urlset>',
    '',
  ].join('\n');
}

const KEY_FACTS = [
  'Runs on your own computer; conversations and files stay on the machine.',
  'Uses local models through a local model server, and a hosted model only when you choose it.',
  'Remembers what you tell it and learns from corrections.',
  'Works with your desktop: files, code search, commands, calendar, reminders, music and more.',
  'Background agents run scheduled tasks and prepare a morning briefing.',
];

function page_links(): string[] {
  return SITE_PAGES.filter((p) => p.listed).map((p) => `- [${p.meta.title}](${SITE_URL}${p.meta.path}): ${p.meta.description}`);
}

export function llms_txt(): string {
  return [
    '# Kivo',
    '',
    `> ${PRODUCT_DESCRIPTION}.`,
    '',
    '## Links',
    '',
    ...page_links(),
    '',
    '## Key facts',
    '',
    ...KEY_FACTS.map((fact) => `- ${fact}`),
    '',
  ].join('\n');
}

export function llms_full_txt(): string {
  return [
    llms_txt(),
    '## Features',
    '',
    '- Chat in three modes: Ask for quick answers, Plan for step-by-step reasoning, Autopilot for multi-step tasks.',
    '- Loop mode queues a goal that the assistant works through in the background with checkpoints.',
    '- Automatic routing between fast, balanced and power local models, or a hosted model.',
    '- A command palette (Ctrl+K) for common actions and settings.',
    '- Heartbeat checks and proactive alerts for messages, calendar and battery.',
    '',
    '## Pages',
    '',
    ...SITE_PAGES.filter((p) => p.listed).map((p) => `- ${SITE_URL}${p.meta.path}`),
    '',
  ].join('\n');
}
