import { local_path, type Lang } from '../links';
import { Reveal } from '../layout/reveal';

const TEXT = {
  en: {
    title: 'Build Kivo with us',
    lead: 'Share routines, swap prompts, ask questions and tell us what to build next. The community decides a good part of our roadmap.',
    community: 'Join the community',
    marketplace: 'Browse routines',
  },
  sv: {
    title: 'Bygg Kivo tillsammans med oss',
    lead: 'Dela rutiner, byt promptar, ställ frågor och berätta vad vi ska bygga härnäst. Communityn styr en stor del av vår färdplan.',
    community: 'Gå med i communityn',
    marketplace: 'Bläddra bland rutiner',
  },
} as const;

export function CommunityCall({ lang }: { lang: Lang }) {
  const text = TEXT[lang];
  return (
    <Reveal class="mk-section">
      <div class="mk-wrap">
        <div class="cta-box">
          <h2>{text.title}</h2>
          <p class="mk-lead">{text.lead}</p>
          <div class="cta-row">
            <a class="btn btn-primary btn-lg" href={local_path('/community', lang)}>
              {text.community}
            </a>
            <a class="btn btn-lg" href={local_path('/marketplace', lang)}>
              {text.marketplace}
            </a>
          </div>
        </div>
      </div>
    </Reveal>
  );
}
