// What rendered HTML may hold, and a check of it for anything that could run script, load a page
// or reach outside.
const ALLOWED_ELEMENTS = new Set([
  'A', 'BLOCKQUOTE', 'BR', 'CODE', 'DEL', 'EM', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HR', 'IMG', 'INPUT',
  'LI', 'OL', 'P', 'PRE', 'SECTION', 'STRONG', 'SUP', 'TABLE', 'TBODY', 'TD', 'TH', 'THEAD', 'TR', 'UL',
]);

export function dom(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

// Everything in rendered HTML that could run script, load a page or reach outside: unknown
// elements, event handlers, and addresses other than the allowed ones.
export function faults(html: string): string[] {
  const found: string[] = [];
  for (const element of dom(html).querySelectorAll('*')) {
    if (!ALLOWED_ELEMENTS.has(element.tagName)) found.push(`element ${element.tagName}`);
    for (const attribute of element.attributes) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith('on') || name === 'style' || name === 'srcdoc' || name === 'formaction') found.push(`attribute ${name}`);
      if (name === 'href' && !/^(https?|mailto|tel):/i.test(attribute.value)) found.push(`href ${attribute.value}`);
      if (name === 'src' && !/^(data:image\/|blob:)/i.test(attribute.value) && !attribute.value.startsWith(`${location.origin}/`)) found.push(`src ${attribute.value}`);
    }
    if (element.tagName === 'A' && element.hasAttribute('href')) {
      if (element.getAttribute('target') !== '_blank' || element.getAttribute('rel') !== 'noopener noreferrer') found.push('link without target and rel');
    }
  }
  return found;
}
