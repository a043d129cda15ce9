// The marketplace's words, in English and in Swedish.

export interface MarketTexts {
  path: string; // the page's own address
  community_path: string;
  seller_path: string;
  marketplace: string;
  community: string;
  my_purchases: string;
  sell: string;
  home: string;
  title: string;
  subtitle: string;
  search: string;
  search_label: string;
  sort_label: string;
  type_label: string;
  all: string;
  types: Record<string, string>;
  sorts: Record<string, string>;
  automations: (total: number) => string;
  empty_title: string;
  empty_text: string;
  start_selling: string;
  back: string;
  by: string;
  downloads: string;
  install_free: string;
  purchase: string;
  processing: string;
  installed: string;
  now_available: (title: string) => string;
  ready: string;
  open_kivo: string;
  continue_browsing: string;
  back_to_marketplace: string;
  no_purchases: string;
  browse_hint: string;
  browse: string;
  view: string;
  status_installed: string;
  purchase_failed: string;
  sign_in_first: string;
  content_loaded: (title: string) => string;
  free: string;
}

export const MARKET_EN: MarketTexts = {
  path: '/marketplace',
  community_path: '/community',
  seller_path: '/seller',
  marketplace: 'Marketplace',
  community: 'Community',
  my_purchases: ' My Purchases',
  sell: 'Sell on Kivo',
  home: 'Home',
  title: 'Kivo Marketplace',
  subtitle: 'Automations, presets, and AI agents built by the community',
  search: 'Search automations...',
  search_label: 'Search automations',
  sort_label: 'Sort',
  type_label: 'Type',
  all: 'All',
  types: { preset: 'Preset Pack', workflow: 'Workflow', agent: 'Agent Script' },
  sorts: { popular: 'Popular', newest: 'Newest', price: 'Price' },
  automations: (total) => `${total} automations`,
  empty_title: 'No listings yet',
  empty_text: 'Be the first to share an automation!',
  start_selling: 'Start selling',
  back: ' Back to marketplace',
  by: 'by ',
  downloads: 'downloads',
  install_free: 'Install Free',
  purchase: 'Purchase',
  processing: 'Processing...',
  installed: 'Installed!',
  now_available: (title) => `${title} is now available in your Kivo app.`,
  ready: 'Your purchase is ready in Kivo.',
  open_kivo: 'Open Kivo on your Mac to start using it.',
  continue_browsing: 'Continue Browsing',
  back_to_marketplace: ' Back to Marketplace',
  no_purchases: 'No purchases yet',
  browse_hint: 'Browse the marketplace to find automations',
  browse: 'Browse Marketplace',
  view: 'View',
  status_installed: 'Installed',
  purchase_failed: 'Purchase failed',
  sign_in_first: 'Purchase failed. Please sign in first.',
  content_loaded: (title) => `Content loaded: ${title}\n\nThis content is available in your Kivo app.`,
  free: 'Free',
};

export const MARKET_SV: MarketTexts = {
  path: '/sv/marketplace',
  community_path: '/sv/community',
  seller_path: '/sv/seller',
  marketplace: 'Marknadsplats',
  community: 'Community',
  my_purchases: ' Mina köp',
  sell: 'Sälj på Kivo',
  home: 'Hem',
  title: 'Kivo Marknadsplats',
  subtitle: 'Automationer, förinställningar och AI-agenter byggda av communityn',
  search: 'Sök automationer...',
  search_label: 'Sök automationer',
  sort_label: 'Sortera',
  type_label: 'Typ',
  all: 'Alla',
  types: { preset: 'Förinställningspaket', workflow: 'Arbetsflöde', agent: 'Agentskript' },
  sorts: { popular: 'Populära', newest: 'Nyaste', price: 'Pris' },
  automations: (total) => `${total} automationer`,
  empty_title: 'Inga annonser ännu',
  empty_text: 'Bli först med att dela en automation!',
  start_selling: 'Börja sälja',
  back: ' Tillbaka till marknadsplatsen',
  by: 'av ',
  downloads: 'nedladdningar',
  install_free: 'Installera gratis',
  purchase: 'Köp',
  processing: 'Bearbetar...',
  installed: 'Installerat!',
  now_available: (title) => `${title} finns nu i din Kivo-app.`,
  ready: 'Ditt köp är klart i Kivo.',
  open_kivo: 'Öppna Kivo på din Mac för att börja använda det.',
  continue_browsing: 'Fortsätt bläddra',
  back_to_marketplace: ' Tillbaka till marknadsplatsen',
  no_purchases: 'Inga köp ännu',
  browse_hint: 'Bläddra i marknadsplatsen för att hitta automationer',
  browse: 'Bläddra i marknadsplatsen',
  view: 'Visa',
  status_installed: 'Installerat',
  purchase_failed: 'Köpet misslyckades',
  sign_in_first: 'Köpet misslyckades. Logga in först.',
  content_loaded: (title) => `Innehåll laddat: ${title}\n\nInnehållet finns i din Kivo-app.`,
  free: 'Gratis',
};
