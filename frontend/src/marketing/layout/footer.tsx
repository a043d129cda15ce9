import { local_path, type Lang } from '../links';

const TEXT = {
  en: {
    made_in: 'Made in Stockholm, Sweden',
    label: 'Site',
    links: [
      ['/community', 'Community'],
      ['/dating', 'Dating'],
      ['/marketplace', 'Marketplace'],
      ['/privacy', 'Privacy'],
      ['/terms', 'Terms'],
    ],
    more: [
      ['/features', 'Features'],
      ['/compare', 'Compare'],
      ['/alternatives', 'Alternatives'],
      ['/articles', 'Articles'],
    ],
  },
  sv: {
    made_in: 'Skapad i Stockholm',
    label: 'Webbplatsen',
    links: [
      ['/community', 'Community'],
      ['/dating', 'Dejting'],
      ['/marketplace', 'Marknadsplats'],
      ['/privacy', 'Integritet'],
      ['/terms', 'Villkor'],
    ],
    more: [
      ['/features', 'Funktioner'],
      ['/compare', 'Jämförelser'],
      ['/alternatives', 'Alternativ'],
      ['/articles', 'Artiklar'],
    ],
  },
} as const;

export function Footer({ lang }: { lang: Lang }) {
  const text = TEXT[lang];
  const link = ([path, label]: readonly [string, string]) => (
    <a key={path} href={local_path(path, lang)}>
      {label}
    </a>
  );
  return (
    <footer class="site-footer">
      <div class="site-footer-inner">
        <div class="site-footer-brand">
          <span class="mk-brand-word">kivo</span>
          <span class="site-footer-place">{text.made_in}</span>
        </div>
        <nav class="site-footer-nav" aria-label={text.label}>
          <div class="site-footer-links">{text.links.map(link)}</div>
          <div class="site-footer-links site-footer-more">{text.more.map(link)}</div>
        </nav>
      </div>
    </footer>
  );
}
