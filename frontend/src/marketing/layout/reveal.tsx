import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

// How much of a section must have come into view before it fades in, in CSS pixels: a fixed
// amount rather than a share of the section, so a tall section in a short window (a phone
// held sideways, a page zoomed to 400 %) still appears. A section shorter than this appears once
// it is wholly in view.
export const REVEAL_PX = 40;

// Whether a section whose box is `top`/`height` in a window `view_height` high has come far
// enough into view, or has already been scrolled past.
export function reveal_due(top: number, height: number, view_height: number): boolean {
  return top <= view_height - Math.min(REVEAL_PX, Math.max(0, height));
}

interface RevealProps {
  id?: string;
  class?: string;
  label?: string;
  children: ComponentChildren;
}

// A section that fades in the first time enough of it is in view, and stays. It is visible as
// prerendered, so the page reads the same without scripts; it only hides itself once the page
// runs, and not at all for readers who asked for reduced motion. Position is checked on every
// scroll and resize (once per frame), so a jump past a section shows it too.
export function Reveal({ id, class: extra, label, children }: RevealProps) {
  const box = useRef<HTMLElement>(null);
  const [state, set_state] = useState<'static' | 'waiting' | 'shown'>('static');

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    let frame = 0;
    const check = () => {
      frame = 0;
      const rect = element.getBoundingClientRect();
      if (!reveal_due(rect.top, rect.height, window.innerHeight)) return;
      set_state('shown');
      stop();
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    const stop = () => {
      window.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    };
    set_state('waiting');
    window.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    schedule();
    return stop;
  }, []);

  return (
    <section ref={box} id={id} aria-label={label} class={`reveal reveal-${state}${extra ? ` ${extra}` : ''}`}>
      {children}
    </section>
  );
}
