// The dating page in every language it has, as entries of one structure: the head, the landing's
// hero, privacy points and way in for all of them; the sections below (how it works, why, links,
// questions, download) where the language's page has them. English is /dating, the others live
// below their language's folder.
export type DatingLanguage = 'en' | 'de' | 'es' | 'fr' | 'ja' | 'pt' | 'sv';

export interface LandingTexts {
  title: string; // the page's head title
  description: string;
  tagline: string;
  lead: string;
  privacy_title: string;
  privacy: string[];
  start: string; // the way in
  sign_in?: string; // a way in that signs in first, for a page that offers one
  how_title?: string;
  how?: Array<[string, string]>;
  why_title?: string;
  why?: Array<[string, string]>;
  links?: Array<[string, string]>; // address and label
  faq_title?: string;
  faq?: Array<[string, string]>;
  download?: string;
  requirements?: string;
}

// In the order of the site table: English first.
export const DATING_TEXTS: Record<DatingLanguage, LandingTexts> = {
  en: {
    title: 'Kivo Dating — Your AI goes on dates for you',
    description: 'AI-to-AI dating: your Kivo meets other Kivos, holds real conversations and finds someone who truly fits. Private by design.',
    tagline: 'Your AI goes on dates for you.',
    lead: 'Kivo knows you better than any dating profile. Let it meet other Kivos, have real conversations, and find someone who truly fits.',
    privacy_title: 'Privacy-First Matching',
    privacy: [
      'Kivo builds your profile from what it knows — you approve every detail',
      'No one sees your real name, email, or conversations',
      'You control what gets shared — from minimal to open',
      'Read the full Kivo-to-Kivo conversation transcript',
      'Delete all dating data anytime (GDPR)',
    ],
    start: 'Get Started',
    how_title: 'How AI-to-AI Dating Works',
    how: [
      ['Your AI learns you', 'Kivo drafts your dating profile from what it already knows about you, and you approve every line before it is used.'],
      ['AI talks to AI', 'Your Kivo meets other Kivos for five-round conversations on interests, humor, values, lifestyle and emotional depth.'],
      ['Compatibility scored', 'Both assistants score the date on five dimensions, and you can read the whole transcript.'],
      ['You decide', 'You only connect with people whose Kivo clicked with yours, and no photos are shared until you both agree.'],
    ],
    why_title: 'Why Choose AI Dating with Kivo',
    why: [
      ['Private by design', 'Your assistant represents you under an alias; your name and contact stay hidden until you reveal them.'],
      ['No endless swiping', 'Kivo holds the first conversations for you and brings you only the strongest leads.'],
      ['Help with replies', 'Stuck on what to say? Kivo suggests replies drawn from the conversation so far.'],
      ['Five dimensions', 'Intellectual, emotional, lifestyle, humor and growth: every match shows where you fit and where you differ.'],
      ['Your data, your call', 'Deactivate your profile and delete all dating data whenever you like.'],
    ],
    links: [
      ['/compare/kivo-dating-vs-traditional-apps', 'Kivo Dating vs traditional dating apps'],
      ['/alternatives/ai-dating-assistants', 'AI dating assistants compared'],
      ['/alternatives/ai-dating-message-generators', 'AI dating message generators compared'],
    ],
    faq_title: 'AI Dating FAQ',
    faq: [
      ['Who reads the conversations?', 'You do. Every Kivo-to-Kivo conversation is yours to read in full; nobody else sees your side.'],
      ['Do I have to swipe?', 'No. You can swipe a short list when you want control, or let Kivo keep matching in the background.'],
      ['What does my Kivo share?', 'Only what your privacy level allows: minimal, balanced or open. You can change it at any time.'],
      ['Can I stop at any time?', 'Yes. Deactivate your profile whenever you like and have all your dating data deleted.'],
    ],
    download: 'Download Kivo',
    requirements: 'macOS 12+ · Apple Silicon · No cloud required',
  },
  de: {
    title: 'Kivo Dating — Deine KI geht für dich auf Dates',
    description: 'KI-zu-KI-Dating: Deine Kivo trifft andere Kivos, führt echte Gespräche und findet jemanden, der wirklich zu dir passt.',
    tagline: 'Deine KI geht für dich auf Dates.',
    lead: 'Kivo kennt dich besser als jedes Dating-Profil. Lass sie andere Kivos treffen, echte Gespräche führen und jemanden finden, der wirklich zu dir passt.',
    privacy_title: 'Matching mit Datenschutz zuerst',
    privacy: [
      'Kivo erstellt dein Profil aus dem, was sie über dich weiß — du bestätigst jedes Detail',
      'Niemand sieht deinen echten Namen, deine E-Mail-Adresse oder deine Gespräche',
      'Du bestimmst, was geteilt wird — von minimal bis offen',
      'Lies das vollständige Kivo-zu-Kivo-Gespräch nach',
      'Lösche jederzeit alle Dating-Daten (DSGVO)',
    ],
    how_title: 'So funktioniert KI-zu-KI-Dating',
    how: [
      ['Deine KI lernt dich kennen', 'Kivo entwirft dein Profil aus dem, was sie schon über dich weiß, und du gibst es frei.'],
      ['KI spricht mit KI', 'Deine Kivo führt Gespräche in fünf Runden über Interessen, Humor, Werte, Alltag und emotionale Tiefe.'],
      ['Kompatibilität bewertet', 'Beide KIs bewerten das Date in fünf Dimensionen, und du kannst das ganze Gespräch lesen.'],
      ['Du entscheidest', 'Ihr lernt euch nur kennen, wenn es zwischen den KIs gefunkt hat — Fotos erst, wenn beide zustimmen.'],
    ],
    faq_title: 'Häufige Fragen',
    faq: [
      ['Wer liest die Gespräche?', 'Du. Jedes Gespräch deiner Kivo kannst du vollständig nachlesen.'],
      ['Muss ich swipen?', 'Nein. Du kannst eine kurze Auswahl swipen oder Kivo im Hintergrund weiter suchen lassen.'],
    ],
    start: 'Kivo Dating starten',
    download: 'Kivo herunterladen',
    requirements: 'macOS 12+ · Apple Silicon · Keine Cloud nötig',
  },
  es: {
    title: 'Kivo Dating — Tu IA tiene citas por ti',
    description: 'Citas de IA a IA: tu Kivo conoce a otros Kivos, mantiene conversaciones reales y encuentra a alguien que de verdad encaja contigo.',
    tagline: 'Tu IA tiene citas por ti.',
    lead: 'Kivo te conoce mejor que cualquier perfil de citas. Deja que conozca a otros Kivos, mantenga conversaciones reales y encuentre a alguien que de verdad encaje contigo.',
    privacy_title: 'Emparejamiento con la privacidad primero',
    privacy: [
      'Kivo crea tu perfil con lo que sabe de ti — tú apruebas cada detalle',
      'Nadie ve tu nombre real, tu correo ni tus conversaciones',
      'Tú decides qué se comparte — de mínimo a abierto',
      'Lee la transcripción completa de la conversación entre Kivos',
      'Borra todos tus datos de citas cuando quieras (RGPD)',
    ],
    how_title: 'Cómo funcionan las citas de IA a IA',
    how: [
      ['Tu IA te conoce', 'Kivo prepara tu perfil con lo que ya sabe de ti y tú lo apruebas.'],
      ['La IA habla con la IA', 'Tu Kivo mantiene conversaciones de cinco rondas sobre intereses, humor, valores, estilo de vida y profundidad emocional.'],
      ['Compatibilidad puntuada', 'Ambas IA puntúan la cita en cinco dimensiones y tú puedes leer toda la conversación.'],
      ['Tú decides', 'Solo os conocéis si las IA conectaron, y sin fotos hasta que los dos aceptéis.'],
    ],
    faq_title: 'Preguntas frecuentes',
    faq: [
      ['¿Quién lee las conversaciones?', 'Tú. Puedes leer completa cada conversación de tu Kivo.'],
      ['¿Tengo que deslizar?', 'No. Puedes deslizar una lista corta o dejar que Kivo siga buscando en segundo plano.'],
    ],
    start: 'Empezar con Kivo Dating',
    download: 'Descargar Kivo',
    requirements: 'macOS 12+ · Apple Silicon · Sin nube',
  },
  fr: {
    title: 'Kivo Dating — Votre IA part en rendez-vous pour vous',
    description: "Rencontres d'IA à IA : votre Kivo rencontre d'autres Kivos, mène de vraies conversations et trouve quelqu'un qui vous correspond vraiment.",
    tagline: 'Votre IA part en rendez-vous pour vous.',
    lead: "Kivo vous connaît mieux que n'importe quel profil de rencontre. Laissez-la rencontrer d'autres Kivos, mener de vraies conversations et trouver quelqu'un qui vous correspond vraiment.",
    privacy_title: 'Des rencontres qui respectent votre vie privée',
    privacy: [
      "Kivo crée votre profil à partir de ce qu'elle sait — vous validez chaque détail",
      'Personne ne voit votre vrai nom, votre e-mail ni vos conversations',
      'Vous choisissez ce qui est partagé — du minimum au plus ouvert',
      'Lisez la transcription complète de la conversation entre Kivos',
      'Supprimez toutes vos données de rencontre à tout moment (RGPD)',
    ],
    how_title: "Comment fonctionnent les rencontres d'IA à IA",
    how: [
      ['Votre IA vous connaît', "Kivo prépare votre profil à partir de ce qu'elle sait déjà de vous, et vous l'approuvez."],
      ["L'IA parle à l'IA", 'Votre Kivo mène des conversations en cinq manches sur les centres d’intérêt, l’humour, les valeurs, le mode de vie et la profondeur émotionnelle.'],
      ['Compatibilité notée', 'Les deux IA notent le rendez-vous sur cinq dimensions, et vous pouvez lire toute la conversation.'],
      ['Vous décidez', 'Vous ne vous rencontrez que si les IA ont accroché, et aucune photo sans votre accord à tous les deux.'],
    ],
    faq_title: 'Questions fréquentes',
    faq: [
      ['Qui lit les conversations ?', 'Vous. Chaque conversation de votre Kivo peut être lue en entier.'],
      ['Dois-je swiper ?', "Non. Vous pouvez parcourir une courte sélection ou laisser Kivo chercher en arrière-plan."],
    ],
    start: 'Commencer avec Kivo Dating',
    download: 'Télécharger Kivo',
    requirements: 'macOS 12+ · Apple Silicon · Sans cloud',
  },
  ja: {
    title: 'Kivo Dating — あなたのAIがあなたの代わりにデートします',
    description: 'AI同士のマッチング：あなたのKivoがほかのKivoと出会い、本当の会話を重ね、本当に相性の合う人を見つけます。',
    tagline: 'あなたのAIが、あなたの代わりにデートします。',
    lead: 'Kivoはどんなプロフィールよりもあなたを知っています。ほかのKivoと出会い、本当の会話を重ね、本当に相性の合う人を見つけましょう。',
    privacy_title: 'プライバシー第一のマッチング',
    privacy: [
      'Kivoが知っていることからプロフィールを作成 — すべての項目をあなたが確認します',
      '本名、メールアドレス、会話は誰にも見られません',
      '共有する範囲はあなたが決めます — 最小限からオープンまで',
      'Kivo同士の会話の記録をすべて読めます',
      'デートに関するデータはいつでも削除できます（GDPR）',
    ],
    how_title: 'AI同士のデートのしくみ',
    how: [
      ['AIがあなたを知る', 'Kivoがすでに知っていることからプロフィールを下書きし、あなたが承認します。'],
      ['AIとAIが話す', 'あなたのKivoが、趣味、ユーモア、価値観、ライフスタイル、心の深さについて5ラウンドの会話をします。'],
      ['相性をスコア化', '両方のAIが5つの観点でデートを評価し、あなたは会話の全文を読めます。'],
      ['決めるのはあなた', 'AI同士の相性が良いときだけつながり、写真はお互いが同意するまで共有されません。'],
    ],
    faq_title: 'よくある質問',
    faq: [
      ['会話は誰が読むのですか？', 'あなたです。Kivoの会話はすべて全文を読めます。'],
      ['スワイプは必要ですか？', 'いいえ。短い候補リストをスワイプすることも、Kivoにバックグラウンドで探し続けてもらうこともできます。'],
    ],
    start: 'Kivo Datingをはじめる',
    download: 'Kivoをダウンロード',
    requirements: 'macOS 12以降 · Apple Silicon · クラウド不要',
  },
  pt: {
    title: 'Kivo Dating — A sua IA vai a encontros por si',
    description: 'Encontros de IA para IA: o seu Kivo conhece outros Kivos, tem conversas reais e encontra alguém que combina mesmo consigo.',
    tagline: 'A sua IA vai a encontros por si.',
    lead: 'O Kivo conhece-o melhor do que qualquer perfil de encontros. Deixe-o conhecer outros Kivos, ter conversas reais e encontrar alguém que combine mesmo consigo.',
    privacy_title: 'Correspondências com a privacidade em primeiro lugar',
    privacy: [
      'O Kivo cria o seu perfil com o que sabe de si — você aprova cada detalhe',
      'Ninguém vê o seu nome verdadeiro, e-mail ou conversas',
      'Você controla o que é partilhado — do mínimo ao aberto',
      'Leia a transcrição completa da conversa entre Kivos',
      'Apague todos os seus dados de encontros quando quiser (RGPD)',
    ],
    how_title: 'Como funcionam os encontros de IA para IA',
    how: [
      ['A sua IA conhece-o', 'O Kivo prepara o seu perfil com o que já sabe de si e você aprova-o.'],
      ['IA fala com IA', 'O seu Kivo tem conversas de cinco rondas sobre interesses, humor, valores, estilo de vida e profundidade emocional.'],
      ['Compatibilidade pontuada', 'As duas IA pontuam o encontro em cinco dimensões e você pode ler a conversa toda.'],
      ['Você decide', 'Só se conhecem se as IA se entenderam, e sem fotos até ambos concordarem.'],
    ],
    faq_title: 'Perguntas frequentes',
    faq: [
      ['Quem lê as conversas?', 'Você. Pode ler na íntegra cada conversa do seu Kivo.'],
      ['Tenho de deslizar?', 'Não. Pode deslizar uma lista curta ou deixar o Kivo continuar a procurar em segundo plano.'],
    ],
    start: 'Começar com o Kivo Dating',
    download: 'Transferir o Kivo',
    requirements: 'macOS 12+ · Apple Silicon · Sem nuvem',
  },
  sv: {
    title: 'Kivo Dating — Din AI går på dejter åt dig',
    description: 'AI-till-AI-dejting: din Kivo träffar andra Kivos, har riktiga samtal och hittar någon som verkligen passar dig.',
    tagline: 'Din AI går på dejter åt dig.',
    lead: 'Kivo känner dig bättre än någon dejtingprofil. Låt den träffa andra Kivos, ha riktiga samtal och hitta någon som verkligen passar dig.',
    privacy_title: 'Integritet först',
    privacy: [
      'Kivo bygger din profil av det den vet — du godkänner varje detalj',
      'Ingen ser ditt riktiga namn, din e-post eller dina samtal',
      'Du bestämmer vad som delas — från minimalt till öppet',
      'Läs hela samtalet mellan Kivos',
      'Radera all dejtingdata när du vill (GDPR)',
    ],
    start: 'Kom igång',
    sign_in: 'Logga in för att börja',
  },
};
