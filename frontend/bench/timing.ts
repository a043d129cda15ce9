// How the benchmarks in Node time a piece of work: the median of up to RUNS runs, or of those
// done in the first `limit_ms` (a slow case still ends), on the clock and in this process's
// processor time, which a busy machine inflates far less. Work that returns a promise is timed
// until it settles.
export interface Timing {
  wall_ms: number;
  cpu_ms: number;
}

export const RUNS = 11;

export async function median(run: () => unknown, runs = RUNS, limit_ms = 10_000): Promise<Timing> {
  const done: Timing[] = [];
  const began = performance.now();
  while (done.length < runs && (done.length === 0 || performance.now() - began < limit_ms)) {
    const start = performance.now();
    const cpu = process.cpuUsage();
    await run();
    const used = process.cpuUsage(cpu);
    done.push({ wall_ms: performance.now() - start, cpu_ms: (used.user + used.system) / 1000 });
  }
  const middle = (key: keyof Timing) => done.map((t) => t[key]).sort((a, b) => a - b)[Math.floor(done.length / 2)]!;
  return { wall_ms: middle('wall_ms'), cpu_ms: middle('cpu_ms') };
}

export const shown = (t: Timing) => `${t.wall_ms.toFixed(1).padStart(10)} ms${t.cpu_ms.toFixed(1).padStart(11)} ms`;
