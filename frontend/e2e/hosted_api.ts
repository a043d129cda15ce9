// A stand-in for the hosted model API's /v1/messages on a loopback port; the browser tests route
// the API's real address to it. It answers from a script (event streams or failure statuses),
// logs every request, and answers pages of other origins as the service does.
import { createServer, type IncomingHttpHeaders } from 'node:http';
import type { AddressInfo } from 'node:net';
import { event_stream, type ChatReply } from './standin/device_relay';

export const HOSTED_API_ORIGIN = 'https://api.anthropic.com';

export interface HostedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export interface HostedApi {
  url: string;
  log: HostedRequest[];
  replies: ChatReply[]; // one a request; the last one stays
  reset: () => void;
  close: () => Promise<void>;
}

const ALLOWED_HEADERS = 'content-type, x-api-key, anthropic-version, anthropic-beta, anthropic-dangerous-direct-browser-access';

export async function start_hosted_api(): Promise<HostedApi> {
  const api: HostedApi = {
    url: '',
    log: [],
    replies: [],
    reset: () => {
      api.log.length = 0;
      api.replies = [{ texts: ['Hello from the hosted model.'] }];
    },
    close: () => new Promise((ok) => server.close(() => ok())),
  };
  api.reset();
  const server = createServer(async (request, response) => {
    let body = '';
    for await (const chunk of request) body += (chunk as Buffer).toString();
    const cors = {
      'Access-Control-Allow-Origin': request.headers.origin ?? '*',
      'Access-Control-Allow-Headers': ALLOWED_HEADERS,
      'Access-Control-Allow-Methods': 'POST, OPTIONS',
    };
    if (request.method === 'OPTIONS') return void response.writeHead(204, cors).end();
    api.log.push({ method: request.method ?? '', path: request.url ?? '', headers: request.headers, body });
    if (request.method !== 'POST' || request.url !== '/v1/messages') return void response.writeHead(404, cors).end('{"type":"error"}');
    // The service refuses pages that do not say they call it directly.
    if (request.headers['anthropic-dangerous-direct-browser-access'] !== 'true') {
      return void response.writeHead(401, { ...cors, 'Content-Type': 'application/json' }).end('{"type":"error","error":{"type":"authentication_error","message":"CORS requests must set the direct browser access header"}}');
    }
    const reply = api.replies.length > 1 ? api.replies.shift()! : api.replies[0]!;
    if ('status' in reply) return void response.writeHead(reply.status, { ...cors, 'Content-Type': 'application/json', ...reply.headers }).end(reply.body ?? '');
    const streamed = (JSON.parse(body || '{}') as { stream?: unknown }).stream === true;
    if (!streamed) {
      const text = reply.texts.join('');
      return void response.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify({ type: 'message', content: [{ type: 'text', text }] }));
    }
    response.writeHead(200, { ...cors, 'Content-Type': 'text/event-stream' });
    response.end(event_stream(reply.texts));
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  api.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return api;
}
