import { SITE_URL } from '../env';
import { english_path, escape_html, page_language } from './meta';
import { PRODUCT_DESCRIPTION, SITE_PAGES, type SitePage } from './pages';

// Service and account paths stay out of search engines; the language-model file is named so
// crawlers that look for it find it.
const CRAWLER_EXCLUDED = ['/admin', '/api/', '/chat', '/login', '/messaging', '/reset-password', '/seller'];

// Crawler rules match by prefix, as robots files do.
const crawlable = (path: string) => !CRAWLER_EXCLUDED.some((excluded) => path.startsWith(excluded));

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

// Every listed page the robots file lets crawlers reach; one that exists in several languages
// names each version, and the English one as the default.
export function sitemap_xml(): string {
  const listed = SITE_PAGES.filter((p) => p.listed && crawlable(p.meta.path));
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

const listed_english = () => SITE_PAGES.filter((p) => p.listed && page_language(p.meta.path) === 'en');
const link_line = (p: SitePage) => `- [${p.meta.title}](${SITE_URL}${p.meta.path}): ${p.meta.description}`;

// The main page and the pages one level down: the site's own table of contents.
function page_links(): string[] {
  return listed_english()
    .filter((p) => p.meta.path.split('/').length === 2)
    .map(link_line);
}

const FEATURES = [
  'Dreams while idle: consolidates the day into lasting memories and prepares a morning briefing.',
  'Ambient screen awareness, on the computer and only when switched on.',
  'Multi-agent work: a planner splits a request, worker agents take the parts, one answer comes back.',
  'Proactive alerts from regular checks of messages, calendar and battery.',
  'Voice in and out, with an optional wake word.',
  'One inbox for messaging platforms, with automatic replies inside limits the user sets.',
  'A persona in four editable files: SOUL.md, USER.md, AGENTS.md and MEMORY.md.',
];

const DATING = [
  "Kivo Dating: the user's assistant talks with another member's assistant for five rounds before the people meet.",
  'Each assistant shares only what its person allows; first contact is an anonymous chat.',
  'Both people decide together when to share names or photos.',
];

export function llms_txt(): string {
  return [
    '# Kivo',
    '',
    `> ${PRODUCT_DESCRIPTION}.`,
    '',
    'Kivo is a local-first AI assistant for the desktop. It runs language models on the user’s own computer, remembers what matters and acts through desktop tools.',
    '',
    '## Links',
    '',
    ...page_links(),
    '',
    '## Features',
    '',
    ...FEATURES.map((line) => `- ${line}`),
    '',
    '## Dating',
    '',
    ...DATING.map((line) => `- ${line}`),
    '',
    '## Key facts',
    '',
    ...KEY_FACTS.map((fact) => `- ${fact}`),
    '',
    '## Comparisons',
    '',
    ...listed_english()
      .filter((p) => /^\/(compare|alternatives)\/./.test(p.meta.path))
      .map(link_line),
    '',
  ].join('\n');
}

export function llms_full_txt(): string {
  return [
    llms_txt(),
    '## Chat',
    '',
    '- Chat in three modes: Ask for quick answers, Plan for step-by-step reasoning, Autopilot for multi-step tasks.',
    '- Loop mode queues a goal that the assistant works through in the background with checkpoints.',
    '- Automatic routing between fast, balanced and power local models, or a hosted model.',
    '- A command palette (Ctrl+K) for common actions and settings.',
    '- Heartbeat checks and proactive alerts for messages, calendar and battery.',
    '',
    '## Desktop tools',
    '',
    '- Messages, music, calendar, keeping the computer awake, speech, notes and reminders, windows, files, timers, system health, weather, screenshots, images, shell commands, focus mode and scripting.',
    '- Dangerous shell commands are blocked; every action is written to an action log.',
    '- Each tool has one of three permission levels: always allow, ask every time, always deny.',
    '',
    '## Requirements',
    '',
    '- macOS 12 or later on Apple Silicon.',
    '- A local model server on the same computer; no cloud account is needed.',
    '',
    '## Pages',
    '',
    ...SITE_PAGES.filter((p) => p.listed).map((p) => `- ${SITE_URL}${p.meta.path}`),
    '',
  ].join('\n');
}
