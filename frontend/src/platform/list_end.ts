// Where a scrolled list's view stands at its true end: its scroll height less its view, whatever
// stands below its last item (its padding, what follows the items).
export const end_of = (box: Element): number => Math.max(0, box.scrollHeight - box.clientHeight);

// The page's own smooth scroll of a list to its true end.
export function scroll_smoothly_to_end(box: Element): void {
  box.scrollTo?.({ top: end_of(box), behavior: 'smooth' });
}
