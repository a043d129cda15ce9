import { Apple, Bot, Brain, Eye, Inbox, Mic, Monitor, Sparkles, UserRound } from 'lucide-preact';
import { LiveCounter, track_page } from '../../../platform/analytics';
import { CommunityCall } from '../../landing/community_call';
import { MarketplaceTeaser } from '../../landing/marketplace_teaser';
import { INTEGRATIONS, CONNECT_STEPS } from '../../cards/integrations';
import { AUTO_REPLY_SAFEGUARDS, REMOTE_ACCESS } from '../../cards/messaging';
import { SAFETY_PILLARS, PERMISSION_LEVELS } from '../../cards/safety';
import { CYCLE_STAGES } from '../../cards/how_it_works';
import { CAPABILITIES } from '../../cards/capabilities';
import { CardGrid, cards_in, CycleList, FaqList, PermissionLevels, StepList, type GridCard } from '../../layout/card_grid';
import { Footer } from '../../layout/footer';
import { NavBar } from '../../layout/nav_bar';
import { Reveal } from '../../layout/reveal';
import { MAC_DOWNLOAD, WINDOWS_DOWNLOAD } from '../../links';
import { marketing_meta } from '../../page_meta';
import { faq_page, how_to, organization, software_application, type Faq } from '../../structured_data';
import { WorldMap } from '../../world_map/world_map';

const COUNTER_LABEL = 'registrerade Kivo-användare';

const DESCRIPTION =
  'Kivo är en lokal AI-assistent för datorn. Den drömmer över din dag medan du sover, märker vad du arbetar med och agerar åt dig – privat, på din egen dator.';

const QUESTIONS: Faq[] = [
  {
    question: 'Skickar Kivo mina samtal till molnet?',
    answer: 'Nej. Kivo kör sina modeller på din egen dator och sparar samtal, minnen och filer där. En molnmodell används bara om du slår på den.',
  },
  {
    question: 'Vad behöver jag för att köra Kivo?',
    answer: 'En Mac med Apple Silicon och macOS 12 eller senare, eller en Windowsdator, och en lokal modellserver som Kivo hjälper dig att sätta upp.',
  },
  { question: 'Kostar Kivo något?', answer: 'Nej. Assistenten är gratis att ladda ner och använda. Dejting och vissa rutiner på marknadsplatsen är frivilliga betaltillägg.' },
  {
    question: 'Vad betyder det att Kivo drömmer?',
    answer: 'När datorn står still går Kivo igenom dagen: den sorterar det den har lärt sig, kopplar ihop relaterade minnen och förbereder en kort briefing till morgonen.',
  },
  { question: 'Fungerar Kivo utan internet?', answer: 'Ja, med en lokal modell fungerar allt offline. Integrationer och molnmodeller behöver en anslutning när du använder dem.' },
  { question: 'Kan jag se vad Kivo har gjort?', answer: 'Ja. Varje åtgärd hamnar i åtgärdsloggen, med vad den ombads göra och vad som hände.' },
];

const INSTALL_STEPS = ['Ladda ner Kivo för Mac eller Windows.', 'Installera och starta Kivo.', 'Låt Kivo sätta upp en lokal modell, och säg hej.'];

export const meta = marketing_meta('/sv/landing', 'Kivo — en AI som drömmer, observerar och agerar', DESCRIPTION, [
  software_application(DESCRIPTION, 'sv'),
  organization(),
  how_to('Så installerar du Kivo', INSTALL_STEPS, 'sv'),
  faq_page(QUESTIONS),
]);

const FEATURES: GridCard[] = [
  { icon: Brain, title: 'Drömmer medan du är borta', text: 'När datorn vilar befäster Kivo dagen till bestående minnen och väcker dig med en briefing.' },
  { icon: Eye, title: 'Märker vad du gör', text: 'Om du vill noterar Kivo vad du arbetar med och föreslår nästa steg – lokalt på din dator.' },
  { icon: Bot, title: 'Ett team av agenter', text: 'Stora uppgifter delas upp mellan agenter som arbetar sida vid sida på din lokala modell.' },
  { icon: Sparkles, title: 'Proaktiv, inte påträngande', text: 'Regelbundna kontroller av meddelanden, kalender och batteri – en varning bara när något behöver dig.' },
  { icon: Mic, title: 'Röst', text: 'Prata med Kivo och hör svaret. Med väckningsordet lyssnar den efter sitt namn; webbmotorns taltjänst som hör det kan skicka ljud över nätverket.' },
  { icon: Inbox, title: 'En inkorg för allt', text: 'Meddelanden från chattappar, mejl och sms samlas på ett ställe, sammanfattade och besvarade.' },
  { icon: UserRound, title: 'En persona du kan redigera', text: 'Personligheten och kunskapen om dig finns i fyra filer: SOUL.md, USER.md, AGENTS.md och MEMORY.md.' },
];

const SERVICES = cards_in(INTEGRATIONS, 'sv');

const STEPS = CONNECT_STEPS.sv!;

const MESSAGING = cards_in(AUTO_REPLY_SAFEGUARDS, 'sv');

