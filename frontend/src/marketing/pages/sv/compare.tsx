import { CompareIndex, compare_index_meta } from '../../indexes/index_pages';

export const meta = compare_index_meta('sv');

export function Page() {
  return <CompareIndex lang="sv" />;
}
