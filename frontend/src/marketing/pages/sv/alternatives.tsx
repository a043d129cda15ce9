import { AlternativesIndex, alternatives_index_meta } from '../../indexes/index_pages';

export const meta = alternatives_index_meta('sv');

export function Page() {
  return <AlternativesIndex lang="sv" />;
}
