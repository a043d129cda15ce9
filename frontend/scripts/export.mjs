// Second half of `npm run build`: writes every page of the site table into out/ from the HTML
// entry Vite built for it, with its prerendered head and body, writes the site files, and reports
// the main page's script size.
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'out');
const prerender_dir = join(root, '.prerender');
const renderer = await import(pathToFileURL(join(prerender_dir, 'render.js')).href);

// Vite's record of which chunks each module needs; read here and not shipped.
const vite_dir = join(out, '.vite');
const manifest = JSON.parse(await readFile(join(vite_dir, 'manifest.json'), 'utf8'));
await rm(vite_dir, { recursive: true, force: true });

// The chunk of a module and, transitively, the chunks it imports statically.
function chunks_of(key, found = new Set()) {
  const chunk = manifest[key];
  if (!chunk || found.has(chunk.file)) return found;
  found.add(chunk.file);
  for (const imported of chunk.imports ?? []) chunks_of(imported, found);
  return found;
}

// The style sheets those chunks bring: linked in the page's head, so the prerendered body is
// drawn with them before any script runs.
function styles_of(key) {
  const chunks = new Set(chunks_of(key));
  return [...new Set(Object.values(manifest).filter((chunk) => chunks.has(chunk.file)).flatMap((chunk) => chunk.css ?? []))];
}

// Every page of the site table is written from the HTML entry it names: its own, or one that
// several pages share, whose script then loads the page's module; that module and its chunks are
// preloaded so they need no second round trip. Shared entries are not pages themselves.
const pages = renderer.site_pages();
const entries = new Map();
for (const page of pages) {
  if (!entries.has(page.entry)) entries.set(page.entry, await readFile(join(out, `${page.entry}.html`), 'utf8'));
}
for (const page of pages) {
  let html = renderer.fill_page(entries.get(page.entry), page.name);
  if (page.module) {
    if (!manifest[page.module]) throw new Error(`no chunk for ${page.module}`);
    const links = [...chunks_of(page.module)]
      .filter((file) => !html.includes(`/${file}"`))
      .map((file) => `<link rel="modulepreload" crossorigin href="/${file}">`);
    for (const file of styles_of(page.module)) {
      if (!html.includes(`/${file}"`)) links.push(`<link rel="stylesheet" crossorigin href="/${file}">`);
    }
    html = html.replace('</head>', () => `  ${links.join('\n    ')}\n  </head>`);
  }
  const target = join(out, `${page.name}.html`);
  await mkdir(dirname(target), { recursive: true });
  await writeFile(target, html);
}
for (const entry of entries.keys()) {
  if (!pages.some((page) => page.name === entry)) await rm(join(out, `${entry}.html`));
}

for (const [name, text] of Object.entries(renderer.site_files())) {
  await writeFile(join(out, name), text);
}
await rm(prerender_dir, { recursive: true, force: true });

// The main page's own scripts: its entry and every chunk it loads up front. They are what the
// window waits for before the sign-in screen or the empty main page can show, so they have a
// budget; everything else loads when first used. A build over it fails here, with the list.
const FIRST_LOAD_BUDGET = { gzip_bytes: 60 * 1024, files: 12 };
const index_html = await readFile(join(out, 'index.html'), 'utf8');
const scripts = [...new Set([...index_html.matchAll(/<(?:script|link)[^>]+(?:src|href)="(\/[^"]+\.js)"/g)].map((m) => m[1]))];
let raw = 0;
let gzip = 0;
const sizes = [];
for (const path of scripts) {
  const bytes = await readFile(join(out, path));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzip += packed;
  sizes.push(`  ${(packed / 1024).toFixed(1).padStart(6)} kB gzip  ${path}`);
}
const kb = (bytes) => (bytes / 1024).toFixed(1);
console.log(`main page JavaScript: ${kb(raw)} kB, ${kb(gzip)} kB gzip (${scripts.length} files)`);
if (gzip > FIRST_LOAD_BUDGET.gzip_bytes || scripts.length > FIRST_LOAD_BUDGET.files) {
  console.error(sizes.join('\n'));
  throw new Error(
    `the main page's first load is ${kb(gzip)} kB gzip in ${scripts.length} files; the budget is ` +
      `${kb(FIRST_LOAD_BUDGET.gzip_bytes)} kB in ${FIRST_LOAD_BUDGET.files} files: load the new code when first used (import())`,
  );
}
