// Whether the local gateway listens: a WebSocket that opens within the limit counts, and is
// closed at once.
export const GATEWAY_PORTS = [18790, 18791, 18792, 18793] as const;

export type SocketFactory = (url: string) => WebSocket;

export function socket_opens(port: number, limit_ms: number, open: SocketFactory = (url) => new WebSocket(url)): Promise<boolean> {
  return new Promise((resolve) => {
    let socket: WebSocket;
    try {
      socket = open(`ws://localhost:${port}`);
    } catch {
      resolve(false);
      return;
    }
    let settled = false;
    const finish = (ok: boolean) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      socket.onopen = socket.onerror = socket.onclose = null;
      try {
        socket.close();
      } catch {
        // already closed
      }
      resolve(ok);
    };
    const timer = setTimeout(() => finish(false), limit_ms);
    socket.onopen = () => finish(true);
    socket.onerror = () => finish(false);
    socket.onclose = () => finish(false);
  });
}

// The first of the ports that opens, or null when none does; tried one after another.
export async function find_gateway_port(limit_ms: number, ports: readonly number[] = GATEWAY_PORTS, opens: typeof socket_opens = socket_opens): Promise<number | null> {
  for (const port of ports) {
    if (await opens(port, limit_ms)) return port;
  }
  return null;
}
