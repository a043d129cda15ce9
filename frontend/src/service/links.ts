// Addresses the service pages link to.
import { MAC_DOWNLOAD } from '../marketing/links';

// The desktop program's installer for the Mac, the same one the marketing pages offer.
export const DESKTOP_DOWNLOAD_URL = MAC_DOWNLOAD;
