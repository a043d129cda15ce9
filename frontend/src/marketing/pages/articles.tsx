import { articles_index } from '../indexes/index_pages';

export const { meta, Page, sv } = articles_index();
