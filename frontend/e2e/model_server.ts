// The local model server of the browser tests: kivo_fake_model on its fixed port 11434, started
// on a scenario for one test and stopped after it. The page's own client talks to it over a real
// socket. A file that uses it holds the port (see tests/frontend/CMakeLists.txt).
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { read_ready_line } from './ready_line';
import { start_program, type Program } from './program';

export const MODEL_SERVER_PORT = 11434;

// The program: KIVO_FAKE_MODEL, else beside the kivo_cmdhost the tests were given, else in the
// default build folder.
export function fake_model_program(): string {
  if (process.env.KIVO_FAKE_MODEL) return process.env.KIVO_FAKE_MODEL;
  if (process.env.KIVO_CMDHOST) return resolve(dirname(process.env.KIVO_CMDHOST), '../kivo_fake_model/kivo_fake_model');
  return resolve(import.meta.dirname, '../../build/tools/kivo_fake_model/kivo_fake_model');
}

// A reply of the scenario, as tests/support/fake_model.h describes it.
export interface ModelReply {
  match?: Record<string, unknown>;
  status?: number;
  error?: string;
  body?: string; // the body exactly as given
  content?: string;
  pieces?: string[];
  tool_calls?: unknown[];
  chunks?: number[];
  interval_ms?: number;
  hang?: boolean;
  hang_after?: number;
  drop?: boolean;
  lines?: Array<Record<string, unknown>>;
}

export interface ModelScenario {
  models?: Array<{ name: string; [field: string]: unknown }>;
  version?: string;
  replies?: Partial<Record<'chat' | 'generate' | 'pull' | 'tags' | 'version' | 'delete', ModelReply[]>>;
}

export interface LoggedModelRequest {
  method: string;
  path: string;
  body: string;
}

export interface ModelServer {
  url: string;
  requests: () => LoggedModelRequest[];
  // The JSON bodies of the page's chat requests (its preflights left out).
  chats: () => Array<Record<string, unknown>>;
  stop: () => Promise<void>;
}

export async function start_model_server(scenario: ModelScenario): Promise<ModelServer> {
  const folder = mkdtempSync(join(tmpdir(), 'kivo-fake-model-'));
  const scenario_file = join(folder, 'scenario.json');
  const log_file = join(folder, 'requests.jsonl');
  writeFileSync(scenario_file, JSON.stringify(scenario));
  let program: Program | null = start_program(fake_model_program(), process.env, ['--port', String(MODEL_SERVER_PORT), '--log', log_file, scenario_file]);
  try {
    const ready = await read_ready_line(program.child);
    const requests = (): LoggedModelRequest[] => {
      if (!existsSync(log_file)) return [];
      return readFileSync(log_file, 'utf8')
        .split('\n')
        .filter((line) => line)
        .map((line) => JSON.parse(line) as LoggedModelRequest);
    };
    return {
      url: ready.url,
      requests,
      chats: () => requests().filter((r) => r.method === 'POST' && r.path === '/api/chat').map((r) => JSON.parse(r.body) as Record<string, unknown>),
      stop: async () => {
        await program?.stop();
        program = null;
        rmSync(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await program.stop();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}