const REMOTE = cards_in(REMOTE_ACCESS, 'sv');

const SAFETY = cards_in(SAFETY_PILLARS, 'sv');

const LEVELS = cards_in(PERMISSION_LEVELS, 'sv');

const STAGES = cards_in(CYCLE_STAGES, 'sv');

const CAPABILITY_CARDS = cards_in(CAPABILITIES, 'sv');

export function Page() {
  track_page();
  return (
    <div class="mk">
      <NavBar lang="sv" />
      <main>
        <section class="hero hero-plain">
          <div class="hero-content mk-wrap">
            <h1>
              En AI som <span class="mk-highlight">drömmer</span>,<br />
              observerar och agerar.
            </h1>
            <p class="mk-lead">Lokal först. Privat från grunden. Arbetar över natten. Känns levande.</p>
            <div class="cta-row hero-actions">
              <a class="btn btn-primary btn-lg" href={MAC_DOWNLOAD}>
                <Apple size={18} aria-hidden="true" /> Ladda ner för Mac
              </a>
              <a class="btn btn-lg" href={WINDOWS_DOWNLOAD}>
                <Monitor size={18} aria-hidden="true" /> Ladda ner för Windows
              </a>
            </div>
            <LiveCounter label={COUNTER_LABEL} />
          </div>
        </section>

        <Reveal class="mk-section" label="Funktioner">
          <div class="mk-wrap">
            <span class="mk-kicker">Funktioner</span>
            <h2>En assistent som minns, märker och agerar</h2>
            <p class="mk-lead">Kivo är mer än ett chattfönster. De här förmågorna gör att den känns mindre som ett verktyg och mer som en kollega som aldrig glömmer.</p>
            <CardGrid cards={FEATURES} columns={3} />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Integrationer">
          <div class="mk-wrap">
            <span class="mk-kicker">Integrationer</span>
            <h2>Anslut tjänsterna du redan använder</h2>
            <p class="mk-lead">Ett klick per tjänst. Kivo använder en anslutning bara när en förfrågan behöver den, och varje användning loggas.</p>
            <CardGrid cards={SERVICES} columns={4} />
            <StepList steps={STEPS} class="steps sv-steps" />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Meddelanden">
          <div class="mk-wrap">
            <span class="mk-kicker">Meddelanden</span>
            <h2>Automatiska svar, med skyddsräcken</h2>
            <p class="mk-lead">
              ”Jag är tio minuter sen”, ”Ja, torsdag funkar”, ”Tack, fick det”. Kivo skriver svar i din stil och skickar dem till de kontakter och den sortens meddelanden du tillåter.
            </p>
            <CardGrid cards={MESSAGING} columns={4} />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Fjärrstyrning">
          <div class="mk-wrap">
            <span class="mk-kicker">Fjärrstyrning</span>
            <h2>Din dator i fickan</h2>
            <p class="mk-lead">Assistenten bor på din dator, men du behöver inte sitta framför den.</p>
            <CardGrid cards={REMOTE} columns={3} />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Säkerhet">
          <div class="mk-wrap">
            <span class="mk-kicker">Säkerhet</span>
            <h2>Genomskinlig från grunden, under din kontroll</h2>
            <p class="mk-lead">En assistent som agerar på din dator måste förtjäna ditt förtroende. Så här gör Kivo.</p>
            <CardGrid cards={SAFETY} columns={3} />
            <h3 class="sv-subhead">Tre behörighetsnivåer för varje verktyg</h3>
            <PermissionLevels levels={LEVELS} />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Så fungerar det">
          <div class="mk-wrap">
            <span class="mk-kicker">Så fungerar det</span>
            <h2>En cykel som går dag och natt</h2>
            <p class="mk-lead">Fyra steg upprepas hela tiden. Tillsammans är de skälet till att Kivo blir mer användbar ju längre du använder den.</p>
            <CycleList stages={STAGES} stage={(n) => `Steg ${n}`} heading="h3" />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Vanliga frågor">
          <div class="mk-text">
            <h2>Vanliga frågor</h2>
            <FaqList questions={QUESTIONS} />
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Förmågor">
          <div class="mk-wrap">
            <span class="mk-kicker">Förmågor</span>
            <h2>Sexton saker Kivo gör på din dator</h2>
            <CardGrid cards={CAPABILITY_CARDS} columns={4} />
          </div>
        </Reveal>

        <MarketplaceTeaser lang="sv" />

        <Reveal class="mk-section" label="Världen">
          <div class="mk-wrap sv-map">
            <div class="mk-center">
              <h2>Kivo-användare över hela världen</h2>
              <p class="mk-lead">Peka på ett hjärta för att se vem som letar. Alla profiler på kartan är påhittade exempel.</p>
            </div>
            <WorldMap lang="sv" />
            <div class="mk-center sv-map-counter">
              <LiveCounter label={COUNTER_LABEL} />
            </div>
          </div>
        </Reveal>

        <CommunityCall lang="sv" />
      </main>
      <Footer lang="sv" />
    </div>
  );
}
