// Second half of `npm run build`: fills the pages Vite built in out/ with their prerendered
// head and body, writes the site files, and reports the main page's script size.
import { readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'out');
const prerender_dir = join(root, '.prerender');
const renderer = await import(pathToFileURL(join(prerender_dir, 'render.js')).href);

async function files_below(dir) {
  const entries = await readdir(dir, { withFileTypes: true, recursive: true });
  return entries.filter((e) => e.isFile()).map((e) => join(e.parentPath, e.name));
}

for (const file of await files_below(out)) {
  if (!file.endsWith('.html')) continue;
  const name = relative(out, file).replace(/\.html$/, '');
  await writeFile(file, renderer.fill_page(await readFile(file, 'utf8'), name));
}

for (const [name, text] of Object.entries(renderer.site_files())) {
  await writeFile(join(out, name), text);
}
await rm(prerender_dir, { recursive: true, force: true });

// The main page's own scripts: its entry and every chunk it loads up front.
const index_html = await readFile(join(out, 'index.html'), 'utf8');
const scripts = [...index_html.matchAll(/<(?:script|link)[^>]+(?:src|href)="(\/[^"]+\.js)"/g)].map((m) => m[1]);
let raw = 0;
let gzip = 0;
for (const path of new Set(scripts)) {
  const bytes = await readFile(join(out, path));
  raw += bytes.length;
  gzip += gzipSync(bytes, { level: 9 }).length;
}
console.log(`main page JavaScript: ${(raw / 1024).toFixed(1)} kB, ${(gzip / 1024).toFixed(1)} kB gzip (${scripts.length} files)`);
