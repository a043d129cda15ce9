// What the screens may claim about where the user's data goes. Under the routing switch's "Local"
// nothing leaves the machine and each screen keeps its own words; under "Auto" and "Cloud" a
// message may be answered by a hosted model, which receives the conversation, the memory context
// and tool results, so no screen may say that nothing leaves.
export type Routing = 'auto' | 'local' | 'cloud';

export const CLOUD_AWARE_TEXTS = {
  composer: 'Kivo answers on this computer when it can; messages sent to a cloud model carry this conversation and your memory context.',
  privacy_box:
    'Kivo runs on your machine. With routing on Auto or Cloud, messages sent to a cloud model carry the conversation, your memory context and tool results; set routing to Local to keep everything on this device.',
  screen: 'Kivo runs on your computer; only messages answered by a cloud model leave it.',
} as const;

export type CloudAwareText = keyof typeof CLOUD_AWARE_TEXTS;

// The screen's own text under "Local", else the cloud-aware text of its kind.
export function privacy_claim(routing: Routing, local_text: string, kind: CloudAwareText): string {
  return routing === 'local' ? local_text : CLOUD_AWARE_TEXTS[kind];
}
