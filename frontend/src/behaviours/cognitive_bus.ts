// The page's cognitive event bus: the chat turn, the tool executor and the cognitive modules tell
// one another what happened. Handlers run synchronously on the publisher's call.

export type CognitiveEvent =
  | { type: 'user_activity'; activityType: string; timestamp: number }
  | { type: 'tool_outcome'; tool: string; success: boolean; durationMs: number }
  | { type: 'valence_shift'; polarity: number; arousal: number; trigger: string }
  | { type: 'circadian_phase'; phase: string; config: { phase: string; toneModifier: string } }
  | { type: 'social_state'; style: string; mood: string }
  | { type: 'habit_detected'; patternId: string; status: string }
  | { type: 'trust_change'; toolName: string; newPolicy: string; trustScore: number };

export type CognitiveEventType = CognitiveEvent['type'];

type Handler = (event: CognitiveEvent) => void;

export class CognitiveBus {
  private readonly handlers = new Map<string, Handler[]>();

  // `type` is an event type or "*" for every event.
  subscribe<T extends CognitiveEventType>(type: T, handler: (event: Extract<CognitiveEvent, { type: T }>) => void): () => void;
  subscribe(type: '*', handler: Handler): () => void;
  subscribe(type: string, handler: Handler): () => void {
    this.handlers.set(type, [...(this.handlers.get(type) ?? []), handler]);
    return () => this.handlers.set(type, (this.handlers.get(type) ?? []).filter((h) => h !== handler));
  }

  // Handlers of the event's own type first, then the "*" ones; a failing handler is skipped.
  publish(event: CognitiveEvent): void {
    for (const handler of [...(this.handlers.get(event.type) ?? []), ...(this.handlers.get('*') ?? [])]) {
      try {
        handler(event);
      } catch {
        // one module's fault stays its own
      }
    }
  }
}

// The one bus of the page.
export const PAGE_BUS = new CognitiveBus();

export const subscribe_cognitive: CognitiveBus['subscribe'] = PAGE_BUS.subscribe.bind(PAGE_BUS) as CognitiveBus['subscribe'];

export function publish_cognitive(event: CognitiveEvent): void {
  PAGE_BUS.publish(event);
}

export function emit_user_activity(kind: string = 'message'): void {
  publish_cognitive({ type: 'user_activity', activityType: kind, timestamp: Date.now() });
}

export function emit_tool_outcome(tool: string, success: boolean, durationMs: number): void {
  publish_cognitive({ type: 'tool_outcome', tool, success, durationMs });
}
