// The one wait every browser test inherits: how long an expected event may take to show on a
// loaded machine. A slow run gets slower, never red; a test limit of twice this leaves room for
// a test's own set-up.
export const WAIT_MS = 30_000;
