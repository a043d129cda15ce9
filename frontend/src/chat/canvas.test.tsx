import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { Canvas } from './canvas';
import { CANVAS_PAGE_HTML } from './canvas_page';
import { site_files } from '../prerender/render';
import { add_root, remove_roots } from '../test_support/roots';

let root: HTMLElement;
let closes: number;

function show(html: string) {
  act(() => render(<Canvas html={html} onClose={() => closes++} />, root));
}

const button = (name: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name)!;

beforeEach(() => {
  closes = 0;
  root = add_root();
});

afterEach(() => {
  remove_roots();
  vi.useRealTimers();
});

describe('Canvas', () => {
  it('invites content while it has none, and closes with its button', () => {
    show('');
    expect(root.querySelector('.canvas-head')?.textContent).toContain('Canvas');
    expect(root.textContent).toContain('AI-generated HTML will render here');
    expect(root.textContent).toContain('Ask Kivo to create a page, chart, or widget');
    expect(root.querySelector('iframe')).toBeNull();
    act(() => button('Close canvas').click());
    expect(closes).toBe(1);
  });

  it('frames the canvas page in a sandbox that allows scripts only, and hands it the HTML when it loads', () => {
    const html = '<h1>Chart</h1><script>document.title = "drawn"</script>';
    show(html);
    const frame = root.querySelector('iframe')!;
    expect(frame.getAttribute('src')).toBe('/canvas.html');
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('title')).toBe('Kivo Canvas');
    expect(frame.hasAttribute('srcdoc')).toBe(false);
    const post = vi.spyOn(frame.contentWindow!, 'postMessage');
    frame.dispatchEvent(new Event('load'));
    expect(post).toHaveBeenCalledWith(html, '*');
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('full screen (%s), Escape closes it %i time(s) and focus is inside', (modal, escapes) => {
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    act(() => render(<Canvas html="" onClose={() => closes++} modal={modal} />, root));
    expect(root.querySelector('.canvas')!.contains(document.activeElement)).toBe(modal);
    act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closes).toBe(escapes);
    outside.remove();
  });

  it('gives new content a new frame', () => {
    show('<p>one</p>');
    const first = root.querySelector('iframe');
    show('<p>two</p>');
    expect(root.querySelector('iframe')).not.toBe(first);
  });

  it('copies the HTML and reads "Copied" for two seconds', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    show('<p>hi</p>');
    await act(async () => button('Copy HTML').click());
    expect(writeText).toHaveBeenCalledWith('<p>hi</p>');
    expect(button('Copied')).toBeDefined();
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(button('Copy HTML')).toBeDefined();
  });
});

describe('the canvas page', () => {
  it('is written into the export as it stands, loading nothing and waiting for its parent', () => {
    expect(site_files()['canvas.html']).toBe(CANVAS_PAGE_HTML);
    expect(CANVAS_PAGE_HTML).not.toMatch(/\s(src|href)=/);
    expect(CANVAS_PAGE_HTML).toContain('<title>Kivo Canvas</title>');
    expect(CANVAS_PAGE_HTML).toContain('event.source !== parent');
  });
});
