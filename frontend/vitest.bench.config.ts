import { defineConfig } from 'vitest/config';

// Benchmarks, run by hand (`npm run bench`); never part of `npm test`.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: {
    __KIVO_API_BASE__: JSON.stringify('https://api.kivo.invalid'),
    __KIVO_SITE_URL__: JSON.stringify('https://kivo.invalid'),
  },
  test: {
    environment: 'jsdom',
    include: ['bench/**/*.bench.ts', 'bench/**/*.bench.tsx'],
    testTimeout: 120000,
  },
});
