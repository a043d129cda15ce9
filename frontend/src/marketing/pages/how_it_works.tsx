import { CYCLE_STAGES } from '../cards/how_it_works';
import { cards_in, CycleList, FaqList } from '../layout/card_grid';
import { InfoPage } from '../layout/info_page';
import { marketing_meta } from '../page_meta';
import { faq_page, type Faq } from '../structured_data';

const QUESTIONS: Faq[] = [
  { question: 'Where does Kivo keep what it learns?', answer: 'In a folder in your home directory, in local databases and plain files. Nothing is uploaded.' },
  { question: 'Can I see and change its memories?', answer: 'Yes. The memory panel lists what Kivo remembers by category, and you can remove anything. Its lasting notes are plain files you can edit.' },
  { question: 'How does it learn from mistakes?', answer: 'When you correct an answer, Kivo records the correction and uses it the next time. Over time the corrections can be used to fine-tune a local model.' },
  { question: 'Does it need the internet?', answer: 'No. With a local model everything works offline. Integrations and hosted models need a connection when you use them.' },
  { question: 'Does it run when the window is closed?', answer: 'Closing the window only hides it. Kivo keeps running in the tray so background tasks and briefings continue.' },
];

export const meta = marketing_meta(
  '/how-it-works',
  'How Kivo works',
  "Kivo's cycle of four stages — consolidation, observation, proactive action and learning — and answers to common questions.",
  [faq_page(QUESTIONS)],
);

const STAGES = cards_in(CYCLE_STAGES, 'en');

export function Page() {
  return (
    <InfoPage lang="en" kicker="How it works" title="A cycle that runs day and night" lead="Four stages repeat all the time. Together they are why Kivo gets more useful the longer you use it.">
      <div class="mk-wrap">
        <CycleList stages={STAGES} stage={(n) => `Stage ${n}`} heading="h2" heading_class="index-card-title" />
      </div>
      <section class="info-section" aria-labelledby="questions">
        <div class="mk-text">
          <h2 id="questions">Questions and answers</h2>
          <FaqList questions={QUESTIONS} />
        </div>
      </section>
    </InfoPage>
  );
}
