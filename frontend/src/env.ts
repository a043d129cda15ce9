// Build settings, read once here.

// An address setting without its trailing slashes, so that every path appended to it (all begin
// with "/") gives exactly one slash between the two.
export function address_base(setting: string): string {
  return setting.replace(/\/+$/, '');
}

// The maker's API service; every request appends its path to this base.
export const API_BASE: string = address_base(__KIVO_API_BASE__);
// The product's public web site, used for canonical and image addresses.
export const SITE_URL: string = address_base(__KIVO_SITE_URL__);
// Where the installers are; each download link appends the installer's file name.
export const DOWNLOAD_URL: string = address_base(__KIVO_DOWNLOAD_URL__);
// The contact address given on the legal pages.
export const CONTACT_EMAIL: string = __KIVO_CONTACT_EMAIL__;
