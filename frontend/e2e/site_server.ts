// Where the browser tests load the pages from: kivo_pageserve (the embedded table with its real
// headers) when KIVO_PAGESERVE names the program, else a small static server over out/ that
// resolves paths the way the page table does.
import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import type { AddressInfo } from 'node:net';
import { read_ready_line } from './ready_line';
import { start_program } from './program';

export interface Site {
  url: string; // base without trailing slash
  close: () => Promise<void>;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
};

export const OUT_DIR = resolve(import.meta.dirname, '..', 'out');

async function is_file(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// Path, then path.html, then path/index.html, then the main page.
async function resolve_file(root: string, url_path: string): Promise<string> {
  let path = decodeURIComponent(url_path.split(/[?#]/)[0]!).replace(/\/$/, '');
  if (path === '') path = '/index.html';
  const base = normalize(join(root, path));
  if (!base.startsWith(root)) return join(root, 'index.html');
  for (const candidate of [base, `${base}.html`, join(base, 'index.html')]) {
    if (await is_file(candidate)) return candidate;
  }
  return join(root, 'index.html');
}

async function static_site(root: string): Promise<Site> {
  const server: Server = createServer(async (request, response) => {
    try {
      const file = await resolve_file(root, request.url ?? '/');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(400).end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(() => ok())) };
}

async function pageserve(program: string): Promise<Site> {
  const served = start_program(program);
  try {
    const ready = await read_ready_line(served.child);
    return { url: ready.url, close: () => served.stop() };
  } catch (error) {
    await served.stop();
    throw error;
  }
}

export async function start_site(): Promise<Site> {
  const program = process.env.KIVO_PAGESERVE;
  if (program) return pageserve(program);
  if (!(await is_file(join(OUT_DIR, 'index.html')))) throw new Error('out/index.html missing: run `npm run build` first');
  return static_site(OUT_DIR);
}
