// A row of tabs over one panel of content; arrow keys move between the tabs.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';

export interface TabItem<T extends string> {
  id: T;
  label: string;
}

export function Tabs<T extends string>(props: { name: string; tabs: ReadonlyArray<TabItem<T>>; current: T; onSelect: (id: T) => void; children: ComponentChildren }) {
  const list = useRef<HTMLDivElement>(null);
  const on_key = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft') return;
    const at = props.tabs.findIndex((t) => t.id === props.current);
    const next = props.tabs[(at + (event.key === 'ArrowRight' ? 1 : props.tabs.length - 1)) % props.tabs.length]!;
    event.preventDefault();
    props.onSelect(next.id);
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-tab="${next.id}"]`)?.focus());
  };
  return (
    <div class="ptabs">
      <div class="pn-ptabs-list" role="tablist" aria-label={props.name} ref={list} onKeyDown={on_key}>
        {props.tabs.map((tab) => (
          <button
            type="button"
            role="tab"
            key={tab.id}
            id={`${props.name}-tab-${tab.id}`}
            data-tab={tab.id}
            class={`pn-ptab ${tab.id === props.current ? 'pn-ptab-active' : ''}`}
            aria-selected={tab.id === props.current}
            tabIndex={tab.id === props.current ? 0 : -1}
            onClick={() => props.onSelect(tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-labelledby={`${props.name}-tab-${props.current}`} class="ptabs-panel">
        {props.children}
      </div>
    </div>
  );
}
