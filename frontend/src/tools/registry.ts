// Tool registry: the tools the model may call, and the sections of the system prompt that list
// them. No tool is registered yet, so the prompt lists none.
export function tool_prompt_sections(): string[] {
  return [];
}
