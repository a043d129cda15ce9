// Pieces every service page shares: the product word, the spinner, structured data for search
// engines, and links that the page handles in place.
import type { ComponentChildren } from 'preact';
import { json_for_script } from '../site/meta';

export function BrandLink({ href = '/' }: { href?: string }) {
  return (
    <a class="svc-brand" href={href}>
      kivo<span class="svc-brand-dot" aria-hidden="true" />
    </a>
  );
}

export function Spinner({ label = 'Loading' }: { label?: string }) {
  return <div class="spinner svc-spinner" role="progressbar" aria-label={label} />;
}

export function InlineSpinner() {
  return <span class="svc-inline-spinner" aria-hidden="true" />;
}

export function StructuredData({ data }: { data: unknown }) {
  return <script type="application/ld+json" dangerouslySetInnerHTML={{ __html: json_for_script(data) }} />;
}

// A plain primary click (no modifier key) that the page may handle itself; every other click
// follows the link as the browser does.
export function is_plain_click(event: MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey && !event.defaultPrevented;
}

export function PageLink(props: { href: string; onNavigate: () => void; class?: string; children: ComponentChildren; 'aria-label'?: string }) {
  return (
    <a
      class={props.class}
      href={props.href}
      aria-label={props['aria-label']}
      onClick={(event) => {
        if (!is_plain_click(event)) return;
        event.preventDefault();
        props.onNavigate();
      }}
    >
      {props.children}
    </a>
  );
}

export function in_browser(): boolean {
  return typeof window !== 'undefined' && typeof document !== 'undefined';
}
