import {
  Apple,
  AppWindow,
  BellRing,
  Bot,
  Brain,
  Calendar,
  CalendarDays,
  Camera,
  CheckSquare,
  CircleCheck,
  CircleHelp,
  CircleX,
  Clock,
  Cloud,
  CloudSun,
  Coffee,
  Eye,
  EyeOff,
  FileText,
  Focus,
  GitBranch,
  GraduationCap,
  Hand,
  HardDrive,
  Headphones,
  HeartPulse,
  Image,
  Inbox,
  ListTree,
  Mail,
  MessageSquare,
  MessagesSquare,
  Mic,
  Monitor,
  MonitorSmartphone,
  Music,
  NotebookPen,
  ScrollText,
  ShieldCheck,
  Smartphone,
  Sparkles,
  Terminal,
  Timer,
  UserCheck,
  UserRound,
  Volume2,
  Zap,
} from 'lucide-preact';
import { LiveCounter, track_page } from '../../../platform/analytics';
import { CommunityCall } from '../../landing/community_call';
import { MarketplaceTeaser } from '../../landing/marketplace_teaser';
import { CardGrid, type GridCard } from '../../layout/card_grid';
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
  { icon: Mic, title: 'Röst', text: 'Prata med Kivo och hör svaret. Med väckningsordet lyssnar den efter sitt namn, på din dator.' },
  { icon: Inbox, title: 'En inkorg för allt', text: 'Meddelanden från chattappar, mejl och sms samlas på ett ställe, sammanfattade och besvarade.' },
  { icon: UserRound, title: 'En persona du kan redigera', text: 'Personligheten och kunskapen om dig finns i fyra filer: SOUL.md, USER.md, AGENTS.md och MEMORY.md.' },
];

const INTEGRATIONS: GridCard[] = [
  { icon: Mail, title: 'E-post', text: 'Sortera inkorgen, skriv svar och hitta rätt meddelande.' },
  { icon: CalendarDays, title: 'Kalender', text: 'Boka, flytta och förbered möten.' },
  { icon: Cloud, title: 'Molnlagring', text: 'Sök i och sammanfatta dokument var de än ligger.' },
  { icon: MessagesSquare, title: 'Teamchatt', text: 'Kom ikapp i kanaler och svara på omnämnanden.' },
  { icon: Headphones, title: 'Musiktjänst', text: 'Styr uppspelningen och bygg spellistor efter humör.' },
  { icon: GitBranch, title: 'Kodvärd', text: 'Granska pull requests och följ trasiga byggen.' },
  { icon: NotebookPen, title: 'Anteckningar', text: 'Spara idéer och ta fram det du skrev förut.' },
  { icon: CheckSquare, title: 'Uppgiftshanterare', text: 'Gör förfrågningar till uppgifter och håll dem i rörelse.' },
];

const STEPS = [
  ['Aktivera', 'Öppna Inställningar och slå på tjänsten du vill använda.'],
  ['Anslut', 'Logga in en gång i webbläsaren. Kivo sparar åtkomsten på din dator.'],
  ['Använd', 'Fråga bara. Kivo använder anslutningen när en förfrågan behöver den.'],
] as const;

const MESSAGING: GridCard[] = [
  { icon: UserCheck, title: 'Bara personer du väljer', text: 'Automatiska svar går bara till kontakter på din lista. Alla andra väntar på dig.' },
  { icon: Hand, title: 'Det personliga lämnas åt dig', text: 'Känsliga eller personliga meddelanden lämnas orörda, med en notis om att de väntar.' },
  { icon: Clock, title: 'Tysta timmar och gränser', text: 'Bestäm när Kivo får svara och hur många svar ett samtal får.' },
  { icon: Eye, title: 'Du ser allt', text: 'Varje svar Kivo skickade finns i loggen, med meddelandet det besvarade.' },
];

const REMOTE: GridCard[] = [
  { icon: Smartphone, title: 'Från mobilen', text: 'Öppna fjärrchatten i mobilens webbläsare och prata med Kivo på din dator.' },
  { icon: MonitorSmartphone, title: 'Från vilken webbläsare som helst', text: 'Para ihop en webbläsare en gång med en kod som visas på datorn.' },
  { icon: ShieldCheck, title: 'Bara ihopparade enheter', text: 'Bara enheter du har parat ihop når din assistent, och du kan ta bort dem när som helst.' },
];

const SAFETY: GridCard[] = [
  { icon: ListTree, title: 'Åtgärdslogg', text: 'Varje verktyg Kivo använt, med vad den ombads göra och vad som hände.' },
  { icon: HardDrive, title: 'Lokal bearbetning', text: 'Modeller, minnen och historik stannar på datorn om du inte väljer en molnmodell.' },
  { icon: EyeOff, title: 'Ingen telemetri', text: 'Appen skickar inga användningsdata. Vad du gör med Kivo är din sak.' },
];

