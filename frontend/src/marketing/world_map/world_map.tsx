import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { BadgeCheck, Heart, Pause, Play } from 'lucide-preact';
import type { Lang } from '../links';
import { CITIES, FEATURED_PROFILES, FEATURED_PROFILES_SV, OUTLINES, PLANE_HEIGHT, PLANE_WIDTH, type FeaturedProfile } from './map_data';
import { map_dots, type Dot } from './dots';
import { first_live_dots, next_live_dots, LIVE_CYCLE_MS, type LiveDots } from './live_dots';
import { card_placement, heart_point, type Point } from './placement';

// How long a card stays after the pointer leaves its heart, so the pointer can reach the card.
export const CARD_CLOSE_DELAY_MS = 300;

const TEXT = {
  en: { online: 'Online', introduce: 'Let Kivo introduce you →', verified: 'Verified', map: 'Kivo users around the world', pause: 'Pause the map', play: 'Play the map' },
  sv: { online: 'Online', introduce: 'Låt Kivo presentera er →', verified: 'Verifierad', map: 'Kivo-användare runt om i världen', pause: 'Pausa kartan', play: 'Spela upp kartan' },
} as const;

const GENDER_SIGN = { F: '♀', M: '♂' } as const;

// Live dots pulse in a few groups out of step with each other; animating a handful of groups
// instead of 300 circles keeps the map light to draw.
const PULSE_GROUPS = [0, 1, 2] as const;

let dots_made: Dot[] | null = null;
function all_dots(): Dot[] {
  dots_made ??= map_dots(CITIES);
  return dots_made;
}

// One path of zero-length strokes with round caps draws all 7874 plain dots in one element.
function dots_path(dots: readonly Dot[]): string {
  return dots.map((d) => `M${d.x.toFixed(1)} ${d.y.toFixed(1)}h0`).join('');
}

// The live dots are chosen once; they change every 400 ms only while `running`.
function use_live_dots(dot_count: number, running: boolean): LiveDots | null {
  const [state, set_state] = useState<LiveDots | null>(null);
  useEffect(() => set_state(first_live_dots(dot_count)), [dot_count]);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => set_state((now) => (now ? next_live_dots(now, dot_count) : now)), LIVE_CYCLE_MS);
    return () => clearInterval(timer);
  }, [dot_count, running]);
  return state;
}

// Whether the reader asked for reduced motion, following changes of the setting.
function use_reduced_motion(): boolean {
  const query = () => (typeof window === 'undefined' ? undefined : window.matchMedia?.('(prefers-reduced-motion: reduce)'));
  const [reduced, set_reduced] = useState(() => query()?.matches ?? false);
  useEffect(() => {
    const list = query();
    if (!list) return;
    const on_change = () => set_reduced(list.matches);
    on_change();
    list.addEventListener?.('change', on_change);
    return () => list.removeEventListener?.('change', on_change);
  }, []);
  return reduced;
}

// One pause for every map of the page, so a control in the hero stops the map behind it. It
// stills the page's other looping animations too (the hero's floating dots, the live counter's
// pulse): their style sheets pause them while the document carries `data-motion-paused`.
const motion = { paused: false, listeners: new Set<(paused: boolean) => void>() };

function use_map_paused(): [boolean, () => void] {
  const [paused, set_paused] = useState(motion.paused);
  useEffect(() => {
    motion.listeners.add(set_paused);
    set_paused(motion.paused);
    return () => void motion.listeners.delete(set_paused);
  }, []);
  const toggle = () => {
    motion.paused = !motion.paused;
    document.documentElement.toggleAttribute('data-motion-paused', motion.paused);
    for (const listener of motion.listeners) listener(motion.paused);
  };
  return [paused, toggle];
}

// Whether the map moves: never for a reader who asked for reduced motion, else until paused.
function use_map_moving(): boolean {
  const reduced = use_reduced_motion();
  const [paused] = use_map_paused();
  return !reduced && !paused;
}

