// The build settings the browser tests and benchmarks compile the page modules with: reserved
// addresses that answer nothing unless a test serves them.
export function test_defines(api_base = 'https://api.kivo.invalid'): Record<string, string> {
  return {
    __KIVO_API_BASE__: JSON.stringify(api_base),
    __KIVO_SITE_URL__: JSON.stringify('https://kivo.invalid'),
    __KIVO_DOWNLOAD_URL__: JSON.stringify('https://kivo.invalid/downloads'),
    __KIVO_CONTACT_EMAIL__: JSON.stringify('hello@kivo.invalid'),
  };
}
