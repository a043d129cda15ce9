import { defineConfig } from 'vitest/config';

// Browser tests: one Chromium per file, files one after another.
export default defineConfig({
  // The page modules a test imports (the command wrappers) read these build settings.
  define: {
    __KIVO_API_BASE__: JSON.stringify('https://api.kivo.invalid'),
    __KIVO_SITE_URL__: JSON.stringify('https://kivo.invalid'),
    __KIVO_DOWNLOAD_URL__: JSON.stringify('https://kivo.invalid/downloads'),
    __KIVO_CONTACT_EMAIL__: JSON.stringify('hello@kivo.invalid'),
  },
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
