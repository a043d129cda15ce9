// Addresses the service pages link to.
import { SITE_URL } from '../env';

// The desktop program's installer for the Mac.
export const DESKTOP_DOWNLOAD_URL = `${SITE_URL}/download/kivo-mac.dmg`;
