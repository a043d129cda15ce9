// Local model server client. The frame needs the probe, the model list and the model test; the
// streaming client comes with the chat turn.
const LOCAL_HOST = 'http://localhost';
const PROBE_TIMEOUT_MS = 3000;

let context_size = 4096;
let ports: number[] = [11434];

export function set_context_size(tokens: number): void {
  context_size = tokens;
}

export function get_context_size(): number {
  return context_size;
}

export function set_server_ports(next: number[]): void {
  ports = next;
}

async function tags(port: number): Promise<string[] | null> {
  try {
    const response = await fetch(`${LOCAL_HOST}:${port}/api/tags`, { signal: AbortSignal.timeout(PROBE_TIMEOUT_MS) });
    if (!response.ok) return null;
    const body = (await response.json()) as { models?: Array<{ name?: unknown }> };
    return (body.models ?? []).map((m) => m.name).filter((n): n is string => typeof n === 'string');
  } catch {
    return null;
  }
}

export async function is_local_server_online(): Promise<boolean> {
  for (const port of ports) {
    if ((await tags(port)) !== null) return true;
  }
  return false;
}

export async function list_local_models(): Promise<string[]> {
  for (const port of ports) {
    const names = await tags(port);
    if (names !== null) return names;
  }
  return [];
}

export interface ModelTestResult {
  ok: boolean;
  model?: string;
  error?: string;
}

// A model test is a one-token generation; this build has no generation client yet, so it
// tests nothing and says so with null instead of claiming a result.
export async function test_local_model(_model?: string): Promise<ModelTestResult | null> {
  return null;
}
