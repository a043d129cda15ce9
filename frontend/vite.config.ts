/// <reference types="vitest/config" />
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { defineConfig, type Plugin, type ViteDevServer } from 'vite';
import { TEST_LIMIT_MS } from './e2e/waits';

const DEFAULT_API_BASE = 'https://api.kivo.invalid';
const DEFAULT_SITE_URL = 'https://kivo.invalid';
const DEFAULT_CONTACT_EMAIL = 'hello@kivo.invalid';

// Build settings come from the environment so CMake can pass them; a malformed one stops the
// build instead of shipping pages that talk to a wrong address.
function http_setting(name: string, fallback: string): string {
  const value = process.env[name] || fallback;
  if (!/^https?:\/\/[A-Za-z0-9.-]+(:[0-9]+)?(\/[A-Za-z0-9._~\/-]*)?$/.test(value)) {
    throw new Error(`${name} must be an http(s) address without query, got '${value}'`);
  }
  return value;
}

function email_setting(name: string, fallback: string): string {
  const value = process.env[name] || fallback;
  if (!/^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/.test(value)) {
    throw new Error(`${name} must be a plain e-mail address, got '${value}'`);
  }
  return value;
}

export const api_base = http_setting('KIVO_API_BASE', DEFAULT_API_BASE);
export const site_url = http_setting('KIVO_SITE_URL', DEFAULT_SITE_URL).replace(/\/$/, '');
// The installers live below the public site's /downloads/ unless the build says otherwise.
export const download_url = http_setting('KIVO_DOWNLOAD_URL', `${site_url}/downloads`).replace(/\/$/, '');
// The address the legal pages give for questions.
export const contact_email = email_setting('KIVO_CONTACT_EMAIL', DEFAULT_CONTACT_EMAIL);

const root = import.meta.dirname;

// The HTML entries, keyed by the page name the prerenderer knows them by. `marketing` is the
// one entry every marketing page shares: scripts/export.mjs writes each page of the site table
// from it, so the pages need no HTML file of their own.
export const pages: Record<string, string> = {
  index: resolve(root, 'index.html'),
  '404': resolve(root, '404.html'),
  // Account pages
  login: resolve(root, 'login.html'),
  'reset-password': resolve(root, 'reset-password.html'),
  // The dating page and its language copies.
  ...Object.fromEntries(
    ['dating', 'de/dating', 'es/dating', 'fr/dating', 'ja/dating', 'pt/dating', 'sv/dating'].map((name) => [name, resolve(root, `${name}.html`)]),
  ),
  marketing: resolve(root, 'marketing.html'),
  // The service pages: remote chat, marketplace, seller, community, agent network, admin.
  ...Object.fromEntries(
    [
      'chat', 'marketplace', 'seller', 'community', 'kivonet', 'kivonet/invite', 'sv/marketplace', 'sv/seller', 'sv/community', 'admin',
    ].map((name) => [name, resolve(root, `${name}.html`)]),
  ),
};

interface DevPage {
  name: string;
  entry: string;
}

