import { defineConfig } from 'vitest/config';
import { test_defines } from './test_defines';

// Benchmarks, run by hand (`npm run bench`); never part of `npm test`.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  define: test_defines(),
  test: {
    environment: 'jsdom',
    include: ['bench/**/*.bench.ts', 'bench/**/*.bench.tsx'],
    testTimeout: 120000,
    hookTimeout: 120000,
  },
});
