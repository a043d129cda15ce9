// Where /login sends the visitor afterwards. Only a path on this site is taken: "/" or "/"
// followed by more path, with no "//" and no backslash anywhere (browsers read both as the start
// of another host) and no control character (browsers drop tabs and line breaks from addresses,
// which could join what is left into "//"). Anything else leads to the default.
export const DEFAULT_REDIRECT = '/chat';

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

export function safe_redirect(value: string | null | undefined): string {
  if (typeof value !== 'string' || !value.startsWith('/')) return DEFAULT_REDIRECT;
  if (value.includes('//') || value.includes('\\') || CONTROL.test(value)) return DEFAULT_REDIRECT;
  return value;
}
