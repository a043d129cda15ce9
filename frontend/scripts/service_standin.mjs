// Serves the browser tests' stand-in of the maker's service on a fixed loopback port, so that a
// kivo_desk built with -DKIVO_API_BASE=http://127.0.0.1:PORT can be signed in to and tried by
// hand. Its accounts and answers are the tests' own (e2e/standin/); it keeps them in memory only.
import { runnerImport } from 'vite';

const port = Number(process.argv[2] ?? 8787);
if (process.argv.length > 3 || !Number.isInteger(port) || port < 1 || port > 65535) {
  console.error('usage: node scripts/service_standin.mjs [PORT]   (default 8787)');
  process.exit(2);
}

// The stand-in is TypeScript; Vite's module runner loads it without a build step.
const entry = new URL('../e2e/standin/index.ts', import.meta.url).pathname;
const { module: standin_module } = await runnerImport(entry, { configFile: false, logLevel: 'error' });
let standin;
try {
  standin = await standin_module.start_api_standin(port);
} catch (error) {
  console.error(`service stand-in: cannot listen on 127.0.0.1:${port}: ${error.message}`);
  process.exit(1);
}
console.log(`ready ${standin.url}`);
console.log(`sign in as ${standin_module.TEST_USER.email}, password "${standin_module.STANDIN_PASSWORD}"`);

const stop = () => void standin.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