const LEVELS = [
  { icon: CircleCheck, class: 'permission-allow', name: 'Tillåt alltid', text: 'För ofarliga verktyg du använder hela tiden, som väder och kalender.' },
  { icon: CircleHelp, class: 'permission-ask', name: 'Fråga varje gång', text: 'Kivo förklarar vad den vill göra och väntar på ditt ja – för att skicka, radera eller köra kommandon.' },
  { icon: CircleX, class: 'permission-deny', name: 'Neka alltid', text: 'Verktyg som Kivo aldrig får använda. Förfrågan nekas och nekandet loggas.' },
];

const STAGES = [
  { icon: Brain, name: 'Befästande', text: 'Medan du är borta sorterar Kivo dagen till bestående minnen och släpper det oviktiga.' },
  { icon: Eye, name: 'Observation', text: 'Medan du arbetar märker den vad du gör – bara om du tillåter det, och bara på din dator.' },
  { icon: Zap, name: 'Proaktiv handling', text: 'När något behöver dig varnar den eller förbereder nästa steg innan du frågar.' },
  { icon: GraduationCap, name: 'Lärande', text: 'Varje rättelse och preferens gör nästa svar bättre och kan träna en lokal modell.' },
];

const CAPABILITIES: GridCard[] = [
  { icon: MessageSquare, title: 'Meddelanden', text: 'Läs, sammanfatta och skicka från ett ställe.' },
  { icon: Music, title: 'Musik', text: 'Spela, pausa, hoppa och hitta rätt spellista.' },
  { icon: Calendar, title: 'Kalender', text: 'Se vad som är nästa och hitta en ledig tid.' },
  { icon: Coffee, title: 'Håll vaken', text: 'Hindra datorn från att somna under ett långt jobb.' },
  { icon: Volume2, title: 'Tal', text: 'Läs upp valfri text med en röst du väljer.' },
  { icon: BellRing, title: 'Anteckningar och påminnelser', text: 'Skriv en anteckning eller sätt en påminnelse i en mening.' },
  { icon: AppWindow, title: 'Fönster', text: 'Öppna, fokusera och ordna appar och fönster.' },
  { icon: FileText, title: 'Filer', text: 'Hitta, läs, skriv och städa filer och mappar.' },
  { icon: Timer, title: 'Timers', text: 'Ställ timers och larm med rösten eller text.' },
  { icon: HeartPulse, title: 'Systemhälsa', text: 'Batteri, disk, minne och nätverk i en blick.' },
  { icon: CloudSun, title: 'Väder', text: 'I dag och veckan som kommer, var du än är.' },
  { icon: Camera, title: 'Skärmbilder', text: 'Fånga skärmen och fråga om det som syns.' },
  { icon: Image, title: 'Bilder', text: 'Beskriv, skala om och konvertera bilder.' },
  { icon: Terminal, title: 'Skalkommandon', text: 'Kör kommandon säkert, med farliga spärrade.' },
  { icon: Focus, title: 'Fokusläge', text: 'Tysta aviseringar medan du koncentrerar dig.' },
  { icon: ScrollText, title: 'Skript', text: 'Automatisera appar med små skript som Kivo skriver.' },
];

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
            <CardGrid cards={INTEGRATIONS} columns={4} />
            <ol class="steps sv-steps">
              {STEPS.map(([step, text], index) => (
                <li key={step} class="mk-card">
                  <span class="step-number">{index + 1}</span>
                  <h3>{step}</h3>
                  <p class="mk-dim">{text}</p>
                </li>
              ))}
            </ol>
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
            <ul class="permission-levels">
              {LEVELS.map((level) => (
                <li key={level.name} class={`mk-card ${level.class}`}>
                  <span class="mk-card-icon" aria-hidden="true">
                    <level.icon size={20} />
                  </span>
                  <h3>{level.name}</h3>
                  <p class="mk-dim">{level.text}</p>
                </li>
              ))}
            </ul>
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Så fungerar det">
          <div class="mk-wrap">
            <span class="mk-kicker">Så fungerar det</span>
            <h2>En cykel som går dag och natt</h2>
            <p class="mk-lead">Fyra steg upprepas hela tiden. Tillsammans är de skälet till att Kivo blir mer användbar ju längre du använder den.</p>
            <ol class="cycle">
              {STAGES.map((stage, index) => (
                <li key={stage.name} class="mk-card">
                  <span class="mk-card-icon" aria-hidden="true">
                    <stage.icon size={20} />
                  </span>
                  <span class="cycle-stage">Steg {index + 1}</span>
                  <h3>{stage.name}</h3>
                  <p class="mk-dim">{stage.text}</p>
                </li>
              ))}
            </ol>
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Vanliga frågor">
          <div class="mk-text">
            <h2>Vanliga frågor</h2>
            <div class="faq">
              {QUESTIONS.map((q) => (
                <div class="faq-item" key={q.question}>
                  <h3>{q.question}</h3>
                  <p>{q.answer}</p>
                </div>
              ))}
            </div>
          </div>
        </Reveal>

        <Reveal class="mk-section" label="Förmågor">
          <div class="mk-wrap">
            <span class="mk-kicker">Förmågor</span>
            <h2>Sexton saker Kivo gör på din dator</h2>
            <CardGrid cards={CAPABILITIES} columns={4} />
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
