// The seller dashboard's words, in English and in Swedish.

export interface SellerTexts {
  marketplace_path: string;
  sell_title: string;
  sign_in_text: string;
  sign_in: string;
  become: string;
  become_text: string;
  display_name: string;
  bio: string;
  website: string;
  register: string;
  stripe_note: string;
  dashboard: string;
  marketplace: string;
  new_listing: string;
  listings: string;
  sales: string;
  earnings: string;
  my_listings: string;
  no_listings: string;
  downloads: string;
  create_listing: string;
  title: string;
  description: string;
  type_label: string;
  types: Record<string, string>;
  price: string;
  category: string;
  choose_category: string;
  categories: Record<string, string>;
  content: string;
  cancel: string;
  publish: string;
  free: string;
}

export const SELLER_EN: SellerTexts = {
  marketplace_path: '/marketplace',
  sell_title: 'Sell on Kivo',
  sign_in_text: 'Sign in to create and sell automations',
  sign_in: 'Sign in',
  become: 'Become a Kivo Seller',
  become_text: 'Share automations, earn money. Industry-leading commission rates.',
  display_name: 'Display Name',
  bio: 'Bio (optional)',
  website: 'Website (optional)',
  register: 'Register as Seller',
  stripe_note: "You'll be redirected to Stripe to set up payouts after registration.",
  dashboard: 'Seller Dashboard',
  marketplace: 'Marketplace',
  new_listing: ' New Listing',
  listings: ' Listings',
  sales: ' Sales',
  earnings: ' Earnings',
  my_listings: 'My Listings',
  no_listings: 'No listings yet. Create your first one!',
  downloads: ' downloads',
  create_listing: 'Create Listing',
  title: 'Title',
  description: 'Description',
  type_label: 'Type',
  types: { preset: 'Preset Pack', workflow: 'Workflow', agent: 'Agent Script' },
  price: 'Price (USD, 0 = free)',
  category: 'Category',
  choose_category: 'Choose a category',
  categories: {
    morning: 'Morning',
    focus: 'Focus',
    communication: 'Communication',
    social: 'Social',
    parent: 'Parenting',
    hustle: 'Side hustle',
    brain: 'Brain',
    night: 'Night',
    wellness: 'Wellness',
    vacation: 'Vacation',
    system: 'System',
    dev: 'Developer',
    creative: 'Creative',
  },
  content: 'Content (JSON preset/workflow data)',
  cancel: 'Cancel',
  publish: 'Publish',
  free: 'Free',
};

export const SELLER_SV: SellerTexts = {
  marketplace_path: '/sv/marketplace',
  sell_title: 'Sälj på Kivo',
  sign_in_text: 'Logga in för att skapa och sälja automationer',
  sign_in: 'Logga in',
  become: 'Bli säljare på Kivo',
  become_text: 'Dela automationer och tjäna pengar. Branschledande provisionsnivåer.',
  display_name: 'Visningsnamn',
  bio: 'Om dig (valfritt)',
  website: 'Webbplats (valfritt)',
  register: 'Registrera dig som säljare',
  stripe_note: 'Efter registreringen skickas du till Stripe för att ställa in utbetalningar.',
  dashboard: 'Säljarpanel',
  marketplace: 'Marknadsplats',
  new_listing: ' Ny annons',
  listings: ' Annonser',
  sales: ' Försäljning',
  earnings: ' Intäkter',
  my_listings: 'Mina annonser',
  no_listings: 'Inga annonser ännu. Skapa din första!',
  downloads: ' nedladdningar',
  create_listing: 'Skapa annons',
  title: 'Titel',
  description: 'Beskrivning',
  type_label: 'Typ',
  types: { preset: 'Förinställningspaket', workflow: 'Arbetsflöde', agent: 'Agentskript' },
  price: 'Pris (USD, 0 = gratis)',
  category: 'Kategori',
  choose_category: 'Välj en kategori',
  categories: {
    morning: 'Morgon',
    focus: 'Fokus',
    communication: 'Kommunikation',
    social: 'Socialt',
    parent: 'Föräldraskap',
    hustle: 'Sidoprojekt',
    brain: 'Hjärna',
    night: 'Kväll',
    wellness: 'Välmående',
    vacation: 'Semester',
    system: 'System',
    dev: 'Utveckling',
    creative: 'Kreativt',
  },
  content: 'Innehåll (JSON-data för förinställning/arbetsflöde)',
  cancel: 'Avbryt',
  publish: 'Publicera',
  free: 'Gratis',
};
