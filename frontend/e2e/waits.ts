// The one wait every browser test inherits: how long an expected event may take to show on a
// loaded machine. A slow run gets slower, never red.
export const WAIT_MS = 30_000;

// A whole test's limit, and a hook's. A test waits for many events one after another, each under
// the wait above, and on a machine loaded far past its cores their sum outgrows any small multiple
// of it; this limit is there only to end a test that hangs.
export const TEST_LIMIT_MS = 10 * WAIT_MS;
