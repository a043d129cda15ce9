import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { after_paint, attach_after_paint } from './after_paint';

function start_wait() {
  let resolved = false;
  void after_paint().then(() => (resolved = true));
  return () => resolved;
}

describe('after_paint', () => {
  let frames: FrameRequestCallback[];
  const run_frame = () => frames.splice(0).forEach((f) => f(0));

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('ends once two frames have been drawn, not before', async () => {
    const resolved = start_wait();
    run_frame();
    await vi.advanceTimersByTimeAsync(0);
    expect(resolved()).toBe(false);
    run_frame();
    await vi.advanceTimersByTimeAsync(0);
    expect(resolved()).toBe(true);
  });

  it('ends after a second in a window that draws no frames', async () => {
    const resolved = start_wait();
    await vi.advanceTimersByTimeAsync(999);
    expect(resolved()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(resolved()).toBe(true);
  });

  it('loads and attaches a module only after the paint, and detaches it or stops the load', async () => {
    const events: string[] = [];
    const load = () => {
      events.push('load');
      return Promise.resolve('module');
    };
    const attach = (m: string) => events.push(`attach ${m}`);
    const detach = (m: string) => events.push(`detach ${m}`);

    const stop = attach_after_paint(load, attach, detach);
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual([]);
    run_frame();
    run_frame();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['load', 'attach module']);
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['load', 'attach module', 'detach module']);

    // Stopped before the paint: nothing loads, nothing is attached.
    events.length = 0;
    attach_after_paint(load, attach, detach)();
    run_frame();
    run_frame();
    await vi.advanceTimersByTimeAsync(1000);
    expect(events).toEqual([]);
  });
});
