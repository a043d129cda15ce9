// Cognitive state modules, initialised once per page life in a fixed order.
export const COGNITIVE_MODULES = [
  'circadian',
  'valence',
  'attention',
  'social',
  'habits',
  'confidence',
  'metacognition',
  'curiosity',
] as const;

let initialised = false;

export function init_cognitive_modules(init: (name: string) => void = () => {}): void {
  if (initialised) return;
  initialised = true;
  for (const name of COGNITIVE_MODULES) {
    try {
      init(name);
    } catch (error) {
      console.warn(`[Kivo CognitiveCore] ${name} failed to init:`, error);
    }
  }
}