// The control that stops and restarts the map's motion. There is nothing to stop under reduced
// motion, so it is not shown then; nor before the page has mounted.
export function MapPauseButton({ lang, class: extra }: { lang: Lang; class?: string }) {
  const [mounted, set_mounted] = useState(false);
  useEffect(() => set_mounted(true), []);
  const reduced = use_reduced_motion();
  const [paused, toggle] = use_map_paused();
  if (!mounted || reduced) return null;
  const label = paused ? TEXT[lang].play : TEXT[lang].pause;
  return (
    <button type="button" class={`world-map-pause${extra ? ` ${extra}` : ''}`} aria-label={label} title={label} onClick={toggle}>
      {paused ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
    </button>
  );
}

interface ShownProfile {
  profile: FeaturedProfile;
  text: Pick<FeaturedProfile, 'archetype' | 'bio' | 'interests' | 'cityLabel'>;
  heart: Point;
}

function shown_profiles(lang: Lang): ShownProfile[] {
  return FEATURED_PROFILES.map((profile) => {
    const city = CITIES.find((c) => c.id === profile.cityId)!;
    const text = lang === 'sv' ? FEATURED_PROFILES_SV[profile.cityId]! : profile;
    return { profile, text, heart: heart_point(profile, city) };
  });
}

interface WorldMapProps {
  lang: Lang;
  faint?: boolean; // the dots and outlines drawn at 28 % behind a page's hero
  // false: the page places the map's MapPauseButton itself (a hero's map reaches past the window)
  pause_control?: boolean;
}

// The world map with its dots, the live dots and hearts that change every 400 ms, and the
// featured profiles with their cards. Nothing is drawn before the page has mounted, so the
// prerendered page holds only the empty frame.
export function WorldMap({ lang, faint = false, pause_control = true }: WorldMapProps) {
  const [mounted, set_mounted] = useState(false);
  useEffect(() => set_mounted(true), []);
  return (
    <div class={`world-map${faint ? ' world-map-faint' : ''}`} data-drawn={mounted ? 'true' : 'false'}>
      {mounted && <MapDrawing lang={lang} />}
      {mounted && pause_control && <MapPauseButton lang={lang} />}
    </div>
  );
}

function MapDrawing({ lang }: { lang: Lang }) {
  const dots = all_dots();
  const path = useMemo(() => dots_path(dots), [dots]);
  const moving = use_map_moving();
  const live = use_live_dots(dots.length, moving);
  const profiles = useMemo(() => shown_profiles(lang), [lang]);
  const text = TEXT[lang];

  const [open, set_open] = useState<number | null>(null);
  const close_timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const keep_open = () => {
    if (close_timer.current !== null) clearTimeout(close_timer.current);
    close_timer.current = null;
  };
  const close_later = () => {
    keep_open();
    close_timer.current = setTimeout(() => set_open(null), CARD_CLOSE_DELAY_MS);
  };
  useEffect(() => keep_open, []);

  // A press anywhere but on a featured heart or the open card closes the card.
  useEffect(() => {
    if (open === null) return;
    const on_press = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (target?.closest?.('.map-profile, .map-card')) return;
      keep_open();
      set_open(null);
    };
    const on_key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') set_open(null);
    };
    document.addEventListener('pointerdown', on_press);
    document.addEventListener('keydown', on_key);
    return () => {
      document.removeEventListener('pointerdown', on_press);
      document.removeEventListener('keydown', on_key);
    };
  }, [open]);

  return (
    <div class={`world-map-box${moving ? '' : ' world-map-still'}`} data-moving={moving ? 'true' : 'false'}>
      {/* The still layer is drawn once; the live dots and hearts change on a layer of their own
          above it, so their animation never redraws the 7874 dots. */}
      <svg class="world-map-drawing world-map-layer" viewBox={`0 0 ${PLANE_WIDTH} ${PLANE_HEIGHT}`} role="img" aria-label={text.map} focusable="false">
        <g class="world-map-outlines">
          {OUTLINES.map((outline) => (
            <polygon key={outline.id} points={outline.points} />
          ))}
        </g>
        <path class="world-map-dots" d={path} />
      </svg>
      <svg class="world-map-drawing world-map-layer world-map-moving" viewBox={`0 0 ${PLANE_WIDTH} ${PLANE_HEIGHT}`} aria-hidden="true" focusable="false">
        <defs>
          <path id="map-heart" d="M0 1.6C-1.6 0.2-3 -0.9-3 -2.2C-3 -3.3-2.1-4-1.3-4C-0.7-4-0.2-3.7 0-3.2C0.2-3.7 0.7-4 1.3-4C2.1-4 3-3.3 3-2.2C3 -0.9 1.6 0.2 0 1.6Z" />
        </defs>
        {live && (
          <>
            {PULSE_GROUPS.map((group) => (
              <g key={group} class={`world-map-live world-map-live-${group}`}>
                {[...live.live]
                  .filter((index) => index % PULSE_GROUPS.length === group)
                  .map((index) => (
                    <circle key={index} cx={dots[index]!.x} cy={dots[index]!.y} r="2.2" />
                  ))}
              </g>
            ))}
            <g class="world-map-hearts">
              {[...live.hearts].map((index) => (
                <use key={index} href="#map-heart" x={dots[index]!.x} y={dots[index]!.y - 7} />
              ))}
            </g>
          </>
        )}
      </svg>
      {profiles.map((shown, index) => (
        <ProfileHeart
          key={shown.profile.cityId}
          shown={shown}
          open={open === index}
          cardText={text}
          onEnter={(event) => {
            if (event.pointerType === 'touch') return;
            keep_open();
            set_open(index);
          }}
          onLeave={close_later}
          onToggle={() => {
            keep_open();
            set_open((now) => (now === index ? null : index));
          }}
          onCardEnter={keep_open}
          onCardLeave={close_later}
        />
      ))}
    </div>
  );
}

