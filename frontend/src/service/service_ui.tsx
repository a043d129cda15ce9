// Pieces every service page shares: the product word, the spinner, structured data for search
// engines, and links that the page handles in place.
import type { ComponentChildren } from 'preact';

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

// JSON for a data block: "<" and the line separators are written as escapes, so no service
// text inside can close the element or break the block.
export function data_block_text(data: unknown): string {
  return JSON.stringify(data)
    .replace(/</g, '\\u003c')
    .replace(/>/g, '\\u003e')
    .replace(/&/g, '\\u0026')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

export function StructuredData({ data }: { data: unknown }) {
  return <script type="application/ld+json" dangerouslySetInnerHTML={{ __html: data_block_text(data) }} />;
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
