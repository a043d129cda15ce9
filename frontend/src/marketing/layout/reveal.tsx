import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

// The share of a section that must be in view before it fades in.
export const REVEAL_THRESHOLD = 0.12;

interface RevealProps {
  id?: string;
  class?: string;
  label?: string;
  children: ComponentChildren;
}

// A section that fades in the first time enough of it is in view, and stays. It is visible as
// prerendered, so the page reads the same without scripts; it only hides itself once the page
// runs, and not at all for readers who asked for reduced motion.
export function Reveal({ id, class: extra, label, children }: RevealProps) {
  const box = useRef<HTMLElement>(null);
  const [state, set_state] = useState<'static' | 'waiting' | 'shown'>('static');

  useEffect(() => {
    const element = box.current;
    if (!element || typeof IntersectionObserver !== 'function') return;
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    set_state('waiting');
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        set_state('shown');
        observer.disconnect();
      },
      { threshold: REVEAL_THRESHOLD },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <section ref={box} id={id} aria-label={label} class={`reveal reveal-${state}${extra ? ` ${extra}` : ''}`}>
      {children}
    </section>
  );
}
