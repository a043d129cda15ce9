import { ArticlesIndex, articles_index_meta } from '../../indexes/index_pages';

export const meta = articles_index_meta('sv');

export function Page() {
  return <ArticlesIndex lang="sv" />;
}
