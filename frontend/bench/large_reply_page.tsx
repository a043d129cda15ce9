// The page side of large_reply.bench.ts: draws assistant messages with the real message view in
// Chromium and times it. Bundled on the fly by the benchmark.
import { render } from 'preact';
import type { ChatMessage } from '../src/chat/conversations';
import { MessageView, markdown_renderer } from '../src/chat/message_view';

function message(content: string, thinking = false): ChatMessage {
  return { id: 'm1', role: 'assistant', content, timestamp: new Date(0), model: 'local', thinking };
}

// One finished message drawn at once, as on selecting its conversation; the time includes the
// browser's layout of the result.
function draw_once(content: string): number {
  const root = document.createElement('div');
  document.body.append(root);
  const started = performance.now();
  render(<MessageView message={message(content)} />, root);
  void root.offsetHeight;
  const ms = performance.now() - started;
  if (!root.textContent) throw new Error('nothing was drawn');
  render(null, root);
  root.remove();
  return ms;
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

Object.assign(window, { kivo_bench: { ready, draw_once, draw_stream } });
