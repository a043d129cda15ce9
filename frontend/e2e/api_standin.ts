// A stand-in for the maker's API service: answers from a table, logs every request. The page
// reaches it through Playwright routing of the service origin, addressed as localhost.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface LoggedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export interface StandinAnswer {
  status: number;
  body: unknown; // JSON value, or a string sent as it is
}

export interface ApiStandin {
  url: string; // http://localhost:PORT
  log: LoggedRequest[];
  answers: Map<string, StandinAnswer>; // "GET /api/auth/me" → answer
  close: () => Promise<void>;
}

export async function start_api_standin(answers: Record<string, StandinAnswer> = {}): Promise<ApiStandin> {
  const log: LoggedRequest[] = [];
  const table = new Map(Object.entries(answers));
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      const cors = {
        'Access-Control-Allow-Origin': request.headers.origin ?? '*',
        'Access-Control-Allow-Credentials': 'true',
        'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
      };
      if (request.method === 'OPTIONS') {
        response.writeHead(204, cors).end();
        return;
      }
      const path = (request.url ?? '/').split('?')[0]!;
      log.push({ method: request.method ?? '', path, headers: request.headers, body });
      const answer = table.get(`${request.method} ${path}`) ?? { status: 404, body: { error: 'Not found' } };
      const text = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
      response.writeHead(answer.status, { ...cors, 'Content-Type': 'application/json' }).end(text);
    });
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://localhost:${port}`,
    log,
    answers: table,
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}
