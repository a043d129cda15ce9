import { alternatives_index } from '../indexes/index_pages';

export const { meta, Page, sv } = alternatives_index();
