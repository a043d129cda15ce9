import { describe, expect, it } from 'vitest';
import { COMPARISON_CARDS, RANKED_LIST_LINKS, related_comparisons } from './links';

const paths = (links: Array<{ path: string }>) => links.map((link) => link.path);

describe('related comparisons', () => {
  it('start from a fixed list of the 11 comparisons and the 4 ranked lists', () => {
    expect(COMPARISON_CARDS.en).toHaveLength(11);
    expect(RANKED_LIST_LINKS.en).toHaveLength(4);
    expect(related_comparisons('en', 'Nothing Of The Sort')).toHaveLength(15);
  });

  it('leave out the page of the voice assistant on its own page', () => {
    const related = related_comparisons('en', 'Built-in Voice Assistant');
    expect(related).toHaveLength(14);
    expect(paths(related)).not.toContain('/compare/kivo-vs-built-in-voice-assistant');
  });

  it("keep the dating comparison's own page, since no label names traditional dating apps", () => {
    const related = related_comparisons('en', 'Traditional Dating Apps');
    expect(related).toHaveLength(15);
    expect(paths(related)).toContain('/compare/kivo-dating-vs-traditional-apps');
  });

  it('leave out every link that names the competitor, whatever the case', () => {
    const related = related_comparisons('en', 'terminal CODE agent');
    expect(paths(related)).not.toContain('/compare/kivo-vs-terminal-code-agent');
    expect(paths(related)).not.toContain('/alternatives/terminal-code-agent-alternatives');
    expect(related).toHaveLength(13);
  });

  it('apply the same rule to the Swedish labels and links', () => {
    const related = related_comparisons('sv', 'Inbyggd röstassistent');
    expect(related).toHaveLength(14);
    expect(paths(related)).not.toContain('/sv/compare/kivo-vs-built-in-voice-assistant');
    expect(paths(related).every((path) => path.startsWith('/sv/'))).toBe(true);
    expect(related_comparisons('sv', 'Vanliga dejtingappar')).toHaveLength(15);
  });

  it('list the same pages in both languages', () => {
    const english = [...COMPARISON_CARDS.en, ...RANKED_LIST_LINKS.en].map((link) => `/sv${link.path}`);
    expect([...COMPARISON_CARDS.sv, ...RANKED_LIST_LINKS.sv].map((link) => link.path)).toEqual(english);
  });
});
