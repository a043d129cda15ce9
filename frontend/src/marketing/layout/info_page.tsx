import type { ComponentChildren } from 'preact';
import type { Lang } from '../links';
import { Footer } from './footer';
import { NavBar } from './nav_bar';

interface InfoPageProps {
  lang: Lang;
  kicker?: string;
  title: string;
  lead?: ComponentChildren;
  narrow?: boolean; // a page of running text: the heading keeps to the text's width
  children: ComponentChildren;
}

// The frame of the feature, legal and index pages: the navigation bar, a heading, the page's
// sections and the footer.
export function InfoPage({ lang, kicker, title, lead, narrow = false, children }: InfoPageProps) {
  return (
    <div class="mk">
      <NavBar lang={lang} />
      <main>
        <div class={`info-hero ${narrow ? 'mk-text' : 'mk-wrap'}`}>
          {kicker && <span class="mk-kicker">{kicker}</span>}
          <h1>{title}</h1>
          {lead && <p class="mk-lead">{lead}</p>}
        </div>
        {children}
      </main>
      <Footer lang={lang} />
    </div>
  );
}
