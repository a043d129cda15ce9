import { useEffect, useRef, useState } from 'preact/hooks';
import { Menu, X } from 'lucide-preact';
import { use_dialog } from '../../platform/dialog';
import { local_path, MAC_DOWNLOAD, type Lang } from '../links';
import { Brand } from './brand';
import { use_scrolled_past } from './use_scrolled_past';

// Past this many pixels of scrolling the bar stops being transparent.
export const NAV_OPAQUE_AFTER_PX = 32;

const TEXT = {
  en: {
    label: 'Main',
    links: [
      { href: '/privacy', label: 'Privacy' },
      { href: '/community', label: 'Community' },
      { href: '/dating', label: 'Dating' },
      { href: '/login', label: 'Login' },
    ],
    download: 'Download',
    open: 'Open menu',
    close: 'Close menu',
  },
  sv: {
    label: 'Huvudmeny',
    links: [
      { href: '/privacy', label: 'Integritet' },
      { href: '/community', label: 'Community' },
      { href: '/dating', label: 'Dejting' },
      { href: '/login', label: 'Logga in' },
    ],
    download: 'Ladda ner',
    open: 'Öppna menyn',
    close: 'Stäng menyn',
  },
} as const;

interface NavBarProps {
  lang: Lang;
  onDownload?: () => void;
}

// The bar of the landing pages and the information pages: fixed at the top, transparent until
// the page scrolls, with its links in a full-screen menu on narrow screens.
export function NavBar({ lang, onDownload }: NavBarProps) {
  const text = TEXT[lang];
  const opaque = use_scrolled_past(NAV_OPAQUE_AFTER_PX);
  const [menu_open, set_menu_open] = useState(false);
  const links = text.links.map((link) => ({ href: local_path(link.href, lang), label: link.label }));

  return (
    <header class={`nav-bar${opaque ? ' nav-bar-opaque' : ''}`}>
      <div class="nav-bar-inner">
        <Brand />
        <nav class="nav-bar-links" aria-label={text.label}>
          {links.map((link) => (
            <a key={link.href} href={link.href}>
              {link.label}
            </a>
          ))}
        </nav>
        <a class="btn btn-primary nav-bar-download" href={MAC_DOWNLOAD} onClick={onDownload}>
          {text.download}
        </a>
        <button type="button" class="nav-bar-menu-button" aria-label={text.open} aria-expanded={menu_open} onClick={() => set_menu_open(true)}>
          <Menu size={22} aria-hidden="true" />
        </button>
      </div>
      {menu_open && (
        <NavMenu label={text.label} closeLabel={text.close} links={links} download={text.download} onDownload={onDownload} onClose={() => set_menu_open(false)} />
      )}
    </header>
  );
}

interface NavMenuProps {
  label: string;
  closeLabel: string;
  links: Array<{ href: string; label: string }>;
  download: string;
  onDownload?: (() => void) | undefined;
  onClose: () => void;
}

// The narrow screen's menu: covers the window, and the page behind it does not scroll while it
// is open. Choosing a link closes it.
function NavMenu({ label, closeLabel, links, download, onDownload, onClose }: NavMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  use_dialog(box, onClose);
  useEffect(() => {
    const before = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = before;
    };
  }, []);

  return (
    <div class="nav-menu" role="dialog" aria-modal="true" aria-label={label} ref={box}>
      <div class="nav-menu-top">
        <span class="mk-brand">
          <span class="mk-brand-word">kivo</span>
          <span class="mk-brand-dot" aria-hidden="true" />
        </span>
        <button type="button" class="nav-bar-menu-button" aria-label={closeLabel} onClick={onClose}>
          <X size={24} aria-hidden="true" />
        </button>
      </div>
      <nav class="nav-menu-links" aria-label={label}>
        {links.map((link) => (
          <a key={link.href} href={link.href} onClick={onClose}>
            {link.label}
          </a>
        ))}
        <a
          class="btn btn-primary nav-menu-download"
          href={MAC_DOWNLOAD}
          onClick={() => {
            onDownload?.();
            onClose();
          }}
        >
          {download}
        </a>
      </nav>
    </div>
  );
}
