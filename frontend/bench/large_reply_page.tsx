// The page side of large_reply.bench.ts: draws assistant messages with the real message view in
// Chromium, under the page's own style sheet, and times it. Bundled on the fly by the benchmark.
import { render } from 'preact';
import type { ChatMessage } from '../src/chat/conversations';
import { MessageView, markdown_renderer } from '../src/chat/message_view';
import { use_markdown_worker } from '../src/platform/markdown_offload';

function message(content: string, thinking = false): ChatMessage {
  return { id: 'm1', role: 'assistant', content, timestamp: new Date(0), model: 'local', thinking };
}

// One finished message drawn as on selecting its conversation: the time to its first screen
// (the first draw and its layout), the time until all of it is drawn (a long reply draws its
// rest in pieces while the page is idle), and the longest task the page ran meanwhile (tasks
// under 50 ms are not counted).
async function draw_once(content: string) {
  const root = document.createElement('div');
  document.body.append(root);
  let longest_task_ms = 0;
  const tasks = new PerformanceObserver((list) => {
    for (const task of list.getEntries()) longest_task_ms = Math.max(longest_task_ms, task.duration);
  });
  tasks.observe({ type: 'longtask' });
  performance.mark('kivo-draw-start');
  const started = performance.now();
  render(<MessageView message={message(content)} />, root);
  void root.offsetHeight;
  const first_ms = performance.now() - started;
  await new Promise<void>((done) => {
    const check = () => {
      if (root.querySelector('[aria-busy="true"]')) return false;
      done();
      return true;
    };
    if (check()) return;
    const changes = new MutationObserver(() => check() && changes.disconnect());
    changes.observe(root, { subtree: true, attributes: true, attributeFilter: ['aria-busy'] });
  });
  void root.offsetHeight;
  const total_ms = performance.now() - started;
  performance.mark('kivo-draw-end');
  // Long tasks are reported after they end; the first draw is one of them.
  await new Promise((done) => setTimeout(done, 0));
  for (const task of tasks.takeRecords()) longest_task_ms = Math.max(longest_task_ms, task.duration);
  tasks.disconnect();
  longest_task_ms = Math.max(longest_task_ms, first_ms);
  if (!root.textContent) throw new Error('nothing was drawn');
  render(null, root);
  root.remove();
  return { first_ms, total_ms, longest_task_ms };
}

// The text grows by `per_frame` characters a frame and each frame draws the message as it
// stands, as the chat turn does while a reply streams; the last frame draws it finished.
function draw_stream(content: string, per_frame: number) {
  const root = document.createElement('div');
  document.body.append(root);
  const times: number[] = [];
  for (let end = per_frame; ; end += per_frame) {
    const done = end >= content.length;
    const started = performance.now();
    render(<MessageView message={message(content.slice(0, Math.min(end, content.length)), !done)} />, root);
    void root.offsetHeight;
    times.push(performance.now() - started);
    if (done) break;
  }
  render(null, root);
  root.remove();
  const mean = (xs: number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;
  return {
    frames: times.length,
    total_ms: times.reduce((a, b) => a + b, 0),
    first_ms: mean(times.slice(0, 10)),
    last_ms: mean(times.slice(-10)),
    max_ms: Math.max(...times),
  };
}

// The page loads the renderer on first use; the timings are of drawing with it loaded.
const ready = () => markdown_renderer.load().then(() => {});

// Whether long replies were parsed in the Markdown worker: its script was loaded.
const worker_used = () => performance.getEntriesByType('resource').some((entry) => entry.name.includes('markdown_worker'));

// Everything on the main thread, as where no worker can run.
const without_worker = () => use_markdown_worker(null);

Object.assign(window, { kivo_bench: { ready, draw_once, draw_stream, worker_used, without_worker } });
