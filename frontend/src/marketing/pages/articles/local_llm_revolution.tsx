import { article_pages } from '../../articles/article_page';

export const { meta, Page, sv } = article_pages({
  slug: 'local-llm-revolution',
  section: 'local_llm_article',
  published: 'November 2026',
  barButton: { href: 'download', cta: 'download' },
  related: ['/alternatives/local-ai-agents', '/compare/kivo-vs-desktop-chat-app', '/compare/kivo-vs-autonomous-cloud-agent'],
  texts: {
    en: {
      title: 'The Local LLM Revolution',
      lead: 'Language models that run on your own computer have become good enough for most everyday work. That changes what an assistant can be.',
      description: 'Why local language models are replacing hosted ones for everyday work: privacy, cost, speed and an assistant that can act on your own machine.',
      reading: '7 min read',
      barLabel: 'Download Free',
      Body: () => (
        <>
          <p>
            For a few years, using a capable language model meant sending your words to someone else's data centre. The best models were far too large for a personal computer, and the
            small ones were toys. That is no longer true.
          </p>
          <p>
            Today's small and medium models, running on a recent laptop, write, summarise, translate, answer questions about your documents and call tools reliably. They are not the
            largest models in the world, but for most of what people actually ask an assistant, they are enough.
          </p>

          <h2>Why it matters where the model runs</h2>
          <h3>Privacy</h3>
          <p>
            An assistant is only useful if it knows your work: your files, your notes, your calendar, your half-written emails. Sending all of that to a hosted service is a big ask. A
            local model reads it on your machine and nothing leaves.
          </p>
          <h3>Cost</h3>
          <p>
            A hosted model charges for every word in and out. An assistant that works in the background, re-reading notes overnight or running a long task step by step, would run up a
            real bill. On your own computer the marginal cost is electricity.
          </p>
          <h3>Speed and availability</h3>
          <p>A local model answers without a network round trip, works on a train or a plane, and is never down because a service is busy.</p>

          <h2>From chat window to assistant that acts</h2>
          <p>
            The bigger change is what becomes possible when the model sits next to your files and apps. It can search your code, check your calendar, draft a reply in your mail app and
            set a reminder, all in one request, with each step checked against the permissions you set.
          </p>
          <p>
            It can also work while you do not: consolidate the day's notes into lasting memories, prepare a morning briefing and continue long tasks from a saved checkpoint. That is the
            idea behind Kivo.
          </p>

          <h2>When a hosted model still wins</h2>
          <ul>
            <li>Very hard reasoning, where the largest models are clearly better.</li>
            <li>Very long documents that do not fit a small model's context.</li>
            <li>Older computers without the memory for a good local model.</li>
          </ul>
          <p>
            A sensible assistant uses both. Kivo picks a local model by default and routes a request to a hosted model only when it needs one, and only when you have allowed it.
          </p>

          <h2>Getting started</h2>
          <p>
            You need a Mac with Apple Silicon, a local model server and a few gigabytes of disk space. Kivo sets up a model for you on first start, then chooses between a fast, a balanced
            and a powerful local model depending on the task.
          </p>
        </>
      ),
    },
    sv: {
      title: 'Revolutionen för lokala språkmodeller',
      lead: 'Språkmodeller som körs på din egen dator har blivit tillräckligt bra för det mesta vardagsarbetet. Det förändrar vad en assistent kan vara.',
      description: 'Varför lokala språkmodeller ersätter molnmodeller för vardagsarbete: integritet, kostnad, snabbhet och en assistent som kan agera på din egen dator.',
      reading: '7 minuters läsning',
      barLabel: 'Ladda ner gratis',
      Body: () => (
        <>
          <p>
            I några år betydde en kapabel språkmodell att du skickade dina ord till någon annans datacenter. De bästa modellerna var alldeles för stora för en vanlig dator, och de små
            var leksaker. Så är det inte längre.
          </p>
          <p>
            Dagens små och medelstora modeller skriver, sammanfattar, översätter, svarar på frågor om dina dokument och anropar verktyg pålitligt på en modern bärbar dator. De är inte
            världens största modeller, men för det mesta som människor faktiskt ber en assistent om räcker de.
          </p>

          <h2>Varför det spelar roll var modellen körs</h2>
          <h3>Integritet</h3>
          <p>
            En assistent är bara användbar om den känner ditt arbete: dina filer, dina anteckningar, din kalender, dina halvskrivna mejl. Att skicka allt det till en molntjänst är mycket
            begärt. En lokal modell läser det på din dator och ingenting lämnar den.
          </p>
          <h3>Kostnad</h3>
          <p>
            En molnmodell tar betalt för varje ord in och ut. En assistent som arbetar i bakgrunden, läser om anteckningar under natten eller kör en lång uppgift steg för steg, skulle
            dra på sig en ordentlig räkning. På din egen dator är merkostnaden elen.
          </p>
          <h3>Snabbhet och tillgänglighet</h3>
          <p>En lokal modell svarar utan nätverksfördröjning, fungerar på tåget eller planet och ligger aldrig nere för att en tjänst är överbelastad.</p>

          <h2>Från chattfönster till en assistent som agerar</h2>
          <p>
            Den större förändringen är vad som blir möjligt när modellen sitter bredvid dina filer och appar. Den kan söka i din kod, kolla kalendern, skriva ett svar i mejlappen och
            sätta en påminnelse – allt i en och samma förfrågan, med varje steg prövat mot de behörigheter du har satt.
          </p>
          <p>
            Den kan också arbeta när du inte gör det: befästa dagens anteckningar till bestående minnen, förbereda en morgonbriefing och fortsätta långa uppgifter från en sparad
            kontrollpunkt. Det är idén bakom Kivo.
          </p>

          <h2>När en molnmodell fortfarande vinner</h2>
          <ul>
            <li>Riktigt svåra resonemang, där de största modellerna är klart bättre.</li>
            <li>Mycket långa dokument som inte ryms i en liten modells kontext.</li>
            <li>Äldre datorer utan minne för en bra lokal modell.</li>
          </ul>
          <p>En förnuftig assistent använder båda. Kivo väljer en lokal modell som standard och skickar en förfrågan till en molnmodell bara när det behövs, och bara när du har tillåtit det.</p>

          <h2>Kom igång</h2>
          <p>
            Du behöver en Mac med Apple Silicon, en lokal modellserver och några gigabyte diskutrymme. Kivo sätter upp en modell åt dig vid första starten och väljer sedan mellan en
            snabb, en balanserad och en kraftfull lokal modell beroende på uppgiften.
          </p>
        </>
      ),
    },
  },
});
