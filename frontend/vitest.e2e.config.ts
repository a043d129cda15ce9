import { defineConfig } from 'vitest/config';
import { test_defines } from './test_defines';

// Browser tests: one Chromium per file, files one after another.
export default defineConfig({
  // The page modules a test imports (the command wrappers) read these build settings.
  define: test_defines(),
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
