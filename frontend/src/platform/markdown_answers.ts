// What the page and its Markdown worker say to each other (markdown_offload.ts, markdown_worker.ts).
import type { MarkdownDraft, MarkdownPart } from './markdown';

export interface MarkdownJob {
  id: number;
  text: string;
  draft: MarkdownDraft | null; // null: from the text's start
  budget: number; // characters of source read for each answer
}

export type ToMarkdownWorker = { start: MarkdownJob } | { cancel: number };

// What a job has rendered so far: the parts from index `from` on are replaced by `parts`, those
// before it stay as they are. `kept`: the first of `parts` is the block in pieces that stands at
// `from`, grown, and holds only its pieces after the first `kept` the page has (a long block is
// sent by what it gained, not whole again each time). `failed`: the text needs the page (its
// sanitiser) after all; the page renders it from where it handed it over. `tail`: the parts of the
// text's last blocks, from `at` in its source on, sent before all others where the job starts from
// the text's start and those blocks read the same apart from it; the job's other answers then
// render the text before `at`, and its parts and these make up the whole.
export type FromMarkdownWorker =
  | { id: number; from: number; kept: number; parts: MarkdownPart[]; done: boolean }
  | { id: number; tail: MarkdownPart[]; at: number }
  | { id: number; failed: true };

export type BlockPart = Exclude<MarkdownPart, string>;
export const pieces_of = (part: BlockPart) => (part.kind === 'table' ? part.bodies : part.chunks);

// The page's side: `parts` with an answer applied.
export function apply_answer(parts: MarkdownPart[], answer: { from: number; kept: number; parts: MarkdownPart[] }): MarkdownPart[] {
  const next = answer.parts.slice();
  const first = next[0];
  const grown = parts[answer.from];
  if (answer.kept > 0 && typeof first === 'object' && typeof grown === 'object' && first.kind === grown.kind) {
    const kept = pieces_of(grown).slice(0, answer.kept);
    next[0] = first.kind === 'table' ? { ...first, bodies: [...kept, ...first.bodies] } : { ...first, chunks: [...kept, ...first.chunks] };
  }
  return [...parts.slice(0, answer.from), ...next];
}
