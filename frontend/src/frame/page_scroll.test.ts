import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_MOVE_MS, page_scroll, RUN_LIMIT_MS, STILL_FRAMES } from './page_scroll';

describe('the page’s smooth scroll', () => {
  let frames: Map<number, FrameRequestCallback>;
  let box: HTMLElement;
  let top: number;
  // A frame drawn `ms` after the last with the view at `at`: its scroll events, then its callbacks.
  const frame = (at = top, events: string[] = [], ms = 16) => {
    vi.advanceTimersByTime(ms);
    top = at;
    for (const type of events) box.dispatchEvent(new Event(type));
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) callback(performance.now());
  };
  const start = () => {
    const scroll = vi.fn();
    const run = page_scroll(box, scroll);
    expect(scroll).toHaveBeenCalledOnce();
    return run;
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    let next = 0;
    frames = new Map();
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => (frames.set(++next, callback), next));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    top = 300;
    box = document.createElement('div');
    Object.defineProperty(box, 'scrollTop', { get: () => top });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('lasts until scrollend once its frames have seen the view move, not at an earlier scroll’s scrollend', () => {
    const run = start();
    frame(300);
    // The scrollend of a scroll before the run comes with the run's first movement.
    frame(340, ['scroll', 'scrollend']);
    expect(run.lasting).toBe(true);
    frame(900, ['scroll']);
    box.dispatchEvent(new Event('scrollend'));
    expect(run.lasting).toBe(false);
  });

  it('without scrollend, lasts until the view has stood still for a few frames after it first moved', () => {
    const run = start();
    frame(300);
    frame(500);
    frame(800);
    for (let n = 1; n < STILL_FRAMES; n++) frame(800);
    // Moving again starts the count again; so does growth moving the view back up.
    frame(760);
    for (let n = 1; n < STILL_FRAMES; n++) frame(760);
    expect(run.lasting).toBe(true);
    frame(760);
    expect(run.lasting).toBe(false);
    expect(frames.size).toBe(0);
  });

  it('where the view never moves, ends once it has stood still for as many frames and its first moments', () => {
    const run = start();
    for (let n = 0; n < STILL_FRAMES + 2; n++) frame(300);
    expect(run.lasting).toBe(true);
    frame(300, [], FIRST_MOVE_MS);
    expect(run.lasting).toBe(false);
    expect(frames.size).toBe(0);

    // A starved page draws its first frame late: the view has the frames it needs to move.
    const starved = start();
    frame(300, [], FIRST_MOVE_MS + 100);
    expect(starved.lasting).toBe(true);
    frame(330);
    frame(330);
    expect(starved.lasting).toBe(true);
    starved.stop();
  });

  it('ends after its limit where the view keeps moving, or no frame is drawn', () => {
    const moving = start();
    for (let ms = 16; ms < RUN_LIMIT_MS; ms += 16) {
      frame(top + 40);
      expect(moving.lasting).toBe(true);
    }
    frame(top + 40);
    expect(moving.lasting).toBe(false);
    expect(frames.size).toBe(0);

    const hidden = start();
    vi.advanceTimersByTime(RUN_LIMIT_MS - 1);
    expect(hidden.lasting).toBe(true);
    vi.advanceTimersByTime(1);
    expect(hidden.lasting).toBe(false);
  });

  it('stopped, leaves no frame, timer or listener behind', () => {
    const added = vi.spyOn(box, 'addEventListener');
    const removed = vi.spyOn(box, 'removeEventListener');
    const run = start();
    frame(350);
    run.stop();
    expect(run.lasting).toBe(false);
    expect(frames.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(removed.mock.calls.map((call) => call.slice(0, 2))).toEqual(added.mock.calls.map((call) => call.slice(0, 2)));
  });
});