// In development the page's head and static body come from the same renderer the export
// uses, loaded through Vite's SSR loader so edits show without a rebuild. A page built from a
// shared entry is served from that entry's HTML at the page's own address.
function dev_prerender(): Plugin {
  let server: ViteDevServer | undefined;
  const renderer = async () => server!.ssrLoadModule('/src/prerender/render.tsx');
  const page_at = async (url: string): Promise<DevPage | undefined> => {
    const name = url.split(/[?#]/)[0]!.replace(/^\/+|\/+$/g, '').replace(/\.html$/, '') || 'index';
    return ((await renderer()).site_pages() as DevPage[]).find((page) => page.name === name);
  };
  return {
    name: 'kivo-dev-prerender',
    apply: 'serve',
    configureServer(s) {
      server = s;
      // The canvas frame's page, which no HTML entry builds (the export writes it as it stands).
      s.middlewares.use('/canvas.html', async (_request, response) => {
        const module = await s.ssrLoadModule('/src/chat/canvas_page.ts');
        response.setHeader('Content-Type', 'text/html; charset=utf-8');
        response.end(module.CANVAS_PAGE_HTML);
      });
      s.middlewares.use(async (request, response, next) => {
        const path = (request.url ?? '/').split(/[?#]/)[0]!;
        if (/\.[a-z0-9]+$/i.test(path) && !path.endsWith('.html')) return next();
        try {
          const page = await page_at(path);
          if (!page || page.entry === page.name) return next();
          const template = await readFile(resolve(root, `${page.entry}.html`), 'utf8');
          const html = await s.transformIndexHtml(`/${page.name}.html`, template, request.originalUrl);
          response.setHeader('Content-Type', 'text/html; charset=utf-8');
          response.end(html);
        } catch (error) {
          next(error);
        }
      });
    },
    async transformIndexHtml(html, ctx) {
      if (!server) return html;
      const page = await page_at(ctx.path);
      return (await renderer()).fill_page(html, page?.name ?? 'index');
    },
  };
}

// Inter travels with the pages, so no font service is asked before the first paint. Chromium
// and WebKit read WOFF2: the package's WOFF copies stay out of the style sheets and the page
// table. The font's licence goes out with it.
function bundled_fonts(): Plugin {
  const font_package = resolve(root, 'node_modules/@fontsource/inter');
  return {
    name: 'kivo-bundled-fonts',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/]inter[\\/][^?]*\.css(\?|$)/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\('woff'\)/g, '');
    },
    async generateBundle() {
      const source = await readFile(resolve(font_package, 'LICENSE'), 'utf8');
      this.emitFile({ type: 'asset', fileName: 'licenses/inter-font.txt', source });
    },
  };
}

type ModuleGraph = { getModuleInfo(id: string): { importers: readonly string[] } | null };

const MAIN_ENTRY = resolve(root, 'src/pages/index.tsx');
const SOURCE_DIR = resolve(root, 'src');
const ICON_MODULE = /[\\/]node_modules[\\/]lucide-preact[\\/]/;

// The icon library's names for each icon file (`MessageSquare`, `MessageSquareIcon`, ...), read
// from its index, and which of our modules import each name, read from their import lines as
// they are built: every icon module is imported by the library's index, so the module graph
// alone cannot tell which pages use an icon.
const icon_names = new Map<string, string[]>();
const icon_users = new Map<string, Set<string>>();

function icon_imports(): Plugin {
  return {
    name: 'kivo-icon-imports',
    apply: 'build',
    enforce: 'pre',
    async buildStart() {
      const index = await readFile(resolve(root, 'node_modules/lucide-preact/dist/esm/lucide-preact.mjs'), 'utf8');
      for (const [, list, file] of index.matchAll(/export \{([^}]*)\} from '\.\/icons\/([^']+)\.mjs'/g)) {
        icon_names.set(file!, [...list!.matchAll(/default as (\w+)/g)].map((m) => m[1]!));
      }
    },
    transform(code, id) {
      if (!id.startsWith(SOURCE_DIR) || !/\.tsx?$/.test(id)) return null;
      for (const [, list] of code.matchAll(/import\s*\{([^}]*)\}\s*from\s*['"]lucide-preact['"]/g)) {
        for (const item of list!.split(',')) {
          const name = item.replace(/^\s*type\s+/, '').split(/\s+as\s+/)[0]!.trim();
          if (!name) continue;
          if (!icon_users.has(name)) icon_users.set(name, new Set());
          icon_users.get(name)!.add(id);
        }
      }
      return null;
    },
  };
}

// True when the main page's entry imports the module through static imports only.
function loaded_up_front(id: string, graph: ModuleGraph, seen = new Set<string>()): boolean {
  if (id === MAIN_ENTRY) return true;
  if (seen.has(id)) return false;
  seen.add(id);
  return (graph.getModuleInfo(id)?.importers ?? []).some((importer) => loaded_up_front(importer, graph, seen));
}

// Icons come grouped, not one small chunk per icon: the ones the main page draws on its first
// load in one file, the library's shared code with them; every other icon in a second file.
function icon_group(id: string, graph: ModuleGraph): string | null {
  if (!ICON_MODULE.test(id)) return null;
  const file = /[\\/]icons[\\/]([^\\/]+)\.mjs$/.exec(id)?.[1];
  if (file === undefined) return 'icons';
  const users = (icon_names.get(file) ?? []).flatMap((name) => [...(icon_users.get(name) ?? [])]);
  return users.some((user) => loaded_up_front(user, graph)) ? 'icons' : 'icons-more';
}

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: {
    __KIVO_API_BASE__: JSON.stringify(api_base),
    __KIVO_SITE_URL__: JSON.stringify(site_url),
    __KIVO_DOWNLOAD_URL__: JSON.stringify(download_url),
    __KIVO_CONTACT_EMAIL__: JSON.stringify(contact_email),
  },
  plugins: [dev_prerender(), bundled_fonts(), icon_imports()],
  server: {
    host: 'localhost',
    port: 3000,
    strictPort: true,
  },
  build: {
    outDir: 'out',
    emptyOutDir: true,
    // Style sheets per page family: each page links only the styles its own modules import, so
    // one family's rules never reach another's pages.
    cssCodeSplit: true,
    // Read by scripts/export.mjs to preload each marketing page's own chunks, then removed.
    manifest: true,
    rollupOptions: {
      input: pages,
      output: { codeSplitting: { groups: [{ name: icon_group }] } },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'e2e/**/*.test.ts'],
    // A loaded machine makes a test slower, never red: a unit test gets the browser tests' limit,
    // which only ends a hung test (the longest, drawing long replies in pieces, take seconds on a
    // quiet machine), and half the cores leave room for the rest of a ctest run.
    testTimeout: TEST_LIMIT_MS,
    hookTimeout: TEST_LIMIT_MS,
    maxWorkers: '50%',
    // A zone with daylight saving time, whatever the machine's: under UTC a time read in the
    // wrong zone (local as UTC, or the other way) would pass unseen.
    env: { TZ: 'America/New_York' },
  },
});
