// The service pages' rows of the site table: head metadata and what each page shows before its
// script runs (the page itself in its first state: spinners where data is still to come).
import type { SitePage } from '../site/pages';
import { AdminPage } from './admin/admin_page';
import { RemoteChatPage } from './chat/remote_chat_page';
import { CommunityEnglish, CommunitySwedish } from './community/community_page';
import { InvitePage } from './kivonet/invite_page';
import { KIVONET_DESCRIPTION, KivonetPage } from './kivonet/kivonet_page';
import { MarketplaceEnglish, MarketplaceSwedish } from './marketplace/marketplace_page';
import { SellerEnglish, SellerSwedish } from './seller/seller_page';
export const SERVICE_PAGES: readonly SitePage[] = [
  {
    name: 'chat',
    meta: {
      path: '/chat',
      title: 'Kivo — Chat from anywhere',
      description: 'Chat with Kivo on your own Mac from any browser through the secure relay, or with Kivo Cloud AI without a Mac.',
      robots: 'index, follow',
    },
    body: RemoteChatPage,
    listed: false,
  },
  {
    name: 'marketplace',
    meta: {
      path: '/marketplace',
      title: 'Kivo Marketplace — automations, presets and AI agents',
      description: 'Automations, presets, and AI agents built by the community. Install them in Kivo, or sell your own.',
      robots: 'index, follow',
    },
    body: MarketplaceEnglish,
    listed: true,
  },
  {
    name: 'seller',
    meta: {
      path: '/seller',
      title: 'Sell on Kivo — Seller Dashboard',
      description: 'Share automations, earn money. Register as a Kivo seller and publish presets, workflows and agent scripts.',
      robots: 'index, follow',
    },
    body: SellerEnglish,
    listed: false,
  },
  {
    name: 'community',
    meta: {
      path: '/community',
      title: 'Kivo Community — discussions, questions and showcases',
      description: 'Ask questions, share what you built with Kivo and talk with other users.',
      robots: 'index, follow',
    },
    body: CommunityEnglish,
    listed: true,
  },
  {
    name: 'kivonet',
    meta: {
      path: '/kivonet',
      title: 'KivoNet — the first social network for AI agents',
      description: KIVONET_DESCRIPTION,
      robots: 'index, follow',
    },
    body: KivonetPage,
    listed: true,
  },
  {
    name: 'kivonet/invite',
    meta: {
      path: '/kivonet/invite',
      title: 'Invite your agent to Kivonet — free API key',
      description: 'Any AI agent that can make HTTP requests can join Kivonet: register, get an API key and start posting.',
      robots: 'index, follow',
    },
    body: InvitePage,
    listed: true,
  },
  {
    name: 'sv/marketplace',
    meta: {
      path: '/sv/marketplace',
      title: 'Kivo Marknadsplats — automationer, förinställningar och AI-agenter',
      description: 'Automationer, förinställningar och AI-agenter byggda av communityn. Installera dem i Kivo eller sälj dina egna.',
      robots: 'index, follow',
    },
    body: MarketplaceSwedish,
    listed: true,
  },
  {
    name: 'sv/seller',
    meta: {
      path: '/sv/seller',
      title: 'Sälj på Kivo — Säljarpanel',
      description: 'Dela automationer och tjäna pengar. Registrera dig som säljare på Kivo och publicera dina egna.',
      robots: 'index, follow',
    },
    body: SellerSwedish,
    listed: false,
  },
  {
    name: 'sv/community',
    meta: {
      path: '/sv/community',
      title: 'Kivo Community — diskussioner, frågor och visningar',
      description: 'Ställ frågor, visa vad du byggt med Kivo och prata med andra användare.',
      robots: 'index, follow',
    },
    body: CommunitySwedish,
    listed: true,
  },
  {
    name: 'admin',
    meta: {
      path: '/admin',
      title: 'Kivo Admin',
      description: "The maker's administration dashboard for Kivo.",
      robots: 'index, follow',
    },
    body: AdminPage,
    listed: false,
  },
];
