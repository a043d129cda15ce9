// Paths on the maker's API service built from ids that came from the page address or from the
// service. An id is used only when it is a plain token; anything else (a slash, "..", an
// encoded character, a space) counts as absent, so no crafted id can reach another endpoint.
const ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$/;

export function is_service_id(value: unknown): value is string {
  return typeof value === 'string' && ID.test(value);
}

// `segments` alternate between fixed path pieces (written by us, e.g. "/api/dating/matches")
// and ids wrapped with `id()`. Answers null when any id is not a plain token.
export interface IdSegment {
  id: unknown;
}

export const id = (value: unknown): IdSegment => ({ id: value });

export function api_path(...segments: Array<string | IdSegment>): string | null {
  let path = '';
  for (const segment of segments) {
    if (typeof segment === 'string') {
      path += segment;
    } else {
      if (!is_service_id(segment.id)) return null;
      path += `/${segment.id}`;
    }
  }
  return path;
}

// A dating match record as the service's match list sends it; every field is checked where read.
export interface DatingMatch {
  id?: unknown;
  my_status?: unknown;
  their_status?: unknown;
  other_status?: unknown;
  other_alias?: unknown;
  compatibility_score?: unknown;
}

// The other side's answer to a dating match. The service sends `their_status`; older records
// and some readers name it `other_status`.
export function other_side_status(match: Pick<DatingMatch, 'their_status' | 'other_status'> | null | undefined): string | null {
  const status = match?.their_status ?? match?.other_status;
  return typeof status === 'string' ? status : null;
}
