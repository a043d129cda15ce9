import { defineConfig } from 'vitest/config';
import { test_defines } from './test_defines';
import { TEST_LIMIT_MS, WAIT_MS } from './e2e/waits';

// Browser tests: one Chromium per file, files one after another.
export default defineConfig({
  // The page modules a test imports (the command wrappers) read these build settings.
  define: test_defines(),
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: TEST_LIMIT_MS,
    hookTimeout: TEST_LIMIT_MS,
    // expect.poll's own default (1 s) gives up under load; every poll inherits the shared wait.
    expect: { poll: { timeout: WAIT_MS, interval: 50 } },
  },
});
