// The page's own smooth scroll of a box, told apart from the reader's by time rather than by where
// it goes: the browser moves the view with what grows above it while the scroll runs, and the
// scroll then goes back to where it was sent, so its way cannot be foretold. A run lasts from its
// call until the browser says the scroll has ended (scrollend), or until the view has stood still
// for STILL_FRAMES frames after it first moved, or from the start for as many frames and at least
// FIRST_MOVE_MS: the desktop's engine sends no scrollend, and its scroll can stop short of where it
// was sent. Stillness is judged in frames drawn, so that a starved page, which draws few, does not
// end a run its scroll has not yet moved. Whatever the view does, a run ends after RUN_LIMIT_MS
// (the longest smooth scroll seen takes 1.5 s; a window that draws no frames ends it so too).
export const STILL_FRAMES = 3;
export const FIRST_MOVE_MS = 500;
export const RUN_LIMIT_MS = 3000;

export interface PageScroll {
  readonly lasting: boolean;
  stop(): void; // ends the run at once: its frame, timer and listener are cancelled
}

// Starts a run on `box` and calls `scroll`, which begins the smooth scroll.
export function page_scroll(box: Element, scroll: () => void): PageScroll {
  const began = performance.now();
  let last = box.scrollTop;
  let moved = false;
  let still = 0;
  let frame = 0;
  const run = {
    lasting: true,
    stop: () => {
      if (!run.lasting) return;
      run.lasting = false;
      cancelAnimationFrame(frame);
      clearTimeout(limit);
      box.removeEventListener('scrollend', ended);
    },
  };
  // Movement is looked for once a frame, after that frame's scroll events: a scrollend in the run's
  // first frame of movement is an earlier scroll's, which the browser reports then.
  const watch = (now: number) => {
    const top = box.scrollTop;
    if (top !== last) {
      moved = true;
      still = 0;
      last = top;
    } else if (++still >= STILL_FRAMES && (moved || now - began >= FIRST_MOVE_MS)) {
      run.stop();
      return;
    }
    frame = requestAnimationFrame(watch);
  };
  const ended = () => {
    if (moved) run.stop();
  };
  const limit = setTimeout(run.stop, RUN_LIMIT_MS);
  box.addEventListener('scrollend', ended, { passive: true });
  frame = requestAnimationFrame(watch);
  scroll();
  return run;
}
