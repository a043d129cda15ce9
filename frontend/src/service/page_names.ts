// The service pages' HTML entries, by the name the site table and the prerenderer know them by
// (the page's path below the export folder, without ".html"). Read by vite.config.ts, so this
// file imports nothing.
export const SERVICE_PAGE_NAMES = [
  'chat',
  'marketplace',
  'seller',
  'community',
  'kivonet',
  'kivonet/invite',
  'sv/marketplace',
  'sv/seller',
  'sv/community',
  'admin',
] as const;
