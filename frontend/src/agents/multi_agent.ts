// In-page multi-agent team. Not built yet: no message needs the team.
export interface AgentContext {
  persona: string;
  memoryContext: string;
  dreamContext: string;
  observerContext: string;
}

// The team's final response and its badge fields, as they go on the assistant message.
export interface AgentAnswer {
  content: string;
  [badge: string]: unknown;
}

export function needs_multi_agent(_text: string): boolean {
  return false;
}

export async function run_agent_team(_text: string, _context: AgentContext, _on_status: (status: string) => void): Promise<AgentAnswer> {
  throw new Error('The agent team is not available in this build yet.');
}
