// Orchestration call: complex local requests handed to the native multi-agent orchestration.
// Not built yet: no request counts as complex, so the chat turn streams every local answer.
export interface OrchestrationOutcome {
  taskId: string;
  subtaskResults: Array<{ description: string; [field: string]: unknown }>;
  finalResponse: string;
  agentsUsed: number;
  durationMs: number;
}

export function is_complex_request(_text: string): boolean {
  return false;
}

export async function orchestrate_request(_text: string): Promise<OrchestrationOutcome> {
  throw new Error('Orchestration is not available in this build yet.');
}
