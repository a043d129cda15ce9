// The maker's API service; every request appends its path to this base unchanged.
export const API_BASE: string = __KIVO_API_BASE__;
// The product's public web site, used for canonical and image addresses.
export const SITE_URL: string = __KIVO_SITE_URL__;
