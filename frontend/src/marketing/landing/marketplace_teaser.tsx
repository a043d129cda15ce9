import { PackageOpen, Sparkles, Upload, Wallet } from 'lucide-preact';
import { local_path, type Lang } from '../links';
import { Reveal } from '../layout/reveal';

const TEXT = {
  en: {
    kicker: 'Marketplace',
    before: 'Your routines are worth',
    word: 'money',
    lead: 'Turn the workflows you taught Kivo into routines other people can install in one click, and earn from every sale.',
    figures: [
      ['70%', 'of every sale goes to you'],
      ['1 click', 'to publish a routine'],
      ['0 lines', 'of code needed'],
    ],
    steps: [
      ['Create', 'Teach Kivo a routine in plain words, from a morning briefing to an inbox clean-up.'],
      ['Publish', 'Give it a name, a price and a short description. Kivo packages it for you.'],
      ['Earn', 'Other members install it in one click. You are paid for every sale.'],
    ],
    listing: { title: 'Morning Briefing Pro', by: 'by a community member', price: '$4.99', rating: '4.8 · 212 installs', about: 'Weather, calendar, unread messages and the three tasks that matter, read aloud at 7:30.' },
    cta: 'Visit the marketplace',
  },
  sv: {
    kicker: 'Marknadsplats',
    before: 'Dina rutiner är värda',
    word: 'pengar',
    lead: 'Gör arbetsflödena du har lärt Kivo till rutiner som andra kan installera med ett klick – och tjäna på varje försäljning.',
    figures: [
      ['70 %', 'av varje försäljning går till dig'],
      ['1 klick', 'för att publicera en rutin'],
      ['0 rader', 'kod behövs'],
    ],
    steps: [
      ['Skapa', 'Lär Kivo en rutin med vanliga ord, från en morgonbriefing till en inkorgsstädning.'],
      ['Publicera', 'Ge den ett namn, ett pris och en kort beskrivning. Kivo paketerar den åt dig.'],
      ['Tjäna', 'Andra medlemmar installerar den med ett klick. Du får betalt för varje försäljning.'],
    ],
    listing: { title: 'Morgonbriefing Pro', by: 'av en communitymedlem', price: '49 kr', rating: '4,8 · 212 installationer', about: 'Väder, kalender, olästa meddelanden och de tre uppgifter som betyder mest, upplästa klockan 7.30.' },
    cta: 'Besök marknadsplatsen',
  },
} as const;

const STEP_ICONS = [Sparkles, Upload, Wallet];

export function MarketplaceTeaser({ lang }: { lang: Lang }) {
  const text = TEXT[lang];
  return (
    <Reveal class="mk-section">
      <div class="mk-wrap mk-teaser">
        <div class="mk-teaser-copy">
          <span class="mk-kicker">{text.kicker}</span>
          <h2>
            {text.before} <span class="mk-highlight">{text.word}</span>
          </h2>
          <p class="mk-lead">{text.lead}</p>
          <dl class="mk-teaser-figures">
            {text.figures.map(([figure, label]) => (
              <div key={figure}>
                <dt>{figure}</dt>
                <dd>{label}</dd>
              </div>
            ))}
          </dl>
          <ol class="mk-teaser-steps">
            {text.steps.map(([step, about], index) => {
              const Icon = STEP_ICONS[index]!;
              return (
                <li key={step}>
                  <span class="mk-card-icon" aria-hidden="true">
                    <Icon size={18} />
                  </span>
                  <span>
                    <strong>{step}</strong> {about}
                  </span>
                </li>
              );
            })}
          </ol>
          <a class="btn btn-primary btn-lg" href={local_path('/marketplace', lang)}>
            {text.cta}
          </a>
        </div>
        <div class="mk-teaser-card mk-card" aria-hidden="true">
          <span class="mk-card-icon">
            <PackageOpen size={20} />
          </span>
          <strong class="mk-teaser-card-title">{text.listing.title}</strong>
          <span class="mk-dim mk-small">{text.listing.by}</span>
          <p>{text.listing.about}</p>
          <div class="mk-teaser-card-foot">
            <span class="mk-teaser-price">{text.listing.price}</span>
            <span class="mk-dim mk-small">★ {text.listing.rating}</span>
          </div>
        </div>
      </div>
    </Reveal>
  );
}
