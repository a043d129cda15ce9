// Second half of `npm run build`: writes every page of the site table into out/ from the HTML
// entry Vite built for it, with its prerendered head and body, and writes the site files. The main
// page's first-screen weight is held by a browser test (e2e/first_screen.e2e.ts), counted as the
// browser fetches it.
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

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
