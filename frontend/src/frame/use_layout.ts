// The narrow layout (a window up to 768 px wide) and whether the sidebar shows: it hides as the
// window turns narrow.
import { useEffect, useState } from 'preact/hooks';

const NARROW_QUERY = '(max-width: 768px)';

export function use_layout() {
  const [narrow, set_narrow] = useState(() => window.matchMedia(NARROW_QUERY).matches);
  const [sidebar_visible, set_sidebar_visible] = useState(true);

  useEffect(() => {
    const query = window.matchMedia(NARROW_QUERY);
    const changed = () => {
      set_narrow(query.matches);
      if (query.matches) set_sidebar_visible(false);
    };
    changed();
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, []);

  return {
    narrow,
    sidebar_visible,
    toggle_sidebar: () => set_sidebar_visible((v) => !v),
    hide_sidebar: () => set_sidebar_visible(false),
  };
}