interface ProfileHeartProps {
  shown: ShownProfile;
  open: boolean;
  cardText: (typeof TEXT)[Lang];
  onEnter: (event: PointerEvent) => void;
  onLeave: () => void;
  onToggle: () => void;
  onCardEnter: () => void;
  onCardLeave: () => void;
}

function ProfileHeart({ shown, open, cardText, onEnter, onLeave, onToggle, onCardEnter, onCardLeave }: ProfileHeartProps) {
  const { profile, text, heart } = shown;
  const card_id = `map-card-${profile.cityId}`;
  const sign = GENDER_SIGN[profile.gender];
  return (
    <>
      <button
        type="button"
        class={`map-profile${open ? ' map-profile-open' : ''}`}
        style={{ left: `${heart.x}%`, top: `${heart.y}%`, width: `${profile.size / 10}%` }}
        aria-expanded={open}
        aria-controls={card_id}
        aria-label={`${sign} ${text.archetype}, ${text.cityLabel}`}
        onPointerEnter={onEnter}
        onPointerLeave={onLeave}
        onClick={onToggle}
      >
        <span class="map-profile-ring" style={{ background: `linear-gradient(135deg, ${profile.gradient[0]}, ${profile.gradient[1]})` }}>
          <Heart class="map-profile-heart" aria-hidden="true" fill="currentColor" />
        </span>
        <span class="map-profile-label" aria-hidden="true">
          {sign} {text.archetype}
        </span>
      </button>
      {open && <ProfileCard id={card_id} shown={shown} cardText={cardText} onEnter={onCardEnter} onLeave={onCardLeave} />}
    </>
  );
}

interface ProfileCardProps {
  id: string;
  shown: ShownProfile;
  cardText: (typeof TEXT)[Lang];
  onEnter: () => void;
  onLeave: () => void;
}

function ProfileCard({ id, shown, cardText, onEnter, onLeave }: ProfileCardProps) {
  const { profile, text, heart } = shown;
  const placed = card_placement(heart);
  const position = placed.above ? { left: `${placed.left}%`, bottom: `${placed.bottom}%` } : { left: `${placed.left}%`, top: `${placed.top}%` };
  return (
    <a id={id} class="map-card" href="/dating" style={position} onPointerEnter={onEnter} onPointerLeave={onLeave}>
      <span class="map-card-head">
        <span class="map-card-sign" style={{ background: `linear-gradient(135deg, ${profile.gradient[0]}, ${profile.gradient[1]})` }} aria-hidden="true">
          {GENDER_SIGN[profile.gender]}
        </span>
        <span class="map-card-who">
          <span class="map-card-name">
            {text.archetype} <BadgeCheck class="map-card-verified" size={16} aria-label={cardText.verified} />
          </span>
          <span class="map-card-meta">{text.cityLabel}</span>
          <span class="map-card-meta">
            {profile.ageRange} · <span class="map-card-online">{cardText.online}</span>
          </span>
        </span>
      </span>
      <span class="map-card-bio">“{text.bio}”</span>
      <span class="map-card-interests">
        {text.interests.map((interest) => (
          <span key={interest} class="map-card-interest">
            {interest}
          </span>
        ))}
      </span>
      <span class="map-card-cta">{cardText.introduce}</span>
    </a>
  );
}
