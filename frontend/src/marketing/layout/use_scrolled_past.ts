import { useEffect, useState } from 'preact/hooks';

// Whether the page has scrolled more than `offset` pixels; false until mounted.
export function use_scrolled_past(offset: number): boolean {
  const [past, set_past] = useState(false);
  useEffect(() => {
    const check = () => set_past(window.scrollY > offset);
    check();
    window.addEventListener('scroll', check, { passive: true });
    return () => window.removeEventListener('scroll', check);
  }, [offset]);
  return past;
}
