import type { PageMeta } from '../site/meta';

// The metadata of a marketing page: every one of them is for search engines.
export function marketing_meta(path: string, title: string, description: string, structured_data?: readonly object[]): PageMeta {
  const meta: PageMeta = { path, title, description, robots: 'index, follow' };
  if (structured_data && structured_data.length > 0) meta.structured_data = structured_data;
  return meta;
}
