// The texts of a candidate's card, for service candidates and example profiles alike.
import { shown_percent } from '../platform/shown_numbers';
import type { DiscoverProfile } from './dating_types';

type CardProfile = Partial<DiscoverProfile>;

const PREVIEW_LIMIT = 220;

export function fit_percent(profile: CardProfile): number | null {
  return typeof profile.pre_score === 'number' && Number.isFinite(profile.pre_score) ? shown_percent(profile.pre_score) : null;
}

function trait_label(name: string): string {
  return name
    .replace(/_/g, ' ')
    .split(' ')
    .map((word) => (word ? word[0]!.toUpperCase() + word.slice(1) : word))
    .join(' ');
}

// The strongest traits first; equal values keep their order (the sort is stable).
export function personality_cues(profile: CardProfile, n = 3): string[] {
  const traits = profile.personality_traits ?? {};
  const value = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return Object.entries(traits)
    .sort((a, b) => value(b[1]) - value(a[1]))
    .slice(0, n)
    .map(([name]) => trait_label(name));
}

export function preview_text(profile: CardProfile): string {
  const bio = (profile.kivo_bio ?? '').trim();
  // Cut by code points, so a character outside the basic plane is never split in half.
  if (bio) return Array.from(bio).slice(0, PREVIEW_LIMIT).join('');
  const cues = personality_cues(profile);
  if (cues.length > 0) return `Kivo reads ${profile.display_alias ?? ''} as ${cues.join(', ')}.`;
  const values = profile.values ?? [];
  if (values.length > 0) return `Strong signal around ${values.slice(0, 3).join(', ')}.`;
  return 'Kivo flagged this profile for a closer look.';
}

export function share_label(share_level: string | null | undefined): string {
  if (share_level === 'minimal') return 'Minimal share';
  if (share_level === 'open') return 'Open share';
  return 'Balanced share';
}

// Month and day in the user's locale ("Mar 4"); nothing for a text that is not a date.
export function short_date(date: string, locale?: string): string {
  const time = new Date(date);
  if (Number.isNaN(time.getTime())) return '';
  return time.toLocaleDateString(locale, { month: 'short', day: 'numeric' });
}
