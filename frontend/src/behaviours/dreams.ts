// Dream consolidation and the morning briefing.
import type { AlertCard } from './heartbeat';

export function start_dreams(): () => void {
  return () => {};
}

// The stored briefing of last night's dream, as an alert card, or nothing.
export function check_morning_briefing(): AlertCard | null {
  return null;
}

export interface DreamMemory {
  id: string;
  timestamp: number; // epoch ms
  summary: string;
  entities: string[];
  importance: number; // 0 to 10
  decayFactor?: number; // 0 to 1; absent counts as 1
  lastAccessed?: number; // epoch ms
  [field: string]: unknown;
}

export interface GraphNode {
  displayName: string;
  category: string;
  mentionCount: number;
  relatedMemoryIds: string[];
  [field: string]: unknown;
}

// Nodes by the lowercased, trimmed entity; an edge joins two node keys.
export interface DreamGraph {
  nodes: Map<string, GraphNode>;
  edges: Array<{ from: string; to: string; [field: string]: unknown }>;
}

// The idle timer of the dream cycles, restarted by every chat message; no cycles run yet.
export function restart_dream_timer(): void {}

// The newest stored dream memories, newest first; none until the dream cycles exist.
export function load_dream_memories(_count = 50): DreamMemory[] {
  return [];
}

// Writes back the newest memories after the chat reinforced some of them.
export function replace_newest_dream_memories(_memories: DreamMemory[]): void {}

export function dream_graph(): DreamGraph {
  return { nodes: new Map(), edges: [] };
}
