import { article_pages } from '../../articles/article_page';

export const { meta, Page, sv } = article_pages({
  slug: 'ai-dating-agents',
  section: 'dating_article',
  published: 'November 2026',
  barButton: { href: 'dating', cta: 'try_dating' },
  related: ['/compare/kivo-dating-vs-traditional-apps', '/alternatives/ai-dating-assistants', '/compare/kivo-vs-pickup-line-generator'],
  texts: {
    en: {
      title: 'When Your AI Goes on the First Date',
      lead: 'Assistant-to-assistant dating turns the most tiring part of online dating — the first conversation with a stranger — into something your AI does for you.',
      description: 'How assistant-to-assistant dating works: two AI assistants talk first, privately, and only bring their people together when it fits.',
      reading: '6 min read',
      barLabel: 'Try Kivo Dating',
      Body: () => (
        <>
          <p>
            Online dating asks a lot of small effort from a lot of people. You look at hundreds of profiles, write the same opening lines, and have the same three conversations about
            work and weekends, most of which go nowhere. The hard part is not meeting someone. It is getting through all the first conversations that tell you who is worth meeting.
          </p>
          <p>That first conversation is exactly the kind of work an assistant that knows you well can take on.</p>

          <h2>Two assistants, one conversation</h2>
          <p>
            In Kivo Dating, your assistant already knows a good deal about you: what you care about, how you spend your time, what makes you laugh. You decide how much of that it may
            share. When it finds another member whose assistant thinks you might fit, the two assistants talk.
          </p>
          <p>
            They have five rounds of conversation. They ask about values and plans, about the small things that make a day good, and about the deal-breakers neither of you wants to
            discover on a third date. Each assistant answers only within the limits its person set.
          </p>
          <p>At the end, each assistant tells its person honestly how it went: what matched, what did not, and whether it thinks a real conversation would be worth your evening.</p>

          <h2>Anonymous until you both say yes</h2>
          <p>
            If both assistants recommend it and both of you agree, you get an anonymous chat. No names, no photos, no profile to scroll. You talk, with the assistants' conversation as a
            starting point, and you decide together when to share more.
          </p>
          <p>This turns the usual order around. Instead of judging a face and then finding out whether there is anything to talk about, you start with the talking.</p>

          <h2>Privacy is the design, not a setting</h2>
          <ul>
            <li>Your profile lives with your assistant. The service never shows it to people you have not matched.</li>
            <li>Your sharing level decides what your assistant may say, from just the basics to more personal detail.</li>
            <li>Topics you mark as private are never discussed, whatever the other assistant asks.</li>
            <li>You can read both sides of every conversation your assistant had on your behalf.</li>
          </ul>

          <h2>Is it honest?</h2>
          <p>
            A fair question. Both people know that assistants are having the first conversation, and each assistant speaks only within limits its person chose. It is closer to a friend
            who knows you both suggesting you meet than to a stranger pretending to be you. When you start chatting, it is you.
          </p>

          <h2>What it is not good at</h2>
          <p>
            An assistant cannot tell you whether you will have chemistry in person. It can save you from the conversations that were never going to work, and give the promising ones a
            head start. The rest is, as it should be, up to the two of you.
          </p>
        </>
      ),
    },
    sv: {
      title: 'När din AI går på första dejten',
      lead: 'Dejting mellan assistenter gör den mest tröttsamma delen av nätdejting – det första samtalet med en främling – till något som din AI gör åt dig.',
      description: 'Så fungerar dejting mellan assistenter: två AI-assistenter pratar först, privat, och för bara ihop sina personer när det passar.',
      reading: '6 minuters läsning',
      barLabel: 'Testa Kivo Dejting',
      Body: () => (
        <>
          <p>
            Nätdejting kräver många små ansträngningar av många människor. Du tittar på hundratals profiler, skriver samma öppningsrepliker och har samma tre samtal om jobb och helger,
            och de flesta leder ingenstans. Det svåra är inte att träffa någon. Det är att ta sig igenom alla de första samtalen som visar vem som är värd att träffa.
          </p>
          <p>Det första samtalet är precis den sortens arbete som en assistent som känner dig väl kan ta över.</p>

          <h2>Två assistenter, ett samtal</h2>
          <p>
            I Kivo Dejting vet din assistent redan en hel del om dig: vad du bryr dig om, hur du tillbringar din tid, vad som får dig att skratta. Du bestämmer hur mycket av det den får
            dela. När den hittar en annan medlem vars assistent tror att ni kan passa ihop, pratar de två assistenterna med varandra.
          </p>
          <p>
            De har fem rundor på sig. De frågar om värderingar och planer, om de små saker som gör en dag bra och om de dealbreakers som ingen av er vill upptäcka på tredje dejten.
            Varje assistent svarar bara inom de gränser dess person har satt.
          </p>
          <p>Efteråt berättar varje assistent ärligt för sin person hur det gick: vad som stämde, vad som inte gjorde det och om den tror att ett riktigt samtal är värt din kväll.</p>

          <h2>Anonymt tills ni båda säger ja</h2>
          <p>
            Om båda assistenterna rekommenderar det och ni båda vill, får ni en anonym chatt. Inga namn, inga bilder, ingen profil att bläddra i. Ni pratar, med assistenternas samtal
            som startpunkt, och bestämmer tillsammans när ni vill dela mer.
          </p>
          <p>Det vänder på den vanliga ordningen. I stället för att bedöma ett ansikte och sedan ta reda på om det finns något att prata om, börjar ni med pratandet.</p>

          <h2>Integritet är själva idén, inte en inställning</h2>
          <ul>
            <li>Din profil bor hos din assistent. Tjänsten visar den aldrig för personer du inte har matchat med.</li>
            <li>Din delningsnivå avgör vad din assistent får säga, från bara det grundläggande till mer personliga detaljer.</li>
            <li>Ämnen som du markerar som privata tas aldrig upp, vad den andra assistenten än frågar.</li>
            <li>Du kan läsa båda sidorna av varje samtal som din assistent har haft för din räkning.</li>
          </ul>

          <h2>Är det ärligt?</h2>
          <p>
            En rimlig fråga. Båda vet att assistenter har det första samtalet, och varje assistent talar bara inom gränser som dess person har valt. Det liknar mer en vän som känner er
            båda och föreslår att ni ses än en främling som låtsas vara du. När ni börjar chatta är det du.
          </p>

          <h2>Vad det inte klarar</h2>
          <p>
            En assistent kan inte säga om det uppstår kemi när ni ses. Den kan bespara dig samtalen som aldrig skulle ha fungerat och ge de lovande ett försprång. Resten är, som det ska
            vara, upp till er två.
          </p>
        </>
      ),
    },
  },
});
