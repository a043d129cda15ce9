// Build settings substituted by Vite (vite.config.ts).
declare const __KIVO_API_BASE__: string;
declare const __KIVO_SITE_URL__: string;
declare const __KIVO_DOWNLOAD_URL__: string;
declare const __KIVO_CONTACT_EMAIL__: string;
