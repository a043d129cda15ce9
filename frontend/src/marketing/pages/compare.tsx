import { compare_index } from '../indexes/index_pages';

export const { meta, Page, sv } = compare_index();
