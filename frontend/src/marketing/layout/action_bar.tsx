import type { ComponentChildren } from 'preact';
import { Brand } from './brand';

// The plain bar of the comparison, list and article pages: the product word and one button.
export function ActionBar({ children }: { children: ComponentChildren }) {
  return (
    <header class="action-bar">
      <div class="action-bar-inner">
        <Brand />
        {children}
      </div>
    </header>
  );
}
