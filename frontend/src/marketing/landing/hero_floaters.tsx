// A few slow dots drifting over the hero's map; pure decoration.
const FLOATERS = [
  { left: 12, top: 30, size: 6, delay: 0 },
  { left: 28, top: 68, size: 4, delay: 2.5 },
  { left: 47, top: 22, size: 5, delay: 5 },
  { left: 66, top: 74, size: 7, delay: 1.2 },
  { left: 83, top: 38, size: 4, delay: 3.8 },
  { left: 91, top: 62, size: 5, delay: 6.1 },
];

export function HeroFloaters() {
  return (
    <div class="hero-floaters" aria-hidden="true">
      {FLOATERS.map((f) => (
        <span key={`${f.left}-${f.top}`} style={{ left: `${f.left}%`, top: `${f.top}%`, width: `${f.size}px`, height: `${f.size}px`, animationDelay: `${f.delay}s` }} />
      ))}
    </div>
  );
}
