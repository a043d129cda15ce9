// Tool loops: the local model's native tool calls, and the tool tags in any reply. The tool
// registry is not built yet, so there is no native loop and no tag is run.
import type { ChatRequestMessage } from '../chat/local_model';

export type NativeLoopEvent =
  | { type: 'text'; content: string }
  | { type: 'tool_call'; name: string }
  | { type: 'tool_result'; requestedTool: string }
  | { type: 'done'; content: string; usedTools: boolean };

export interface NativeLoopOptions {
  model: string;
  system: string;
  signal: AbortSignal;
  port: number;
}

// The loop's events, or null where there is no loop to run.
export function run_native_tool_loop(_messages: ChatRequestMessage[], _options: NativeLoopOptions): AsyncGenerator<NativeLoopEvent> | null {
  return null;
}

export interface XmlLoopTurn {
  user_text: string;
  target: 'local' | 'cloud';
  model: string;
  port: number;
  system: string;
  signal: AbortSignal;
  reply: string;
  show: (content: string) => void;
  set_focused: () => void;
}

// Runs the tags of a finished reply and answers the reply as it then stands.
export async function run_xml_tool_loop(turn: XmlLoopTurn): Promise<string> {
  return turn.reply;
}
